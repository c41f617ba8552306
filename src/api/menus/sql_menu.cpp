// SQL menus: the menu's SQL text run on its server with KQGetListSQL and
// the rows made a list menu. A text may begin with a password part (a "+"
// and the password in the form its server reads, see
// api/admin/remote_password_part.h); it is brought into the form of the
// server the text runs on, and made for the oldest servers, which expect
// one on every text.
#include <openssl/crypto.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "api/admin/remote_password_part.h"
#include "api/menus/menu_expansion.h"
#include "api/menus/menu_from_rows.h"
#include "api/version_gate.h"
#include "crypto/password_scrambler.h"
#include "kq/admin.h"
#include "kq/release.h"
#include "kq/server_info.h"
#include "session/first_contact/server_info.h"
#include "session/status/status_list.h"

namespace kq::api {
namespace {

// Servers before this protocol version read a password part on every SQL
// text of a menu.
constexpr int32_t kFirstVersionWithoutPart = 8;
constexpr std::size_t kScrambledPartLength = 30;

// The text with a 30-character part in front: blanks without a password,
// else the password scrambled under a key derived from the text itself.
std::string WithScrambledPart(const char *password, const std::string &text) {
  char part[kScrambledPartLength + 1];
  std::memset(part, ' ', kScrambledPartLength);
  part[kScrambledPartLength] = '\0';
  if (password != nullptr && password[0] != '\0') {
    // The scrambler reads the password up to its end and pads it itself.
    const std::size_t length = strnlen(password, kScrambledPartLength);
    std::memcpy(part, password, length);
    part[length] = '\0';
    crypto::ScramblePassword(crypto::ComputeScrambleKey(text.c_str()), part);
  }
  std::string made;
  made.reserve(1 + kScrambledPartLength + text.size());
  made.push_back(kPasswordPartMark);
  made.append(part, kScrambledPartLength);
  made.append(text);
  OPENSSL_cleanse(part, sizeof part);
  return made;
}

// Replaces the menu's SQL text by `text` (on the library's heap); false
// when memory runs out.
bool ReplaceText(KQCharMenuSQLStruct &sql, const std::string &text) {
  char *copy = static_cast<char *>(std::malloc(text.size() + 1));
  if (copy == nullptr) return false;
  std::memcpy(copy, text.c_str(), text.size() + 1);
  if (sql.sqlCommand != nullptr) OPENSSL_cleanse(sql.sqlCommand, std::strlen(sql.sqlCommand));
  std::free(sql.sqlCommand);
  sql.sqlCommand = copy;
  return true;
}

// A text with a part made for the server of the last call, rewritten in
// place for the menu's server (whose version the information call below
// finds). 0, or the type of the status that ends the step.
int ConvertPart(SessionContext &session, KQControlStruct *control, KQCharMenuSQLStruct &sql,
                KQStatusList *status) {
  const int32_t holder = NegotiatedVersion(session);
  uint32_t item = kServerVersionItem;
  KQServerInfoRequestList items{1, &item};
  KQServerInfoList info{};
  const int reached = RunNested(
      status, [&](KQStatusList *inner) { return KQGetServerInfo(control, &items, &info, inner); });
  const bool answered = info.numItems != 0;
  FreeKQServerInfoList(&info, 0);
  if (reached >= KQ_MESSAGE_ERROR || !answered) return reached;
  std::string converted;
  const int failed =
      ConvertPasswordPart(sql.sqlCommand, holder, NegotiatedVersion(session), &converted);
  if (failed != 0)
    return KQAddStatus(status, KQ_MESSAGE_ERROR, failed,
                       failed == KQ_ERROR_MALFORMED_TEXT ? "(password part)" : nullptr);
  const bool replaced = ReplaceText(sql, converted);
  OPENSSL_cleanse(converted.data(), converted.size());
  if (!replaced) return KQAddStatus(status, KQ_MESSAGE_ERROR, KQ_ERROR_OUT_OF_MEMORY, nullptr);
  return 0;
}

}  // namespace

int ExpandSqlMenu(SessionContext &session, KQControlStruct *control, KQCharMenuStruct *menu,
                  KQStatusList *status) {
  KQCharMenuSQLStruct &sql = menu->u.menuSQL;
  std::string made;
  if (sql.sqlCommand != nullptr && sql.sqlCommand[0] == kPasswordPartMark) {
    const int converted = ConvertPart(session, control, sql, status);
    if (converted != 0) return converted;
  } else if (NegotiatedVersion(session) < kFirstVersionWithoutPart) {
    made = WithScrambledPart(control->password, sql.sqlCommand != nullptr ? sql.sqlCommand : "");
  }
  const char *sent = !made.empty() ? made.c_str() : sql.sqlCommand != nullptr ? sql.sqlCommand : "";
  KQValueListList rows{};
  const int result = RunNested(status, [&](KQStatusList *inner) {
    return KQGetListSQL(control, sent, 0, &rows, nullptr, inner);
  });
  OPENSSL_cleanse(made.data(), made.size());
  if (result >= KQ_MESSAGE_ERROR) {
    FreeKQValueListList(&rows, 0);
    return result;
  }
  int32_t labels[kMenuLabelColumns];
  std::memcpy(labels, sql.labelIndex, sizeof labels);
  const int32_t value = sql.valueIndex;
  FreeKQCharMenuStruct(menu, 0);
  const int built = BuildMenuFromRows(rows, labels, value, 0, menu, nullptr);
  FreeKQValueListList(&rows, 0);
  if (built != 0) return KQAddStatus(status, KQ_MESSAGE_ERROR, built, nullptr);
  return 0;
}

}  // namespace kq::api
