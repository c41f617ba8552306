/*
 * Builds the locale block that date formatting and parsing share. It reads the weekday, month and
 * AM/PM names from a platform locale, plus the three picture-variable names, and copies them all
 * into one allocation that the block's members point into. It also derives the day-month order
 * from the date-and-time picture and the two-digit-year pivot from the current local year.
 * InitDateTimeLocale builds the process's block once, with double-checked locking, and publishes
 * it through an atomic pointer that is read without a lock.
 */
#include "codecs/date_locale.h"

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <iterator>

#include "kq/session.h"
#include "platform/charset.h"
#include "platform/clock.h"
#include "platform/environment_names.h"
#include "platform/locale_items.h"
#include "platform/message_numbers.h"
#include "session/core/global_locks.h"
#include "session/core/session_texts.h"

namespace kq::codecs {
namespace {

// Added to the current local year: in 2024 the pivot is 2053, so two-digit years map into 1954 to
// 2053.
constexpr int kPivotYearsAhead = 29;

// The built block is published once; the lock keeps two first users from
// building it twice.
std::atomic<const DateTimeLocale *> processBlock{nullptr};

// The name of a picture variable: the catalogue's replacement, copied into
// `copy` (kMessageTextSize bytes) since the block keeps all three, else the
// built-in name.
const char *VariableNameText(const platform::EnvironmentName &name, char *copy) {
  // A null replacement falls back to the built-in name.
  const char *replacement =
      CopySessionCatalogText(platform::kEnvironmentNameSet, name.catalogNumber, copy);
  return replacement != nullptr ? replacement : name.builtIn;
}

// The first of B, b, h, m (month first) or d, e (day first) in the picture.
bool MonthComesFirst(const char *picture) {
  // Scans raw characters, not directives: "%d/%m/%y" meets 'd' first and gives false. A null
  // picture, or one with none of these letters, counts as month first.
  for (const char *position = picture; position != nullptr && *position != '\0'; ++position) {
    if (std::strchr("Bbhm", *position) != nullptr) return true;
    if (*position == 'd' || *position == 'e') return false;
  }
  return true;
}

int CurrentLocalYear() {
  std::tm now{};
  const std::time_t seconds = static_cast<std::time_t>(platform::GetTimeOfDay().seconds);
  // When the local time cannot be had, the pivot is based on 1970.
  if (!platform::LocalTime(seconds, &now)) return 1970;
  return now.tm_year + 1900;
}

}  // namespace

// The block is reset first, so every failing return leaves it empty.
int BuildDateTimeLocale(const char *name, DateTimeLocale *block) {
  *block = DateTimeLocale{};
  locale_t locale = platform::NewTimeLocale(name);
  if (locale == nullptr) return KQ_ERROR_NO_MEMORY;

  // Every text the block keeps, in the order of the members they fill.
  const char *texts[7 + 7 + 12 + 12 + 2 + 3];
  std::size_t count = 0;
  for (int item = platform::kFirstFullWeekday; item < platform::kFirstFullWeekday + 7; ++item)
    texts[count++] = platform::GetLocaleItem(locale, item);
  for (int item = platform::kFirstShortWeekday; item < platform::kFirstShortWeekday + 7; ++item)
    texts[count++] = platform::GetLocaleItem(locale, item);
  for (int item = platform::kFirstFullMonth; item < platform::kFirstFullMonth + 12; ++item)
    texts[count++] = platform::GetLocaleItem(locale, item);
  for (int item = platform::kFirstShortMonth; item < platform::kFirstShortMonth + 12; ++item)
    texts[count++] = platform::GetLocaleItem(locale, item);
  texts[count++] = platform::GetLocaleItem(locale, platform::kAmWord);
  texts[count++] = platform::GetLocaleItem(locale, platform::kPmWord);
  const platform::EnvironmentName variables[] = {platform::kDateTimePictureVariable,
                                                 platform::kDatePictureVariable,
                                                 platform::kTimePictureVariable};
  // Catalogue copies live on the stack only until they are copied into storage below.
  char variableNames[std::size(variables)][kMessageTextSize];
  for (std::size_t index = 0; index < std::size(variables); ++index)
    texts[count++] = VariableNameText(variables[index], variableNames[index]);

  std::size_t total = 0;
  // The sum includes each text's NUL, so the copy loop below fills storage exactly.
  for (const char *text : texts) total += std::strlen(text) + 1;
  char *storage = static_cast<char *>(std::malloc(total));
  if (storage == nullptr) {
    platform::FreeTimeLocale(locale);
    return KQ_ERROR_NO_MEMORY;
  }
  const char *copies[sizeof texts / sizeof texts[0]];
  char *next = storage;
  for (std::size_t index = 0; index < count; ++index) {
    const std::size_t size = std::strlen(texts[index]) + 1;
    std::memcpy(next, texts[index], size);
    copies[index] = next;
    next += size;
  }

  // Walks the copies in the same order the texts were gathered; changing either order mislabels
  // every member after the change.
  const char *const *copy = copies;
  for (const char *&text : block->fullWeekdays) text = *copy++;
  for (const char *&text : block->shortWeekdays) text = *copy++;
  for (const char *&text : block->fullMonths) text = *copy++;
  for (const char *&text : block->shortMonths) text = *copy++;
  block->amWord = *copy++;
  block->pmWord = *copy++;
  block->dateTimeVariable = *copy++;
  block->dateVariable = *copy++;
  block->timeVariable = *copy++;
  block->storage = storage;
  block->locale = locale;
  block->charSet = platform::LocaleCharSet(locale);

  // The environment variable is read once, at build time, so later changes to it do not change
  // monthFirst.
  const char *picture = PictureFromEnvironment(block->dateTimeVariable);
  if (picture == nullptr) picture = platform::GetLocaleItem(locale, platform::kDateTimePicture);
  block->monthFirst = MonthComesFirst(picture);
  block->pivotYear = CurrentLocalYear() + kPivotYearsAhead;
  return 0;
}

void ReleaseDateTimeLocale(DateTimeLocale *block) {
  platform::FreeTimeLocale(block->locale);
  std::free(block->storage);
  *block = DateTimeLocale{};
}

int InitDateTimeLocale() {
  // Fast path without the lock; the check repeats under the lock so that two first callers build
  // only one block.
  if (processBlock.load(std::memory_order_acquire) != nullptr) return 0;
  platform::LockGuard hold(GetProcessLock(ProcessLock::kDateTimeLocale));
  if (processBlock.load(std::memory_order_acquire) != nullptr) return 0;
  // Once published, this block is never freed.
  auto *block = static_cast<DateTimeLocale *>(std::malloc(sizeof(DateTimeLocale)));
  if (block == nullptr) return KQ_ERROR_NO_MEMORY;
  new (block) DateTimeLocale{};
  // On failure the block was never published, so freeing it here is enough; the build has already
  // released its locale.
  if (const int error = BuildDateTimeLocale("", block); error != 0) {
    std::free(block);
    return error;
  }
  processBlock.store(block, std::memory_order_release);
  return 0;
}

const DateTimeLocale *ProcessDateTimeLocale() {
  return processBlock.load(std::memory_order_acquire);
}

const char *PictureFromEnvironment(const char *variableName) {
  const char *value = std::getenv(variableName);
  // An empty value counts as unset.
  return value != nullptr && value[0] != '\0' ? value : nullptr;
}

const char *LocalePicture(const DateTimeLocale &block, int item) {
  return platform::GetLocaleItem(block.locale, item);
}

char *CopyWholeCharacters(const DateTimeLocale &block, char *destination, char *end,
                          const char *text, std::size_t length) {
  // An empty range writes nothing, not even a NUL.
  if (destination >= end) return destination;
  // One byte is kept for the NUL. With 10 bytes left, at most 9 are copied; a longer text is cut
  // to the prefix that WholeCharacterPrefix gives for the block's character set.
  const std::size_t room = static_cast<std::size_t>(end - destination) - 1;
  const std::size_t copied =
      length <= room ? length : platform::WholeCharacterPrefix(text, length, room, block.charSet);
  std::memcpy(destination, text, copied);
  destination[copied] = '\0';
  return destination + copied;
}

}  // namespace kq::codecs
