// Writes seed corpora for the fuzz targets into <directory>/decode_layout,
// <directory>/decrypt_reply, <directory>/server_text,
// <directory>/server_key and <directory>/compat_reply: the encodings of
// the registry's sample records (a few seeds each, so that different union
// arms appear; for decoding both in memory and on a record-marked stream),
// a handful of server texts, a server's public key, the older control
// records and the older replies that the version steps convert.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "codec_inputs.h"
#include "download_inputs.h"
#include "entry_list_inputs.h"
#include "keyword_expansion_inputs.h"
#include "qualifier_fields_inputs.h"
#include "qualifier_language_inputs.h"
#include "fuzz_inputs.h"

namespace {

constexpr uint32_t kSamplesPerLayout = 6;
constexpr uint8_t kVersion20 = (20 - 7) << 2;

bool Write(const std::filesystem::path &file, const std::vector<uint8_t> &bytes) {
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char *>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
  return static_cast<bool>(out);
}

}  // namespace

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
    std::vector<uint8_t> previous;
    for (uint32_t seed = 0; seed < kSamplesPerLayout; ++seed) {
      const uint8_t sessionByte = static_cast<uint8_t>(kVersion20 | (seed & 3));
      const kq::fuzz::SessionChoice choice = kq::fuzz::ChooseSession(sessionByte);
      kq::test::FakeWireSession session(choice.clientCharSet, choice.serverCharSet,
                                        choice.serverVersion);
      kq::fuzz::Record record(layout.size);
      layout.sample(record.get(), seed);
      std::vector<uint8_t> bytes;
      const bool encoded = kq::test::Encode(layout.filter, record.get(), bytes);
      kq::xdr::FreeDecoded(layout.filter, record.get());
      if (!encoded || bytes == previous) continue;
      previous = bytes;
      const std::vector<uint8_t> input = kq::fuzz::LayoutInput(index, sessionByte, bytes);
      const std::string name = std::string(layout.name) + "-" + std::to_string(seed);
      std::vector<uint8_t> reply{0};
      reply.insert(reply.end(), input.begin(), input.end());
      // The same bytes arriving on a record-marked stream.
      std::vector<uint8_t> streamed = input;
      streamed[2] |= 0x80;
      if (!Write(layouts / name, input) || !Write(layouts / (name + "-stream"), streamed) ||
          !Write(replies / name, reply))
        return 1;
      ++written;
    }
  }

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
    const std::string rest(text + 1);
    bytes.insert(bytes.end(), rest.begin(), rest.end());
    if (!Write(texts / ("text-" + std::to_string(number++)), bytes)) return 1;
  }
  // A modulus of the size servers use, as a key pair of the built-in
  // provider gives it.
  kq::crypto::PPKeyRecord publicKey{}, privateKey{};
  if (kq::crypto::GenPPKeyPair(nullptr, kq::crypto::kPublicKeyRsa512, &publicKey, &privateKey) != 0)
    return 1;
  const std::vector<uint8_t> modulus(publicKey.keyBytes, publicKey.keyBytes + publicKey.keyLength);
  kq::crypto::DestroyPPKeyPair(&publicKey, &privateKey);
  if (!Write(keys / "modulus", modulus)) return 1;

  // The control record of protocol 11, then that of protocols 7 to 10.
  size_t conversionSeeds = 0;
  for (uint8_t what = 0; what < 2; ++what) {
    const char *name = what == 0 ? "RPCControlStructV11" : "RPCControlStructV7";
    const kq::wire::LayoutInfo *layout = kq::wire::FindLayout(name);
    if (layout == nullptr) return 1;
    for (uint32_t seed = 0; seed < kSamplesPerLayout; ++seed) {
      // The last seeds arrive on a record-marked stream.
      const uint8_t sessionByte = static_cast<uint8_t>((seed & 3) | (seed >= 4 ? 0x80 : 0));
      kq::fuzz::Record record(layout->size);
      layout->sample(record.get(), seed);
      std::vector<uint8_t> bytes;
      const bool encoded = kq::test::Encode(layout->filter, record.get(), bytes);
      kq::xdr::FreeDecoded(layout->filter, record.get());
      if (!encoded) continue;
      const std::string file = std::string(name) + "-" + std::to_string(seed);
      if (!Write(conversions / file, kq::fuzz::CompatReplyInputOf(what, sessionByte, bytes)))
        return 1;
      ++conversionSeeds;
    }
  }

  // Each reply the step tables convert, in its older layout.
  const std::vector<const kq::compat::StepRow *> &rows = kq::fuzz::ConvertedReplyRows();
  for (size_t row = 0; row < rows.size(); ++row) {
    const kq::StubInfo *stub =
        kq::FindStubByProcedure(rows[row]->procedure, rows[row]->stubVersion);
    const kq::wire::LayoutInfo *layout = kq::wire::FindLayout(stub->resultRecord);
    if (layout == nullptr) return 1;
    for (uint32_t seed = 0; seed < kSamplesPerLayout; ++seed) {
      const uint8_t sessionByte = static_cast<uint8_t>((seed & 3) | (seed >= 4 ? 0x80 : 0));
      const kq::fuzz::SessionChoice session = kq::fuzz::ChooseSession(sessionByte);
      kq::fuzz::CurrentSessionScope scope(session.clientCharSet, session.serverCharSet,
                                          rows[row]->stubVersion);
      kq::fuzz::Record record(layout->size);
      layout->sample(record.get(), seed);
      std::vector<uint8_t> bytes;
      const bool encoded = kq::test::Encode(layout->filter, record.get(), bytes);
      kq::xdr::FreeDecoded(layout->filter, record.get());
      if (!encoded) continue;
      const std::string file = std::string(stub->name) + "-" + std::to_string(seed);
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
  for (const auto &[name, seeds] : textSeeds) {
    const std::filesystem::path folder = root / name;
    std::filesystem::create_directories(folder);
    int index = 0;
    for (const std::string &seed : seeds) {
      const std::vector<uint8_t> bytes(seed.begin(), seed.end());
      if (!Write(folder / ("seed-" + std::to_string(index++)), bytes)) return 1;
    }
  }

  std::printf(
      "%zu layout seeds, %d text seeds, %zu conversion seeds, %d entry-list seeds, %d download "
      "seeds, %d codec seeds\n",
      written, number, conversionSeeds, entryListSeeds, downloadSeeds, codecSeeds);
  return 0;
}
