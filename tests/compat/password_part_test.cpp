// The password part of "+" SQL and process texts for version-7 servers: the
// 30 characters after the "+" become the control record's password under
// the number that follows them (read back with the server's unscrambling),
// and the caller's text is never written; the rewrite of a request is a
// copy of the session's own, gone after the call.
#include "compat/password_part.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "compat/conversion_frame.h"
#include "compat/step_runner.h"
#include "compat_fixture.h"
#include "crypto/password_scrambler.h"
#include "platform/message_numbers.h"
#include "stubs/client_stubs.h"
#include "support/counting_allocator.h"
#include "wire/wire_records.h"

namespace kq::compat {
namespace {

constexpr uint32_t kOperationTime = 1700000123u;
const std::string kPart(kPasswordPartLength, 'x');

// The control record's password field: `clear` scrambled under the
// operation time, as the control record of a version-7 request holds it.
struct ControlPassword {
  explicit ControlPassword(const char *clear) {
    std::strncpy(text, clear, sizeof text - 1);
    crypto::ScramblePassword(kOperationTime, text);
  }
  char text[31] = {};
};

// What a version-7 server reads from the part: the password unscrambled
// under the number.
std::string ServerReads(const std::string &part, uint32_t number) {
  char text[31] = {};
  std::memcpy(text, part.data(), kPasswordPartLength);
  crypto::UnscramblePassword(number, text);
  return text;
}

struct Case {
  const char *name;
  std::string text;
  const char *password;
  int status;
  bool rewritten;
};

TEST(PasswordPart, RewritesOnlyAPartFollowedByANumber) {
  const Case cases[] = {
      {"plain SQL", "select 1", "secret", 0, false},
      {"empty text", "", "secret", 0, false},
      {"plus in the middle", "select '+'", "secret", 0, false},
      {"part and number", "+" + kPart + "4711 select 1", "secret", 0, true},
      {"thirty-character password", "+" + kPart + "9", "abcdefghijklmnopqrstuvwxyz0123", 0, true},
      {"empty password", "+" + kPart + "4711", "", 0, true},
      {"twenty characters", "+" + std::string(19, 'x'), "secret", KQ_ERROR_OUT_OF_MEMORY, false},
      {"part without number", "+" + kPart, "secret", KQ_ERROR_OUT_OF_MEMORY, false},
      {"number read as -1", "+" + kPart + "-1", "secret", KQ_ERROR_OUT_OF_MEMORY, false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    const std::string before = c.text;
    ControlPassword control(c.password);
    char *rewritten = reinterpret_cast<char *>(1);
    EXPECT_EQ(RewritePasswordPart(c.text.c_str(), control.text, kOperationTime, &rewritten),
              c.status);
    EXPECT_EQ(c.text, before);
    ASSERT_EQ(rewritten != nullptr, c.rewritten);
    if (!c.rewritten) continue;
    const std::string out = rewritten;
    DiscardPasswordPartText(rewritten);
    ASSERT_EQ(out.size(), c.text.size());
    EXPECT_EQ(out.substr(kPasswordPartNumberAt), c.text.substr(kPasswordPartNumberAt));
    EXPECT_EQ(out[0], '+');
    const std::string part = out.substr(1, kPasswordPartLength);
    if (c.password[0] == '\0') {
      EXPECT_EQ(part, std::string(kPasswordPartLength, ' '));
    } else {
      const auto number = static_cast<uint32_t>(std::stoul(c.text.substr(kPasswordPartNumberAt)));
      EXPECT_EQ(ServerReads(part, number), c.password);
      EXPECT_EQ(part.find(c.password), std::string::npos) << "the password went in clear";
    }
  }
  char *rewritten = nullptr;
  EXPECT_EQ(RewritePasswordPart(nullptr, ControlPassword("pw").text, kOperationTime, &rewritten),
            0);
  EXPECT_EQ(rewritten, nullptr);
}

// The SQL list's row of the step to version 7: the request that goes on is
// a copy whose text is the session's; the caller's record and text stay as they were,
// and the copy's text is released once the call is over.
TEST(PasswordPart, RequestRowSendsACopyReleasedAfterTheCall) {
  test::CurrentSessionScope scope(7);
  const StepRow *found = FindStepRow(Direction::kArguments, 7, *FindStubInfo(kqgetlistsql_8));
  ASSERT_NE(found, nullptr);
  ASSERT_EQ(found->action, RowAction::kRewrite);
  const StepRow &row = *found;
  std::string text = "+" + kPart + "77 select name from users";
  const std::string before = text;
  GetListSQLArgsV7 request{};
  request.control.operationTime = static_cast<KQTimestamp>(kOperationTime);
  std::memcpy(request.control.password, ControlPassword("secret").text, 31);
  request.command = text.data();
  request.number = 5;
  const GetListSQLArgsV7 original = request;

  test::CountingAllocatorScope counting;
  CallContext context{kqgetlistsql_8, &scope.session()};
  auto *sent = static_cast<GetListSQLArgsV7 *>(ApplyArgumentRow(row, 7, context, &request));
  ASSERT_NE(sent, nullptr);
  EXPECT_EQ(context.currentStub, kqgetlistsql_7);
  ASSERT_NE(static_cast<void *>(sent), static_cast<void *>(&request));
  EXPECT_EQ(sent->number, 5u);
  EXPECT_EQ(ServerReads(std::string(sent->command + 1, kPasswordPartLength), 77), "secret");
  EXPECT_EQ(std::memcmp(&request, &original, sizeof request), 0);
  EXPECT_EQ(text, before);
  // The session keeps the record for the next call, not the text.
  const std::size_t during = counting.live();
  ReleaseArgCopiesAfterCall(context.currentStub, sent);
  // The copy's release is counted only where structure memory is.
  if (test::CountingAllocatorScope::CountsStructureMemory()) {
    EXPECT_EQ(counting.live(), during - 1) << "the rewritten text outlived the call";
  }

  // A text without a part goes as it is, under the older stub.
  std::string plain = "select 1";
  request.command = plain.data();
  CallContext unchanged{kqgetlistsql_8, &scope.session()};
  EXPECT_EQ(ApplyArgumentRow(row, 7, unchanged, &request), &request);
  EXPECT_EQ(unchanged.currentStub, kqgetlistsql_7);

  // A part that cannot be read refuses the call with nothing made.
  std::string cut = "+short";
  request.command = cut.data();
  CallContext refused{kqgetlistsql_8, &scope.session()};
  EXPECT_EQ(ApplyArgumentRow(row, 7, refused, &request), &refused.conversionError);
  EXPECT_EQ(refused.conversionError, KQ_ERROR_OUT_OF_MEMORY);
  EXPECT_EQ(cut, "+short");
}

}  // namespace
}  // namespace kq::compat
