/*
 * Restores one entry block in three steps: it inflates the bytes, decodes the inflated buffer with
 * the entry-list XDR filter, and accepts the result only when decoding used every inflated byte.
 * On any other outcome it frees whatever the decode built and resets the list.
 */
#include "api/entry/entry_block.h"

#include <cstdlib>
#include <memory>

#include "platform/compression.h"
#include "platform/message_numbers.h"
#include "platform/xdr_runtime.h"
#include "wire/wire_filters.h"

namespace kq::entry {

int DecodeEntryBlock(const char *bytes, uint32_t length, KQEntryListFieldValueList *entries) {
  *entries = KQEntryListFieldValueList{};
  char *inflated = nullptr;
  std::size_t inflatedLength = 0;
  const platform::CompressionResult restored =
      platform::InflateBuffer(bytes, length, 0, &inflated, &inflatedLength);
  if (restored == platform::CompressionResult::NoMemory) return KQ_ERROR_OUT_OF_MEMORY;
  if (restored != platform::CompressionResult::Ok) return KQ_ERROR_INFLATION_FAILED;
  // Owns the inflated buffer from here on, so it is freed on both the success and the malformed
  // return.
  const std::unique_ptr<char, decltype(&std::free)> owned(inflated, &std::free);
  const auto filter = reinterpret_cast<xdrproc_t>(xdr_KQEntryListFieldValueList);
  uint32_t used = 0;
  if (xdr::DecodeBuffer(filter, entries, inflated, static_cast<uint32_t>(inflatedLength), &used) &&
      used == inflatedLength)
    return 0;
  // Frees a partial or short decode before resetting, so nothing leaks.
  xdr::FreeDecoded(filter, entries);
  *entries = KQEntryListFieldValueList{};
  return KQ_ERROR_MALFORMED_TEXT;
}

}  // namespace kq::entry
