// Writes seed corpora for the fuzz targets into <directory>/<target>: the
// encodings of the registry's sample records (a few seeds each, so that
// different union arms appear; for decoding both in memory and on a
// record-marked stream, and as the results of a reply), a handful of server
// texts, a server's public key, the older control records and the older
// replies that the version steps convert, entry lists, downloads, codec
// texts, attachments, port mapper answers and configuration files.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "codec_inputs.h"
#include "download_inputs.h"
#include "entry_list_inputs.h"
#include "fuzz_inputs.h"
#include "keyword_expansion_inputs.h"
#include "platform/compression.h"
#include "qualifier_fields_inputs.h"
#include "qualifier_language_inputs.h"
#include "reply_records_inputs.h"

namespace {

constexpr uint32_t kSamplesPerLayout = 6;
// (20 - 7) << 2 is 52, binary 110100, so the two low bits stay clear and seed & 3 can be ORed in
// below without disturbing the shifted part; seed 5, for instance, gives 52 | 1 = 53.
constexpr uint8_t kVersion20 = (20 - 7) << 2;

// Truncates any existing file, so rerunning the tool over the same directory replaces old seeds
// instead of appending to them. The stream's state after the write is returned, so a failure to
// open or to write both give false.
bool Write(const std::filesystem::path &file, const std::vector<uint8_t> &bytes) {
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char *>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
  return static_cast<bool>(out);
}

}  // namespace

