/*
 * Reads the ServerList configuration value, a run of zero-terminated names, into a calloc'd array
 * of fixed-size name records: a first read gets the size, a second fills a buffer, then the names
 * are counted and copied, each one truncated.
 */
#include "session/core/server_list.h"

#include <cstdlib>
#include <cstring>
#include <memory>

#include "platform/config_store.h"
#include "platform/message_numbers.h"
#include "session/status/status_list.h"

namespace {

constexpr char kServerListName[] = "ServerList";
constexpr std::size_t kServerNameLimit = sizeof(KQServerNameType) - 1;

struct FreeDeleter {
  void operator()(char *pointer) const { std::free(pointer); }
};

}  // namespace

namespace kq {

int ReadServerList(KQServerNameList &servers, KQStatusList *status) {
  uint32_t size = 0;
  // The first read passes no buffer and only fills size.
  platform::ReadConfigList(kServerListName, nullptr, &size);
  // One zero byte more than the list takes, so the scan below always ends.
  std::unique_ptr<char, FreeDeleter> texts(
      static_cast<char *>(std::calloc(static_cast<std::size_t>(size) + 1, 1)));
  if (texts == nullptr) return AddStatus(status, KQ_MESSAGE_ERROR, KQ_ERROR_OUT_OF_MEMORY, nullptr);
  // An absent or unreadable value gives an empty list, not an error.
  if (size == 0 || platform::ReadConfigList(kServerListName, texts.get(), &size) != 1) return 0;

  const char *end = texts.get() + size;
  unsigned count = 0;
  for (const char *text = texts.get(); text < end && *text != '\0'; text += std::strlen(text) + 1)
    ++count;
  if (count == 0) return 0;

  auto *names = static_cast<KQServerNameType *>(std::calloc(count, sizeof(KQServerNameType)));
  if (names == nullptr) return AddStatus(status, KQ_MESSAGE_ERROR, KQ_ERROR_OUT_OF_MEMORY, nullptr);
  const char *text = texts.get();
  for (unsigned i = 0; i < count; ++i, text += std::strlen(text) + 1)
    std::memcpy(names[i], text, strnlen(text, kServerNameLimit));
  servers.numItems = count;
  servers.items = names;
  return FirstStatusType(status);
}

}  // namespace kq
