// What the server text codecs keep in a session: the character set in which
// counted texts are measured and the description of the last decoding fault.
#ifndef KQ_SESSION_CORE_CODEC_STATE_H
#define KQ_SESSION_CORE_CODEC_STATE_H

#include <cstddef>
#include <cstdint>

namespace kq {

// A description quotes at most 225 characters of the text and adds its
// words and parentheses: 261 bytes hold any of them.
inline constexpr std::size_t kCodecDetailSize = 261;
// No codec character set: lengths are plain byte lengths.
inline constexpr int32_t kNoCodecCharSet = -1;
// The session's server character set, as a character-set argument.
inline constexpr int32_t kServerCharSetArgument = -2;

struct CodecSessionState {
  // Set by the exported qualifier and assignment calls for their duration
  // and put back when they return.
  int32_t charSet = kNoCodecCharSet;
  // Emptied by every exported codec call; a failing decoder describes the
  // fault here, and the call passes it on as the appended text of its error.
  char detail[kCodecDetailSize] = {};
};

}  // namespace kq

#endif
