// The source identifier: a name of the client machine that every request to
// a server carries (request property 2). It is made once per machine and
// kept across processes in the configuration value "apiSourceID", encrypted
// under the text-encryption key, together with the host it was made on: a
// value made on another host, or one that does not decrypt, is replaced.
//
// Form of a made identifier (30 characters): "AP", twelve digits from the
// fully qualified host name, then the time in seconds, the processor clock
// and a process-wide counter, each in URL-safe base64 without padding (6, 6
// and 4 characters).
//
// Thread rules: filling a session's identifier runs under the process-wide
// source-identifier lock; the counter under the generation lock. Neither
// the identifier's stored value nor its clear text is ever traced or logged.
#ifndef KQ_SESSION_SOURCE_IDENTIFIER_H
#define KQ_SESSION_SOURCE_IDENTIFIER_H

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

#include "kq/session.h"

namespace kq {

struct SessionContext;

inline constexpr std::size_t kSourceIdLength = 30;
// The longest identifier a session keeps.
inline constexpr std::size_t kSourceIdLimit = 128;
// The longest fully qualified host name used.
inline constexpr std::size_t kSourceIdHostLimit = 64;
// Room for the stored value, read and written.
inline constexpr std::size_t kStoredSourceIdSize = 512;
inline constexpr char kSourceIdSetting[] = "apiSourceID";

// What an identifier is made of.
struct SourceIdParts {
  std::string_view host;  // fully qualified
  uint32_t seconds;       // the time, low 32 bits
  uint32_t clock;         // the processor clock
  uint32_t counter;       // low 24 bits used
};

// Writes the identifier of the parts after the two-character prefix into
// `out` (kSourceIdLength + 1 bytes, terminated).
void ComposeSourceId(const char *prefix, const SourceIdParts &parts, char *out);

// A new identifier of this machine, now, into `out` (kSourceIdLength + 1
// bytes). False when the host name cannot be found.
bool GenerateSourceId(const char *prefix, char *out);

// The fully qualified name of the local host (at most 64 characters) into
// `out` (kSourceIdHostLimit + 1 bytes). False when it cannot be found.
bool FullyQualifiedHostName(char *out);

// The clear stored value "1,<host>,<identifier>" read back: the host and the
// identifier, or nothing when the text does not have that form (the leading
// number is not checked).
struct StoredSourceId {
  std::string_view host;
  std::string_view identifier;
};
std::optional<StoredSourceId> ParseStoredSourceId(std::string_view clear);

// Reads the stored value into `buffer` (kStoredSourceIdSize bytes); empty
// when there is none (or it does not fit).
void LoadSourceId(char *buffer);
// Stores `text` as the value (the empty text clears it); a text of 512
// characters or more is not stored. Each store that passes the length test
// counts against the session's two. True when the value was written.
bool SaveSourceId(SessionContext &session, const char *text);

// Makes `text` (at most 128 characters of it) both the session's client
// address and its source identifier; NULL forgets the source identifier
// only, so that the next request loads or makes one again. False, with
// nothing changed, when memory runs out. Takes the source-identifier lock.
bool SetClientIdentity(SessionContext &session, const char *text);
// A C-heap copy of the session's source identifier (empty when it has none),
// or null when memory runs out. Takes the source-identifier lock.
char *CopySourceIdentifier(SessionContext &session);

// Whether the session's identifier is made (not null, not empty). The
// caller holds the source-identifier lock or the session's sourceIdMutex.
bool HasSourceIdentifier(const SessionContext &session);

// Fills the session's identifier when it is empty: the stored one when it
// was made on this host, else a new one, stored. Gives up (the identifier
// stays empty) when the host name cannot be found or after the session's
// second store. The caller holds the source-identifier lock.
void GetSourceId(SessionContext &session);
// GetSourceId, then a C-heap copy of the identifier as CopySourceIdentifier
// makes it, both under the source-identifier lock.
char *FindSourceIdentifier(SessionContext &session);

}  // namespace kq

#endif
