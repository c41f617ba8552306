// How a download fuzz input is read, shared by the fuzz target, the seed
// writer and the regression tests.
//
// The first byte picks the locator: bit 0 clear, memory; set, a file (the
// content goes to /dev/null, so a run writes nothing that stays). Bit 1 set
// decodes each chunk, as a reply's counted bytes, straight into the sink;
// clear hands the sink the chunk's bytes to copy. The rest is
// a run of chunks as a server's replies carry them: two bytes (big-endian)
// for the chunk's length, then its bytes; a length running past the input is
// cut to what is left. The download ends after the last chunk as if that
// reply carried the last-chunk flag.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "api/entry/download_sink.h"
#include "kqapi.h"
#include "platform/compression.h"
#include "platform/xdr_runtime.h"

namespace kq::fuzz {

// A chunk coded as a reply carries it (count, bytes, padding) and decoded
// straight into the sink.
inline int GatherChunk(entry::DownloadSink &sink, const char *bytes, size_t length) {
  std::vector<char> coded(4 + ((length + 3) & ~size_t{3}), '\0');
  for (int i = 0; i < 4; ++i) coded[i] = static_cast<char>(length >> (24 - 8 * i));
  std::copy(bytes, bytes + length, coded.begin() + 4);
  xdr::MemoryStream stream(coded.data(), static_cast<uint32_t>(coded.size()), XDR_DECODE);
  xdr::ScopedByteGatherer gathering(&sink);
  char *decoded = nullptr;
  uint32_t decodedLength = 0;
  if (!xdr::GatheredBytes(stream.get(), &decoded, &decodedLength, xdr::kUnbounded) ||
      decoded != nullptr || decodedLength != length)
    std::abort();  // the stream holds every byte: only the sink may refuse them
  return sink.Gathered();
}

// Feeds the chunks to a download sink and ends it. Returns the download's
// result; `content` (when given) receives what a memory download handed
// over.
inline int DownloadInput(const uint8_t *data, size_t size, std::string *content = nullptr) {
  if (size < 1) return 0;
  KQLocStruct locator{};
  char devNull[] = "/dev/null";
  if ((data[0] & 1) != 0) {
    locator.locType = KQ_LOC_FILENAME;
    locator.u.filename = devNull;
  } else {
    locator.locType = KQ_LOC_BUFFER;
  }
  KQStatusList status{0, nullptr};
  int result = 0;
  {
    entry::DownloadSink sink(locator, &status);
    const uint8_t *next = data + 1;
    const uint8_t *end = data + size;
    while (result == 0 && end - next >= 2) {
      const size_t piece =
          std::min<size_t>((size_t{next[0]} << 8) | next[1], static_cast<size_t>(end - next - 2));
      const char *bytes = reinterpret_cast<const char *>(next + 2);
      result = (data[0] & 2) != 0 ? GatherChunk(sink, bytes, piece) : sink.Take(bytes, piece);
      next += 2 + piece;
    }
    result = sink.Finish(result, true);
  }
  if (locator.locType == KQ_LOC_BUFFER) {
    if (content != nullptr && locator.u.buf.buffer != nullptr)
      content->assign(static_cast<const char *>(locator.u.buf.buffer), locator.u.buf.length);
    KQFree(locator.u.buf.buffer);
  }
  FreeKQStatusList(&status, 0);
  return result;
}

// One chunk of a download input: its length, then its bytes.
inline void AppendDownloadChunk(std::vector<uint8_t> &input, const std::string &bytes) {
  input.push_back(static_cast<uint8_t>(bytes.size() >> 8));
  input.push_back(static_cast<uint8_t>(bytes.size()));
  input.insert(input.end(), bytes.begin(), bytes.end());
}

// The first chunk's header: the compressed flag and the content's length.
inline std::string DownloadHeader(bool compressed, uint32_t length) {
  std::string header;
  for (const uint32_t word : {compressed ? 1u : 0u, length})
    for (int shift = 24; shift >= 0; shift -= 8) header.push_back(static_cast<char>(word >> shift));
  return header;
}

// Inputs to start from: plain and compressed content, whole and cut over
// chunks, to memory and to a file.
inline std::vector<std::vector<uint8_t>> DownloadSeeds() {
  const std::string content = "attachment content, a few words long, repeated repeated repeated";
  char *compressedBytes = nullptr;
  size_t compressedLength = 0;
  std::string compressed;
  if (platform::CompressBuffer(content.data(), content.size(), &compressedBytes,
                               &compressedLength) == platform::CompressionResult::Ok)
    compressed.assign(compressedBytes, compressedLength);
  std::free(compressedBytes);
  std::vector<std::vector<uint8_t>> seeds;
  for (const uint8_t locator : {0, 1}) {
    for (const bool isCompressed : {false, true}) {
      const std::string &body = isCompressed ? compressed : content;
      const std::string header = DownloadHeader(isCompressed, static_cast<uint32_t>(body.size()));
      std::vector<uint8_t> whole{locator};
      AppendDownloadChunk(whole, header + body);
      seeds.push_back(whole);
      std::vector<uint8_t> cut{locator};
      AppendDownloadChunk(cut, header + body.substr(0, 5));
      AppendDownloadChunk(cut, body.substr(5, 7));
      AppendDownloadChunk(cut, body.substr(12));
      seeds.push_back(cut);
    }
  }
  return seeds;
}

}  // namespace kq::fuzz
