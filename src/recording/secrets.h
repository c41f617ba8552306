// What the recording files never show: the values of the password fields,
// the password settings of a server and its key, and the password part of a
// command text meant for another server. Both files write "****" in their
// place.
#ifndef KQ_RECORDING_SECRETS_H
#define KQ_RECORDING_SECRETS_H

#include <cstdint>
#include <string>

namespace kq::recording {

inline constexpr char kMaskedSecret[] = "****";

// Fields 102 and 123 hold passwords.
bool IsPasswordField(uint32_t fieldId);

// Server settings whose value is a password, a list of passwords or the
// encryption key.
bool IsSecretServerSetting(uint32_t tag);

// An SQL or process text that begins with "+" carries a password in one of
// its two protected forms (120 characters of base64, or 30 scrambled
// characters) before the command. The text with that part replaced by
// "****"; any other text unchanged. A text too short to hold a whole form
// keeps only its "+".
std::string MaskPasswordPart(const char *text);

}  // namespace kq::recording

#endif
