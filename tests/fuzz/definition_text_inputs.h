// What an input of the definition-text fuzz targets means, shared by the
// targets and the regression tests that replay their findings.
//
// Export chunks: the input is a series of chunks, each a two-byte length
// (big-endian) and that many bytes (a short last chunk takes what is left);
// they go to an export payload in order, and a payload that ends whole is
// inflated when its header says so, as the export does.
//
// Report lines: see ReportLinesInput.
//
// Import text: the first byte picks the character set that declared or
// undeclared text is taken to be in and a piece size (1 to 64); the rest,
// NUL-terminated, is read as an import text is: its declared set, its lines,
// its XML declaration rewritten, and its pieces cut at whole characters.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "api/definition/definition_text.h"
#include "api/definition/export_payload.h"
#include "api/definition/report_files.h"
#include "platform/charset.h"
#include "platform/compression.h"
#include "platform/xml_declaration.h"

namespace kq::fuzz {

// The bytes an export payload may hold for `received` bytes of chunks: what
// arrived, twice over while it grows, and its first buffer.
inline size_t ExportPayloadBudget(size_t received) {
  return 2 * received + 64 * 1024 + 16;
}

// Feeds the chunks; the payload's largest size is returned in *held.
inline void ExportChunksInput(const uint8_t *data, size_t size, size_t *held) {
  api::definition::ExportPayload payload;
  size_t at = 0;
  *held = 0;
  while (at < size) {
    size_t length = at + 1 < size ? (size_t{data[at]} << 8 | data[at + 1]) : 0;
    at += 2;
    if (at > size) break;
    if (length > size - at) length = size - at;
    if (payload.Take(reinterpret_cast<const char *>(data + at), length) != 0) return;
    at += length;
    if (payload.size() > *held) *held = payload.size();
  }
  if (!payload.begun() || payload.Finish() != 0) return;
  const bool compressed = payload.compressed();
  const size_t length = payload.size();
  char *bytes = payload.Release();
  if (compressed) {
    char *inflated = nullptr;
    size_t inflatedLength = 0;
    if (platform::InflateBuffer(bytes, length, 0, &inflated, &inflatedLength) ==
        platform::CompressionResult::Ok) {
      api::definition::IsXmlDocument(inflated);
      std::free(inflated);
    }
  } else if (bytes != nullptr) {
    api::definition::IsXmlDocument(bytes);
  }
  std::free(bytes);
}

inline void ImportTextInput(const uint8_t *data, size_t size) {
  if (size == 0) return;
  static const int kSets[] = {platform::kCharSetUtf8, platform::CharSetCode("ISO-8859-1"),
                              platform::CharSetCode("Shift_JIS"), -1};
  const int set = kSets[data[0] % 4];
  const size_t piece = 1 + (data[0] >> 2);
  const std::string text(reinterpret_cast<const char *>(data + 1), size - 1);
  const char *chars = text.c_str();
  api::definition::DeclaredCharSet(chars, set);
  api::definition::IsXmlDocument(chars);
  char line[api::definition::kTextLineLimit + 1];
  const char *cursor = chars;
  while (api::definition::ReadTextLine(&cursor, api::definition::kTextLineLimit, line) != nullptr) {
  }
  size_t length = 0;
  std::free(platform::ReplaceXmlEncoding(chars, std::strlen(chars), "UTF-8", &length));
  const size_t total = std::strlen(chars) + 1;
  for (size_t at = 0; at < total;)
    at += api::definition::NextPieceLength(chars + at, total - at, piece, true, set);
}

// Report lines: the first byte picks the kind of the two actions (bit 0:
// the first is an open window, bit 1: the second) and where the text is cut
// between them (the rest of the byte); the texts are rewritten as a create
// of an active link does, then given back. True when both actions hold the
// caller's texts again.
inline bool ReportLinesInput(const uint8_t *data, size_t size) {
  if (size == 0) return true;
  const std::string rest(reinterpret_cast<const char *>(data + 1), size - 1);
  const size_t cut = std::min<size_t>(rest.size(), data[0] >> 2);
  std::string texts[2] = {rest.substr(0, cut), rest.substr(cut)};
  KQActiveLinkActionStruct actions[2]{};
  for (int i = 0; i < 2; ++i) {
    const bool window = (data[0] >> i) & 1;
    actions[i].action = window ? 10 : 1;
    char *text = texts[i].data();
    if (window)
      actions[i].u.openDialog.reportString = text;
    else
      actions[i].u.macro.macroText = text;
  }
  KQActiveLinkActionList ifList{1, &actions[0]}, elseList{1, &actions[1]};
  {
    api::definition::ReportFiles reports;
    reports.Rewrite(&ifList, &elseList);
  }
  for (int i = 0; i < 2; ++i) {
    const char *held = actions[i].action == 10 ? actions[i].u.openDialog.reportString
                                               : actions[i].u.macro.macroText;
    if (held != texts[i].data()) return false;
  }
  return true;
}

}  // namespace kq::fuzz
