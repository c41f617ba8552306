// The recording flags word (the value of KQAPILOGGING) and what the session
// records: the bits that change how the two recording files are written.
#ifndef KQ_RECORDING_RECORDING_FLAGS_H
#define KQ_RECORDING_RECORDING_FLAGS_H

#include <cstdint>

namespace kq::recording {

inline constexpr uint32_t APILOG_PAUSE_SECONDS = 0x02;       // pause records "st"
inline constexpr uint32_t APILOG_PAUSE_MILLISECONDS = 0x04;  // pause records "msst"
inline constexpr uint32_t APILOG_CALL_TIMES = 0x08;          // start, finish, elapsed
inline constexpr uint32_t APILOG_SINGLE_FILE = 0x10;         // command records in the results file
inline constexpr uint32_t APILOG_NO_RESULT_STRUCTS = 0x20;   // no returned structures
inline constexpr uint32_t APILOG_BUFFERED = 0x40;            // stream buffering kept

// Any of these runs the call timing.
inline constexpr uint32_t kTimingFlags =
    APILOG_PAUSE_SECONDS | APILOG_PAUSE_MILLISECONDS | APILOG_CALL_TIMES;
// Exactly this word gives the record header its server, user and port lines.
inline constexpr uint32_t kExtendedHeaderFlags = APILOG_CALL_TIMES | APILOG_SINGLE_FILE;

// The longest call name the session keeps for its results sections.
inline constexpr std::size_t kCallNameLimit = 50;

}  // namespace kq::recording

#endif
