// Shared helpers of the argument-check tests: run a check on a fresh status
// list and see what it returned and reported.
#ifndef KQ_TESTS_CHECKS_FIXTURE_H
#define KQ_TESTS_CHECKS_FIXTURE_H

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "checks/check_support.h"
#include "kqapi.h"

namespace kq::checks::test {

// Equal sets: every text measures its bytes.
inline constexpr TextMeasure kBytes{};

// What a check returned and the statuses it left, in the order the caller
// sees them (the newest first among entries of one type).
struct Outcome {
  int result = 0;
  std::vector<int> numbers;
  std::vector<std::string> appended;
};

template <class Check>
Outcome Checked(Check check) {
  KQStatusList status{0, nullptr};
  Outcome outcome;
  outcome.result = check(&status);
  for (unsigned i = 0; i < status.numItems; ++i) {
    outcome.numbers.push_back(status.items[i].messageNum);
    const char *appended = status.items[i].appendedText;
    outcome.appended.push_back(appended != nullptr ? appended : "");
  }
  FreeKQStatusList(&status, 0);
  return outcome;
}

// The statuses a check left: nothing and 0, or the numbers given and 2.
inline void ExpectFaults(const Outcome &outcome, const std::vector<int> &numbers,
                         const std::string &label = "") {
  EXPECT_EQ(outcome.numbers, numbers) << label;
  EXPECT_EQ(outcome.result, numbers.empty() ? 0 : KQ_MESSAGE_ERROR) << label;
}

// A C text of `length` copies of `c`.
inline std::string Repeat(std::size_t length, char c = 'n') {
  return std::string(length, c);
}

// Writes text into a fixed member, terminated.
template <std::size_t N>
void Put(char (&member)[N], const std::string &text) {
  ASSERT_LT(text.size(), N);
  text.copy(member, text.size());
  member[text.size()] = '\0';
}

}  // namespace kq::checks::test

#endif
