// How an entry-list fuzz input is read, shared by the fuzz target, the seed
// writer and the regression tests.
//
// The first byte picks what the rest feeds: its low two bits the decoder
// (0 the entry-list text of one form, 1 the multi-form text, 2 the same
// text of one form compressed as servers send it, 3 structured chunks of
// protocols 7 to 9 joined one after the other); the next bits the session
// (character sets and protocol version, as ChooseSession reads a byte).
// Structured chunks are a run of pieces: a byte for the values per entry,
// two bytes (big-endian) for the piece's length, then the XDR bytes of an
// entry list.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "api/entry/entry_list_chunks.h"
#include "api/entry/entry_list_text.h"
#include "fuzz_inputs.h"
#include "platform/compression.h"
#include "platform/xdr_runtime.h"
#include "wire/fake_wire_session.h"
#include "wire/wire_filters.h"

namespace kq::fuzz {

enum EntryListMode : uint8_t {
  kOneFormText = 0,
  kMultiFormText = 1,
  kCompressedText = 2,
  kChunks = 3
};

inline uint8_t EntryListHeader(EntryListMode mode, uint8_t sessionBits) {
  return static_cast<uint8_t>(mode | (sessionBits << 2));
}

// Decodes as the mode says and releases everything. Returns the decoder's
// result (for chunks, the first failing join's, else 0). `peak` receives the
// most the decoder held at once through the runtime's allocator, and
// `decodedBytes` the size of the text it read (the inflated size for
// compressed text).
inline int EntryListInput(const uint8_t *data, size_t size, size_t *peak = nullptr,
                          size_t *decodedBytes = nullptr) {
  if (size < 1) return 0;
  const SessionChoice choice = ChooseSession(static_cast<uint8_t>(data[0] >> 2));
  entry::EntryListTextContext context;
  context.clientCharSet = choice.clientCharSet;
  context.serverCharSet = choice.serverCharSet;
  context.serverVersion = choice.serverVersion;
  const char *text = reinterpret_cast<const char *>(data + 1);
  size_t length = size - 1;
  if (decodedBytes != nullptr) *decodedBytes = length;
  AllocationMeter meter;
  int result = 0;
  switch (static_cast<EntryListMode>(data[0] & 3)) {
    case kOneFormText:
    case kCompressedText: {
      char *inflated = nullptr;
      if ((data[0] & 3) == kCompressedText) {
        size_t inflatedLength = 0;
        if (platform::InflateBuffer(text, length, 0, &inflated, &inflatedLength) !=
            platform::CompressionResult::Ok)
          return -1;
        text = inflated;
        length = inflatedLength;
        if (decodedBytes != nullptr) *decodedBytes = length;
      }
      KQEntryListFieldValueList entries{0, nullptr};
      uint32_t matches = 0;
      result = entry::DecodeEntryListText(context, text, length, &entries, &matches);
      xdr::FreeDecoded(reinterpret_cast<xdrproc_t>(xdr_KQEntryListFieldValueList), &entries);
      std::free(inflated);
      break;
    }
    case kMultiFormText: {
      KQMultiSchemaFieldFuncValueListList rows{0, nullptr};
      uint32_t matches = 0;
      result = entry::DecodeMultiSchemaEntryListText(context, text, length, &rows, &matches);
      xdr::FreeDecoded(reinterpret_cast<xdrproc_t>(xdr_KQMultiSchemaFieldFuncValueListList), &rows);
      break;
    }
    case kChunks: {
      test::FakeWireSession session(choice.clientCharSet, choice.serverCharSet,
                                    choice.serverVersion);
      KQEntryListFieldValueList gathered{0, nullptr};
      KQEntryIdList kept{0, nullptr};
      const uint8_t *next = data + 1;
      const uint8_t *end = data + size;
      while (result == 0 && end - next >= 3) {
        const int32_t perEntry = next[0];
        const size_t piece =
            std::min<size_t>((size_t{next[1]} << 8) | next[2], static_cast<size_t>(end - next - 3));
        std::vector<uint8_t> bytes(next + 3, next + 3 + piece);
        next += 3 + piece;
        KQEntryListFieldValueList chunk{0, nullptr};
        xdr::MemoryStream stream(bytes.data(), static_cast<uint32_t>(bytes.size()), XDR_DECODE);
        if (xdr_KQEntryListFieldValueList(stream.get(), &chunk))
          result = entry::MergeEntryListChunk(&chunk, perEntry, &kept, &gathered);
        xdr::FreeDecoded(reinterpret_cast<xdrproc_t>(xdr_KQEntryListFieldValueList), &chunk);
      }
      xdr::FreeDecoded(reinterpret_cast<xdrproc_t>(xdr_KQEntryListFieldValueList), &gathered);
      xdr::FreeDecoded(reinterpret_cast<xdrproc_t>(xdr_KQEntryIdList), &kept);
      break;
    }
  }
  if (peak != nullptr) *peak = meter.peak();
  return result;
}

// Every list decoder holds a fixed multiple of the text it reads at most:
// the multi-form rows carry a 255-byte alias beside each value, which takes
// four bytes of text at least.
inline constexpr size_t kEntryListBytesPerTextByte =
    (sizeof(KQMultiSchemaFieldFuncValueStruct) + 64) / 4 + 1;
inline size_t EntryListBudget(size_t textBytes) {
  return 4096 + kEntryListBytesPerTextByte * textBytes;
}

// What decoding one input may hold: the budget of its text, the allowance
// of every decoder input and, for a multi-form text, the rows of no fields,
// which take no bytes of text and are held to the reply's fixed allowance.
inline size_t EntryListInputBudget(const uint8_t *data, size_t size, size_t textBytes) {
  const bool multiForm = size > 0 && (data[0] & 3) == kMultiFormText;
  return EntryListBudget(textBytes) + AllocationBudget(size) +
         (multiForm ? limits::kReplyMemoryAllowance : 0);
}

// Inputs to start from: a text of each kind with values of every type, and
// two structured chunks that cut one entry.
inline std::vector<std::vector<uint8_t>> EntryListSeeds() {
  const std::string oneForm =
      "2\n7\n5\n1\n8\n9\n11\n3\n0001|0002\n4\\5\\hello\\9\\6\\1\\2\\ab\\"
      "11\\10\\10;5;a.txt\\3\\12\\P/gAAAAAAAA=\\0003\n4\\0\\\\9\\0\\\\"
      "11\\0\\\\2\\2\\42\n";
  const std::string multiForm =
      "2\n2\n2\n7\\0\\Orders\n8\\3\\Customers\n2\\1\\5\\4\\1\\x\\"
      "2\\1\\6\\4\\1\\y\n";
  std::vector<std::vector<uint8_t>> seeds;
  const uint8_t version20 = (20 - 7) << 2;
  for (uint8_t sets = 0; sets < 4; ++sets) {
    const uint8_t session = static_cast<uint8_t>(version20 | sets);
    std::vector<uint8_t> one{EntryListHeader(kOneFormText, session)};
    one.insert(one.end(), oneForm.begin(), oneForm.end());
    seeds.push_back(one);
    std::vector<uint8_t> multi{EntryListHeader(kMultiFormText, session)};
    multi.insert(multi.end(), multiForm.begin(), multiForm.end());
    seeds.push_back(multi);
  }
  char *compressed = nullptr;
  size_t compressedLength = 0;
  if (platform::CompressBuffer(oneForm.data(), oneForm.size(), &compressed, &compressedLength) ==
      platform::CompressionResult::Ok) {
    std::vector<uint8_t> packed{EntryListHeader(kCompressedText, version20)};
    packed.insert(packed.end(), compressed, compressed + compressedLength);
    seeds.push_back(packed);
  }
  std::free(compressed);
  // Two chunks of entry "5": the first with its leading value and part of
  // the second, the second with the rest.
  test::FakeWireSession session(platform::kCharSetUtf8, platform::kCharSetUtf8, 9);
  const auto encodeChunk = [](const char *firstText, uint32_t firstField, const char *secondText) {
    KQEntryIdType id = "5";
    KQFieldValueStruct values[2] = {};
    values[0].fieldId = firstField;
    values[0].value.dataType = firstText != nullptr ? KQ_DATA_TYPE_CHAR : KQ_DATA_TYPE_NULL;
    values[0].value.u.charVal = const_cast<char *>(firstText);
    values[1].fieldId = 9;
    values[1].value.dataType = KQ_DATA_TYPE_CHAR;
    values[1].value.u.charVal = const_cast<char *>(secondText);
    KQFieldValueList list{2, values};
    KQEntryListFieldValueStruct entry{{1, &id}, &list};
    KQEntryListFieldValueList chunk{1, &entry};
    std::vector<uint8_t> bytes(
        xdr::EncodedSize(reinterpret_cast<xdrproc_t>(xdr_KQEntryListFieldValueList), &chunk));
    xdr::MemoryStream stream(bytes.data(), static_cast<uint32_t>(bytes.size()), XDR_ENCODE);
    if (!xdr_KQEntryListFieldValueList(stream.get(), &chunk)) bytes.clear();
    return bytes;
  };
  const std::vector<uint8_t> first = encodeChunk("ab", 8, "hel");
  const std::vector<uint8_t> second = encodeChunk(nullptr, 0, "lo");
  std::vector<uint8_t> chunks{EntryListHeader(kChunks, version20)};
  for (const auto *piece : {&first, &second}) {
    chunks.push_back(2);
    chunks.push_back(static_cast<uint8_t>(piece->size() >> 8));
    chunks.push_back(static_cast<uint8_t>(piece->size()));
    chunks.insert(chunks.end(), piece->begin(), piece->end());
  }
  seeds.push_back(chunks);
  return seeds;
}

}  // namespace kq::fuzz
