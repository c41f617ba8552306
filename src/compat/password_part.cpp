/*
 * Rewrites the password part of a "+" command text for version-7 servers. RewritePasswordPart
 * builds a new copy holding the control record's password rescrambled under the text's own number,
 * and DiscardPasswordPartText wipes and frees that copy. The two RecordRewrite pairs apply these
 * to the command member of the SQL-list and process request copies.
 */
#include "compat/password_part.h"

#include <openssl/crypto.h>

#include <cstring>

#include "crypto/password_scrambler.h"
#include "memory/allocation.h"
#include "platform/message_numbers.h"
#include "platform/text.h"
#include "wire/wire_records.h"

namespace kq::compat {
namespace {

// The control record's password field: 30 characters and a NUL.
constexpr std::size_t kControlPasswordSize = crypto::kScrambledLength + 1;

// Holds the clear password on its way from one key to the other.
struct ClearPassword {
  // Zero-filled, so copying at most 30 bytes into it keeps a terminator.
  char text[kControlPasswordSize] = {};
  // Wipes the clear password on every return path.
  ~ClearPassword() { OPENSSL_cleanse(text, sizeof text); }
};

}  // namespace

int RewritePasswordPart(const char *text, const char *controlPassword, uint32_t operationTime,
                        char **rewritten) {
  *rewritten = nullptr;
  if (text == nullptr || text[0] != '+') return 0;
  const std::size_t length = std::strlen(text);
  // A text of 31 bytes or fewer has no room for a number after the part: "+" and 30 characters
  // alone give 154.
  if (length <= kPasswordPartNumberAt) return KQ_ERROR_OUT_OF_MEMORY;
  const int32_t number = platform::TextToLong(text + kPasswordPartNumberAt);
  if (number == -1) return KQ_ERROR_OUT_OF_MEMORY;

  auto *copy = static_cast<char *>(memory::Allocate(length + 1));
  if (copy == nullptr) return KQ_ERROR_OUT_OF_MEMORY;
  std::memcpy(copy, text, length + 1);
  ClearPassword password;
  if (controlPassword != nullptr)
    std::memcpy(password.text, controlPassword, strnlen(controlPassword, kControlPasswordSize - 1));
  // Unscrambled in place under the operation time, then, if not empty, rescrambled under the
  // text's number. Only the 30 bytes after "+" are overwritten, so the number stays as it was.
  crypto::UnscramblePassword(operationTime, password.text);
  if (password.text[0] == '\0') {
    std::memset(copy + 1, ' ', kPasswordPartLength);
  } else {
    crypto::ScramblePassword(static_cast<uint32_t>(number), password.text);
    std::memcpy(copy + 1, password.text, kPasswordPartLength);
  }
  *rewritten = copy;
  return 0;
}

void DiscardPasswordPartText(char *text) {
  if (text == nullptr) return;
  OPENSSL_cleanse(text, std::strlen(text));
  memory::Free(text);
}

namespace {

// The text of a version-7 SQL or process request, rewritten in the
// request's copy.
template <class Record>
int RewriteCommand(void *copy) {
  auto &record = *static_cast<Record *>(copy);
  char *rewritten = nullptr;
  const int status =
      RewritePasswordPart(record.command, record.control.password,
                          static_cast<uint32_t>(record.control.operationTime), &rewritten);
  if (status != 0) return status;
  // With no password part the copy keeps its command, and the caller is told nothing was
  // rewritten.
  if (rewritten == nullptr) return kRewriteNotNeeded;
  record.command = rewritten;
  return 0;
}

template <class Record>
void ReleaseCommand(void *copy) {
  auto &record = *static_cast<Record *>(copy);
  DiscardPasswordPartText(record.command);
  // Nulling the member makes a second release do nothing.
  record.command = nullptr;
}

}  // namespace

const RecordRewrite kSQLPasswordPart{RewriteCommand<GetListSQLArgsV7>,
                                     ReleaseCommand<GetListSQLArgsV7>};
const RecordRewrite kProcessPasswordPart{RewriteCommand<ExecuteProcessArgsV7>,
                                         ReleaseCommand<ExecuteProcessArgsV7>};

}  // namespace kq::compat
