// The port mapper's answer as a server sends it, read as the fuzz target
// reads it: only a port of the family the host was asked in counts.
#include "platform/port_mapper_answer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fuzz/port_mapper_answer_inputs.h"
#include "support/hostile_replies.h"

namespace kq::rpc {
namespace {

// The input is a flag byte, a four-byte length word, then the address bytes, padded until the part
// after the flag byte is a multiple of four. For "::1.3.232" that is 1 + 4 + 9 = 14 bytes, padded
// to 17.
std::vector<uint8_t> Answer(uint8_t flags, const std::string &address) {
  std::vector<uint8_t> input{flags};
  test::PutWord(input, static_cast<uint32_t>(address.size()));
  input.insert(input.end(), address.begin(), address.end());
  while ((input.size() - 1) % 4 != 0) input.push_back(0);
  return input;
}

TEST(PortMapperAnswer, OnlyAPortOfTheAskedFamilyCounts) {
  // In the universal address form the last two dotted numbers are the port's high and low bytes,
  // so "3.232" is 3 × 256 + 232 = 1000.
  constexpr uint8_t kSix = 1;
  constexpr uint8_t kOtherFamily = 2;
  const struct {
    const char *name;
    std::vector<uint8_t> input;
    bool decoded;
    clnt_stat status;
    uint16_t port;
  } cases[] = {
      {"IPv4", Answer(0, "127.0.0.1.3.232"), true, RPC_SUCCESS, 1000},
      {"IPv6", Answer(kSix, "::1.3.232"), true, RPC_SUCCESS, 1000},
      {"another host's address: only its port is read", Answer(0, "10.1.2.3.0.111"), true,
       RPC_SUCCESS, 111},
      {"not registered", Answer(0, ""), true, RPC_PROGNOTREGISTERED, 0},
      {"port 0", Answer(0, "127.0.0.1.0.0"), true, RPC_N2AXLATEFAILURE, 0},
      {"not an address", Answer(0, "here.there"), true, RPC_N2AXLATEFAILURE, 0},
      {"an IPv6 answer for an IPv4 host", Answer(kSix | kOtherFamily, "::1.3.232"), true,
       RPC_N2AXLATEFAILURE, 0},
      {"an address past its bound", Answer(0, std::string(129, '1')), false, RPC_FAILED, 0},
      {"a length past the bytes", {0, 0, 0, 0, 40, '1', '.', '2', '.'}, false, RPC_FAILED, 0},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    const fuzz::PortMapperOutcome outcome =
        fuzz::PortMapperAnswerInput(c.input.data(), c.input.size());
    EXPECT_EQ(outcome.decoded, c.decoded);
    EXPECT_EQ(outcome.answer.status, c.status);
    EXPECT_EQ(outcome.answer.port, c.port);
  }
}

}  // namespace
}  // namespace kq::rpc
