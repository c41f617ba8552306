// Alert messages: what the alert server sends a registered client.
//
// An optional envelope ("2059", the whole message's length as a 4-byte
// big-endian number, then the compressed body), then a text of fields each
// ended by a backslash: the text's length, the format (1 or 2), the
// timestamp, the source type, the priority, and counted fields (a length,
// then that many bytes and a backslash) with the alert text, source tag,
// server name, form name, object id and, in format 2, the server address.
#ifndef KQ_CODECS_ALERT_MESSAGE_H
#define KQ_CODECS_ALERT_MESSAGE_H

#include <cstddef>
#include <cstdlib>
#include <memory>

namespace kq::codecs {

inline constexpr std::size_t kAlertNumbers = 3;  // timestamp, source type, priority
// Alert text, source tag, server name, form name, object id, server
// address: the order of the text.
inline constexpr std::size_t kAlertTexts = 6;

struct AlertText {
  struct FreeDeleter {
    void operator()(char *pointer) const { std::free(pointer); }
  };
  const char *text = nullptr;
  std::size_t length = 0;
  std::unique_ptr<char, FreeDeleter> inflated;  // holds an inflated body
};

// The text of a message of `length` bytes (at least 8): the message itself,
// or the body behind its envelope, inflated (a body that does not inflate
// is read as it stands). 0, or 3317 for an envelope whose length word
// differs from `length`. While a decoding budget charges the thread
// (rpc::ChargingBudget), the inflated body is charged to it and may take no
// more than it has left: 154 when the body would.
int UnwrapAlertMessage(const char *message, std::size_t length, AlertText *out);

// Reads the fields into the outputs that are not null; a text output
// receives a new text (C heap). 0; 3317 for any fault of the text; 154
// when memory runs out. On failure the texts already made stay for the
// caller to release.
int ReadAlertFields(const char *text, std::size_t length, int *const numbers[kAlertNumbers],
                    char **const texts[kAlertTexts]);

}  // namespace kq::codecs

#endif
