#include "session/status/message_catalog.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "kq/session.h"
#include "platform/catalog.h"
#include "platform/message_numbers.h"
#include "wire/status_text.h"

namespace kq {
namespace {

constexpr char kCannotOpenText[] = "Cannot open catalog; Message number = ";
constexpr char kNotInCatalogText[] = "Message not in catalog; Message number = ";
constexpr int kFirstSet20Message = 120000;
constexpr int kLastSet20Message = 120999;
constexpr int kSet20Offset = 119000;
constexpr int kLastPlainMessage = 9999;
// Room that must be left after the not-in-catalogue text to append a number.
constexpr std::size_t kNumberRoomLimit = 243;

// Guards KQCatalogDescriptor and every lookup through the kept-open
// catalogue, so a reopen never closes a descriptor in use.
std::mutex catalogMutex;

// A catalogue for one lookup: the kept-open one (holding the lock) or one
// opened for this lookup alone.
class CatalogLookup {
 public:
  CatalogLookup() : hold_(catalogMutex) {
    descriptor_ = KQCatalogDescriptor;
    if (descriptor_ == -1) {
      hold_.unlock();
      descriptor_ = platform::OpenCatalog(platform::kCatalogFileName);
      ownsDescriptor_ = true;
    }
  }
  ~CatalogLookup() {
    if (ownsDescriptor_) platform::CloseCatalog(descriptor_);
  }
  CatalogLookup(const CatalogLookup &) = delete;
  CatalogLookup &operator=(const CatalogLookup &) = delete;

  bool IsOpen() const { return descriptor_ != -1; }
  // A heap text (release with free) or NULL when memory runs out.
  char *Text(int set, int number, const char *defaultText) const {
    return platform::GetCatalogText(descriptor_, set, number, defaultText);
  }

 private:
  std::unique_lock<std::mutex> hold_;
  int descriptor_ = -1;
  bool ownsDescriptor_ = false;
};

// A catalogue text becomes a status's message text: cut as one, at a whole
// character (the buffer holds kMessageTextSize, a status text and its end).
void CopyCut(char *buffer, const char *text) {
  static_assert(wire::kStatusTextLimit == kMessageTextSize - 1);
  const std::size_t length = wire::ClientStatusTextLength(text);
  std::memcpy(buffer, text, length);
  buffer[length] = '\0';
}

}  // namespace

int GetStatusText(int messageNum, char *buffer) {
  bool inSet20 = messageNum >= kFirstSet20Message && messageNum <= kLastSet20Message;
  if (messageNum == 0 || messageNum == KQ_NOTE_CLIENT_LOG_TEXT ||
      (messageNum > kLastPlainMessage && !inSet20)) {
    std::memset(buffer, 0, kMessageTextSize);
    return 0;
  }
  GetMessageText(messageNum, buffer);
  return 0;
}

void GetMessageText(int messageNum, char *buffer) {
  if (buffer == nullptr) return;
  std::memset(buffer, 0, kMessageTextSize);
  CatalogLookup catalog;
  if (!catalog.IsOpen()) {
    std::snprintf(buffer, kMessageTextSize, "%s%d", kCannotOpenText, messageNum);
    return;
  }
  bool inSet20 = messageNum >= kFirstSet20Message && messageNum <= kLastSet20Message;
  char *text = catalog.Text(inSet20 ? 20 : 1, inSet20 ? messageNum - kSet20Offset : messageNum, "");
  if (text != nullptr && text[0] != '\0') {
    CopyCut(buffer, text);
    std::free(text);
    return;
  }
  std::free(text);
  char *fallback = catalog.Text(1, 1, kNotInCatalogText);
  CopyCut(buffer, fallback != nullptr ? fallback : kNotInCatalogText);
  std::free(fallback);
  std::size_t length = std::strlen(buffer);
  if (length < kNumberRoomLimit)
    std::snprintf(buffer + length, kMessageTextSize - length, "%d", messageNum);
}

char *CopyCatalogText(unsigned int set, unsigned int number, char *buffer) {
  buffer[0] = '\0';
  CatalogLookup catalog;
  if (!catalog.IsOpen()) return nullptr;
  char *text = catalog.Text(static_cast<int>(set), static_cast<int>(number), "");
  if (text != nullptr) CopyCut(buffer, text);
  std::free(text);
  return buffer[0] != '\0' ? buffer : nullptr;
}

int ReopenCatalog() {
  std::lock_guard<std::mutex> hold(catalogMutex);
  if (KQCatalogDescriptor != -1) platform::CloseCatalog(KQCatalogDescriptor);
  KQCatalogDescriptor = platform::OpenCatalog(platform::kCatalogFileName);
  return KQCatalogDescriptor;
}

KQBoolean IsSpecialMessageNumber(int messageNum) {
  return (messageNum >= 50 && messageNum <= 89) || (messageNum >= 8031 && messageNum <= 8200);
}

}  // namespace kq