// Any failed write or key generation ends the run with 1, and a wrong argument count with 2.
// create_directories is called without an error_code, so a directory that can't be made throws
// instead.
int main(int argc, char **argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s <corpus directory>\n", argv[0]);
    return 2;
  }
  const std::filesystem::path root(argv[1]);
  const std::filesystem::path layouts = root / "decode_layout";
  const std::filesystem::path replies = root / "decrypt_reply";
  const std::filesystem::path texts = root / "server_text";
  const std::filesystem::path keys = root / "server_key";
  const std::filesystem::path conversions = root / "compat_reply";
  const std::filesystem::path steps = root / "step_reply";
  for (const auto &directory : {layouts, replies, texts, keys, conversions, steps})
    std::filesystem::create_directories(directory);

  size_t written = 0;
  for (size_t index = 0; index < kq::wire::kLayoutCount; ++index) {
    const kq::wire::LayoutInfo &layout = kq::wire::kLayouts[index];
    // Holds the previous seed's encoding so that a sample identical to the one just before it is
    // skipped. Only the neighbouring seed is compared, so a repeat further back is still written.
    std::vector<uint8_t> previous;
    for (uint32_t seed = 0; seed < kSamplesPerLayout; ++seed) {
      // Seeds 0 to 5 give low bits 0, 1, 2, 3, 0, 1, so seeds 4 and 5 reuse the session choices of
      // seeds 0 and 1.
      const uint8_t sessionByte = static_cast<uint8_t>(kVersion20 | (seed & 3));
      const kq::fuzz::SessionChoice choice = kq::fuzz::ChooseSession(sessionByte);
      // Never named again: it acts only by being alive while the record is sampled and encoded in
      // the lines below.
      kq::test::FakeWireSession session(choice.clientCharSet, choice.serverCharSet,
                                        choice.serverVersion);
      kq::fuzz::Record record(layout.size);
      layout.sample(record.get(), seed);
      std::vector<uint8_t> bytes;
      const bool encoded = kq::test::Encode(layout.filter, record.get(), bytes);
      // Releases what the sample allocated before the encode result is checked, so a failed encode
      // doesn't leak.
      kq::xdr::FreeDecoded(layout.filter, record.get());
      if (!encoded || bytes == previous) continue;
      previous = bytes;
      const std::vector<uint8_t> input = kq::fuzz::LayoutInput(index, sessionByte, bytes);
      const std::string name = std::string(layout.name) + "-" + std::to_string(seed);
      // The reply input is the layout input with a single zero byte in front.
      std::vector<uint8_t> reply{0};
      reply.insert(reply.end(), input.begin(), input.end());
      // The same bytes arriving on a record-marked stream.
      std::vector<uint8_t> streamed = input;
      // Sets the high bit of the third byte of the input, so the input must be at least three
      // bytes long.
      streamed[2] |= 0x80;
      if (!Write(layouts / name, input) || !Write(layouts / (name + "-stream"), streamed) ||
          !Write(replies / name, reply))
        return 1;
      // Counts seeds, not files: each seed here writes three files.
      ++written;
    }
  }

  // Each entry's first byte selects the kind of text and the rest is the text itself. The literals
  // are split because a \x escape takes every hex digit after it, so "\x02a..." would fold the 'a'
  // into the escape.
  const char *const kTexts[] = {
      "\x00"
      "9.1.02 Patch 003",
      "\x00"
      "20.02.00 patch 1",
      "\x00"
      "7.6.04",
      "\x00"
      "8.1",
      "\x01"
      "390680;390694;",
      "\x01"
      "390680",
      "\x01"
      ";;-1;4294967296;",
      "\x02"
      "aGVsbG8gd29ybGQ=",
      "\x02"
      "YQ==\nYWI=",
      "\x02"
      "TWFu",
  };
  int number = 0;
  for (const char *text : kTexts) {
    std::vector<uint8_t> bytes{static_cast<uint8_t>(text[0])};
    // Read from text + 1, because for the entries whose first byte is zero a string built from
    // text itself would be empty.
    const std::string rest(text + 1);
    bytes.insert(bytes.end(), rest.begin(), rest.end());
    // number ends equal to the count of texts and is printed at the end as the text seed count.
    if (!Write(texts / ("text-" + std::to_string(number++)), bytes)) return 1;
  }
  // A modulus of the size servers use, as a key pair of the built-in
  // provider gives it.
  kq::crypto::PPKeyRecord publicKey{}, privateKey{};
  // Returns 1 on any nonzero result. Only the public key's bytes are written; the modulus is
  // copied out before the pair is destroyed, because the copy reads from publicKey.
  if (kq::crypto::GenPPKeyPair(nullptr, kq::crypto::kPublicKeyRsa512, &publicKey, &privateKey) != 0)
    return 1;
  const std::vector<uint8_t> modulus(publicKey.keyBytes, publicKey.keyBytes + publicKey.keyLength);
  kq::crypto::DestroyPPKeyPair(&publicKey, &privateKey);
  if (!Write(keys / "modulus", modulus)) return 1;

  // The control record of protocol 11, then that of protocols 7 to 10.
  size_t conversionSeeds = 0;
  size_t controlSeeds = 0;
  // what 0 samples the protocol 11 record under a version 11 session; what 1 samples the older
  // record under version 10.
  for (uint8_t what = 0; what < 2; ++what) {
    const char *name = what == 0 ? "RPCControlStructV11" : "RPCControlStructV7";
    const kq::wire::LayoutInfo *layout = kq::wire::FindLayout(name);
    if (layout == nullptr) return 1;
    for (uint32_t seed = 0; seed < kSamplesPerLayout; ++seed) {
      // The last seeds arrive on a record-marked stream.
      const uint8_t sessionByte = static_cast<uint8_t>((seed & 3) | (seed >= 4 ? 0x80 : 0));
      // Encoded in the character sets the target decodes them in: the text
      // members convert only under a session.
      const kq::fuzz::SessionChoice session = kq::fuzz::ChooseSession(sessionByte);
      kq::test::FakeWireSession wire(session.clientCharSet, session.serverCharSet,
                                     what == 0 ? 11 : 10);
      kq::fuzz::Record record(layout->size);
      layout->sample(record.get(), seed);
      std::vector<uint8_t> bytes;
      const bool encoded = kq::test::Encode(layout->filter, record.get(), bytes);
      kq::xdr::FreeDecoded(layout->filter, record.get());
      // Unlike the layout loop, repeated encodings are not skipped here.
      if (!encoded) continue;
      const std::string file = std::string(name) + "-" + std::to_string(seed);
      if (!Write(conversions / file, kq::fuzz::CompatReplyInputOf(what, sessionByte, bytes)))
        return 1;
      ++conversionSeeds;
      // Control seeds are counted both on their own and among the conversion seeds.
      ++controlSeeds;
    }
  }

  // Each reply the step tables convert, in its older layout.
  const std::vector<const kq::compat::StepRow *> &rows = kq::fuzz::ConvertedReplyRows();
  for (size_t row = 0; row < rows.size(); ++row) {
    const kq::StubInfo *stub =
        kq::FindStubByProcedure(rows[row]->procedure, rows[row]->stubVersion);
    // The layout is the one named by the stub's result record, so each seed is a result in the
    // older stub version's form.
    const kq::wire::LayoutInfo *layout = kq::wire::FindLayout(stub->resultRecord);
    if (layout == nullptr) return 1;
    for (uint32_t seed = 0; seed < kSamplesPerLayout; ++seed) {
      const uint8_t sessionByte = static_cast<uint8_t>((seed & 3) | (seed >= 4 ? 0x80 : 0));
      const kq::fuzz::SessionChoice session = kq::fuzz::ChooseSession(sessionByte);
      // Sets the session for the duration of this iteration at the row's stub version rather than
      // the current one.
      kq::fuzz::CurrentSessionScope scope(session.clientCharSet, session.serverCharSet,
                                          rows[row]->stubVersion);
      kq::fuzz::Record record(layout->size);
      layout->sample(record.get(), seed);
      std::vector<uint8_t> bytes;
      const bool encoded = kq::test::Encode(layout->filter, record.get(), bytes);
      kq::xdr::FreeDecoded(layout->filter, record.get());
      if (!encoded) continue;
      const std::string file = std::string(stub->name) + "-" + std::to_string(seed);
      // The row index goes into the input so the target can tell which step row to apply.
      if (!Write(steps / file, kq::fuzz::StepReplyInputOf(row, sessionByte, bytes))) return 1;
      ++conversionSeeds;
    }
  }

  const std::filesystem::path entryLists = root / "entry_list";
  std::filesystem::create_directories(entryLists);
  int entryListSeeds = 0;
  for (const std::vector<uint8_t> &seed : kq::fuzz::EntryListSeeds()) {
    if (!Write(entryLists / ("entry-list-" + std::to_string(entryListSeeds++)), seed)) return 1;
  }

  const std::filesystem::path downloads = root / "download";
  std::filesystem::create_directories(downloads);
  int downloadSeeds = 0;
  for (const std::vector<uint8_t> &seed : kq::fuzz::DownloadSeeds()) {
    if (!Write(downloads / ("download-" + std::to_string(downloadSeeds++)), seed)) return 1;
  }

  int codecSeeds = 0;
  for (const kq::fuzz::CodecTarget target : kq::fuzz::kCodecTargets) {
    const std::filesystem::path folder = root / kq::fuzz::CodecTargetName(target);
    std::filesystem::create_directories(folder);
    // Numbering restarts for each target's folder, while codecSeeds counts across all of them.
    int index = 0;
    for (const std::vector<uint8_t> &seed : kq::fuzz::CodecSeeds(target)) {
      if (!Write(folder / ("seed-" + std::to_string(index++)), seed)) return 1;
      ++codecSeeds;
    }
  }

  const std::filesystem::path qualifiers = root / "qualifier_language";
  std::filesystem::create_directories(qualifiers);
  int qualifierSeeds = 0;
  for (const std::string &seed : kq::fuzz::QualifierLanguageSeeds()) {
    const std::vector<uint8_t> bytes(seed.begin(), seed.end());
    if (!Write(qualifiers / ("seed-" + std::to_string(qualifierSeeds++)), bytes)) return 1;
  }

  // Keyword expansion and the qualifier language over a described form.
  const std::pair<const char *, std::vector<std::string>> textSeeds[] = {
      {"keyword_expansion", kq::fuzz::KeywordExpansionSeeds()},
      {"qualifier_fields", kq::fuzz::QualifierFieldsSeeds()},
  };
  // Each pair names a folder under root and gives the text seeds written into it.
  for (const auto &[name, seeds] : textSeeds) {
    const std::filesystem::path folder = root / name;
    std::filesystem::create_directories(folder);
    int index = 0;
    for (const std::string &seed : seeds) {
      const std::vector<uint8_t> bytes(seed.begin(), seed.end());
      if (!Write(folder / ("seed-" + std::to_string(index++)), bytes)) return 1;
    }
  }

  // Each layout's first sample as the results of a reply on a record-marked
  // stream, with the call's xid, in one fragment and in two.
  const std::filesystem::path replyRecords = root / "reply_records";
  std::filesystem::create_directories(replyRecords);
  // Appends a 32-bit word most significant byte first, so 0x80000018 becomes 80 00 00 18.
  const auto putWord = [](std::vector<uint8_t> &bytes, uint32_t word) {
    for (int shift = 24; shift >= 0; shift -= 8)
      bytes.push_back(static_cast<uint8_t>(word >> shift));
  };
  size_t replySeeds = 0;
  for (size_t index = 0; index < kq::wire::kLayoutCount; ++index) {
    const kq::wire::LayoutInfo &layout = kq::wire::kLayouts[index];
    // Every reply seed uses UTF-8 on both sides, version 20 and sample seed 0, so there is at most
    // one encoding per layout.
    kq::test::FakeWireSession session(kq::platform::kCharSetUtf8, kq::platform::kCharSetUtf8, 20);
    kq::fuzz::Record record(layout.size);
    layout.sample(record.get(), 0);
    std::vector<uint8_t> bytes;
    const bool encoded = kq::test::Encode(layout.filter, record.get(), bytes);
    kq::xdr::FreeDecoded(layout.filter, record.get());
    // Encodings longer than half of kMaxStreamBytes are skipped.
    if (!encoded || bytes.size() > kq::fuzz::kMaxStreamBytes / 2) continue;
    for (bool split : {false, true}) {
      // Prefix bytes: the xid flag, with 2 ORed in for the split form, then the low 16 bits of the
      // layout index, high byte first, then the version byte used by the layout seeds.
      std::vector<uint8_t> input{static_cast<uint8_t>(kq::fuzz::kReplyPutXid | (split ? 2 : 0)),
                                 static_cast<uint8_t>(index >> 8), static_cast<uint8_t>(index),
                                 kVersion20};
      // Six 4-byte words: a zero xid, REPLY, MSG_ACCEPTED, a zero verifier flavour and length, and
      // SUCCESS.
      const uint32_t header = 24;
      // Unsplit, one fragment marked last carries header and result; for a 100-byte result the
      // mark is 0x80000000 | 124. Split, the first fragment holds only the 24 header bytes and
      // lacks the last-fragment bit.
      const uint32_t firstPart = split ? header : header + static_cast<uint32_t>(bytes.size());
      putWord(input, (split ? 0 : 0x80000000u) | firstPart);
      for (uint32_t word : {0u, uint32_t{REPLY}, uint32_t{MSG_ACCEPTED}, 0u, 0u, uint32_t{SUCCESS}})
        putWord(input, word);
      // The second fragment carries only the result bytes and is marked last.
      if (split) putWord(input, 0x80000000u | static_cast<uint32_t>(bytes.size()));
      input.insert(input.end(), bytes.begin(), bytes.end());
      const std::string name = std::string(layout.name) + (split ? "-split" : "");
      if (!Write(replyRecords / name, input)) return 1;
      ++replySeeds;
    }
  }

  // Attachments: content compressed by the target itself, a stream
  // compressed here, and raw bytes; announced sizes right and wrong.
  const std::filesystem::path attachments = root / "attachment_inflation";
  std::filesystem::create_directories(attachments);
  const std::string content = "attachment content, attachment content, attachment content";
  char *compressed = nullptr;
  size_t compressedLength = 0;
  // The library allocates the output buffer; it is copied into stream and then released with
  // std::free.
  if (kq::platform::CompressBuffer(content.data(), content.size(), &compressed,
                                   &compressedLength) != kq::platform::CompressionResult::Ok)
    return 1;
  const std::string stream(compressed, compressedLength);
  std::free(compressed);
  const struct {
    const char *name;
    uint8_t flags;
    uint32_t announced;
    uint32_t compressedSize;
    std::string bytes;
  } attachmentSeeds[] = {
      {"compressed-here", 6, static_cast<uint32_t>(content.size()), 0, content},
      {"stream", 6, static_cast<uint32_t>(content.size()), static_cast<uint32_t>(stream.size()),
       stream},
      {"stream-unannounced", 2, 0, static_cast<uint32_t>(stream.size()), stream},
      {"stream-announced-short", 6, 10, static_cast<uint32_t>(stream.size()), stream},
      {"raw", 6, 4, 4, "abcd"},
  };
  for (const auto &seed : attachmentSeeds) {
    // The comparison adds 1 to the flags only for the seed with no compressed size, so
    // "compressed-here" sends 7 while the others keep 6 or 2.
    std::vector<uint8_t> input{static_cast<uint8_t>(seed.flags | (seed.compressedSize == 0))};
    putWord(input, seed.announced);
    putWord(input, seed.compressedSize);
    input.insert(input.end(), seed.bytes.begin(), seed.bytes.end());
    if (!Write(attachments / seed.name, input)) return 1;
  }

  // Port mapper answers: universal addresses of both families.
  const std::filesystem::path answers = root / "port_mapper_answer";
  std::filesystem::create_directories(answers);
  // Flag 0 or 1 picks the family. The last two dotted numbers are the port's high and low bytes:
  // 3.232 is 3 * 256 + 232 = 1000, and 0.111 is 111. The last seed is an empty address of length
  // zero.
  const std::pair<uint8_t, std::string> answerSeeds[] = {
      {0, "127.0.0.1.3.232"}, {1, "::1.3.232"}, {1, "fe80::1:2:3.0.111"}, {0, ""}};
  int answerIndex = 0;
  for (const auto &[flags, address] : answerSeeds) {
    std::vector<uint8_t> input{flags};
    putWord(input, static_cast<uint32_t>(address.size()));
    input.insert(input.end(), address.begin(), address.end());
    while ((input.size() - 1) % 4 != 0) input.push_back(0);
    if (!Write(answers / ("answer-" + std::to_string(answerIndex++)), input)) return 1;
  }

  // Configuration files: a name and a value to write, then the file.
  const std::filesystem::path configs = root / "config_file";
  std::filesystem::create_directories(configs);
  // Each seed: name, NUL, value, NUL, the file (escapes as the store writes them).
  const auto configSeed = [](const std::string &name, const std::string &value,
                             const std::string &file) {
    // NUL separators split the seed into name, value and file, so neither name nor value may
    // contain a NUL.
    std::string seed = name;
    seed.push_back('\0');
    seed += value;
    seed.push_back('\0');
    return seed + file;
  };
  // The seeds cover escaped separators in a value, CRLF line ends, a value holding a newline, a
  // repeated key, a line with an empty name and a line with no '='.
  const std::string configSeeds[] = {
      configSeed("ServerList", "three", "# servers\nServerList=one\\0two\\0\\0\n"),
      configSeed("ReplyLimit", "1048576", "ReplyLimit=1\r\nInflateLimit=2\n"),
      configSeed("apiSourceID", "new\nline", "apiSourceID=old\napiSourceID=older\n=x\nbare\n"),
  };
  int configIndex = 0;
  for (const std::string &seed : configSeeds) {
    const std::vector<uint8_t> bytes(seed.begin(), seed.end());
    if (!Write(configs / ("config-" + std::to_string(configIndex++)), bytes)) return 1;
  }

  // Only these counts are printed; the qualifier, keyword, attachment, port mapper and
  // configuration seeds are written but not counted here.
  std::printf("%zu control-record seeds, %zu reply-record seeds\n", controlSeeds, replySeeds);
  std::printf(
      "%zu layout seeds, %d text seeds, %zu conversion seeds, %d entry-list seeds, %d download "
      "seeds, %d codec seeds\n",
      written, number, conversionSeeds, entryListSeeds, downloadSeeds, codecSeeds);
  return 0;
}
