// The texts of status entries as callers get them: a message text and an
// appended text of at most kStatusTextLimit bytes each, cut at a whole
// character of the client's character set, whoever made the entry (a
// server's reply, the library, a version step).
#pragma once

#include <rpc/rpc.h>

#include <cstddef>
#include <cstdint>

namespace kq::wire {

inline constexpr std::size_t kStatusTextLimit = 255;

// The client's character set of the statuses made on the calling thread:
// the one a StatusCharSetScope names, else the one the process's locale
// names. (Not the set of the thread's current session: that changes under
// the session's call lock while other threads add statuses.)
int ClientStatusCharSet();

// Names the client's character set of the statuses made on the calling
// thread while it lives (a call names its control record's); the one
// before it comes back after.
class StatusCharSetScope {
 public:
  explicit StatusCharSetScope(int charSet);
  ~StatusCharSetScope();
  StatusCharSetScope(const StatusCharSetScope &) = delete;
  StatusCharSetScope &operator=(const StatusCharSetScope &) = delete;

 private:
  int previous_;
};

// The length `text` keeps as a status text of set `charSet`
// (platform::CutAtCharacter at kStatusTextLimit).
std::size_t StatusTextLength(const char *text, int charSet);
// The same in the client's character set of the calling thread, looked up
// only for a text that is longer than a status text holds.
std::size_t ClientStatusTextLength(const char *text);

// Cuts a text the caller owns in place to its status text length; a null
// text stays null.
void CutStatusText(char *text, int charSet);

// A text member of a status entry in a reply: a converted string within the
// wire's `bound` (a longer one fails the member), then cut as a status text
// of the client's character set, the one the text was converted into.
// Encoding and releasing are those of xdr_ConvertedString.
bool_t StatusText(XDR *xdrs, char **text, uint32_t bound);

}  // namespace kq::wire
