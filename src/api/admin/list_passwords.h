// The passwords KQGetListGroup and KQGetListRole send for the user whose
// groups or roles they list: the 120-character protected form under the
// password key of the control record (key A), or, for KQGetListGroup and a
// server too old to read that form, the password as given.
#ifndef KQ_API_ADMIN_LIST_PASSWORDS_H
#define KQ_API_ADMIN_LIST_PASSWORDS_H

#include <cstddef>
#include <cstdint>

namespace kq::api {

inline constexpr std::size_t kProtectedListPasswordSize = 121;

// The server's version numbers (major, minor, maintenance, build) against
// the ones given, as unsigned numbers, at the first that differs: -1 when
// the given one is the smaller, 1 when it is the larger; 0 when all agree.
// A server of at least the given version is one for which this is 0 or
// less.
int CompareServerVersion(const int32_t (&server)[4], uint32_t major, uint32_t minor,
                         uint32_t maintenance, uint32_t build);

enum class ListPasswordForm : uint8_t {
  kProtected,  // the 120-character form
  kAsGiven,    // the server reads no other form
};

// The form KQGetListGroup sends a password in to a server of the protocol
// version negotiated and its version numbers: protected from protocol 10,
// and at 9 from server 5.1.0 build 1191, at 8 from 5.0.1 build 1190.
ListPasswordForm GroupListPasswordForm(int32_t protocol, const int32_t (&server)[4]);

// Writes the protected form of a password (at most 30 bytes) into `out`.
// Returns 0 or the encryption's error number (9014 for a longer password),
// `out` then wiped.
int ProtectListPassword(const char *password, char (&out)[kProtectedListPasswordSize]);

}  // namespace kq::api

#endif
