// Entry blocks and the values of several entries over bytes a server could
// send, decoded in the character sets and protocol version the second byte
// chooses (as for the other targets). The first byte picks what the rest
// feeds:
//   0  a block as received (compressed bytes) through KQGetEntryBlock;
//   1  the same with the rest compressed first, to reach the XDR decoding;
//   2  the chunks of KQGetMultipleEntries: a byte of entries and a byte of
//      values per entry, then a run of pieces, each two bytes (big-endian)
//      of length and the XDR bytes of one chunk's value lists, gathered in
//      order and split into the entries.
// Everything decoded is released; a crash, an overrun or a leak is a fault.
#include <zlib.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "api/entry/entry_value_chunks.h"
#include "fuzz_inputs.h"
#include "kq/entries.h"
#include "kq/release.h"
#include "platform/xdr_runtime.h"
#include "wire/fake_wire_session.h"
#include "wire/wire_filters.h"

namespace {

void Block(const char *bytes, size_t size) {
  KQEntryBlockStruct block{static_cast<uint32_t>(size), const_cast<char *>(bytes)};
  KQEntryBlockList list{1, &block};
  KQEntryListFieldValueList entries{};
  KQStatusList status{};
  KQGetEntryBlock(&list, 0, &entries, &status);
  FreeKQEntryListFieldValueList(&entries, false);
  FreeKQStatusList(&status, false);
}

void Chunks(const uint8_t *data, size_t size) {
  if (size < 2) return;
  const uint32_t entries = data[0];
  const int32_t perEntry = data[1];
  kq::entry::GatheredEntryValues gathered;
  const auto filter = reinterpret_cast<xdrproc_t>(xdr_KQFieldValueListList);
  for (size_t at = 2; at + 2 <= size;) {
    const size_t length = std::min<size_t>((size_t{data[at]} << 8) | data[at + 1], size - at - 2);
    at += 2;
    std::vector<char> piece(data + at, data + at + length);
    at += length;
    KQFieldValueListList chunk{};
    bool decoded;
    {
      kq::xdr::MemoryStream stream(piece.data(), static_cast<uint32_t>(piece.size()), XDR_DECODE);
      decoded = filter(stream.get(), &chunk);
    }
    if (decoded) gathered.TakeChunk(chunk);
    kq::xdr::FreeDecoded(filter, &chunk);
  }
  KQFieldValueListList out{};
  gathered.Split(entries, perEntry, nullptr, &out);
  FreeKQFieldValueListList(&out, false);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size < 2) return 0;
  const kq::fuzz::SessionChoice choice = kq::fuzz::ChooseSession(data[1]);
  kq::test::FakeWireSession session(choice.clientCharSet, choice.serverCharSet,
                                    choice.serverVersion);
  const char *rest = reinterpret_cast<const char *>(data + 2);
  const size_t restSize = size - 2;
  switch (data[0] % 3) {
    case 0:
      Block(rest, restSize);
      break;
    case 1: {
      std::string packed(compressBound(restSize), '\0');
      uLongf length = packed.size();
      if (compress(reinterpret_cast<Bytef *>(packed.data()), &length,
                   reinterpret_cast<const Bytef *>(rest), restSize) == Z_OK)
        Block(packed.data(), length);
      break;
    }
    default:
      Chunks(data + 2, restSize);
      break;
  }
  return 0;
}
