// Decoding qualifier texts of growing length: the time per text must grow
// linearly with its length (a text ten times longer takes at most twelve
// times as long). The texts are balanced trees of relations comparing a
// field with a text value; the codec set is none (plain bytes) or one the
// counted texts are converted into (ISO-8859-1 from UTF-8).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

#include "codecs/qualifier_text.h"
#include "codecs/server_text.h"
#include "kq/release.h"
#include "platform/charset.h"

namespace {

// A balanced tree of `relations` relations joined by AND and OR; the
// lengths count the "ü" of the values as one byte in ISO-8859-1.
void AppendTree(std::string &text, int64_t relations, bool latin, int64_t &next) {
  if (relations == 1) {
    const std::string value = "Zürich " + std::to_string(next++);
    text += "4\\1\\1\\" + std::to_string(536870913 + next % 1000) + "\\2\\4\\" +
            std::to_string(value.size() - (latin ? 1 : 0)) + "\\" + value + "\\";
    return;
  }
  text += next % 2 == 0 ? "1\\" : "2\\";
  AppendTree(text, relations / 2, latin, next);
  AppendTree(text, relations - relations / 2, latin, next);
}

std::string QualifierText(int64_t relations, bool latin) {
  std::string text;
  int64_t next = 0;
  AppendTree(text, relations, latin, next);
  return text;
}

void DecodeQualifierText(benchmark::State &state, int codecSet) {
  const std::string text = QualifierText(state.range(0), codecSet != kq::kNoCodecCharSet);
  const kq::codecs::CodecContext context{codecSet, kq::platform::kCharSetUtf8, nullptr};
  for (auto _ : state) {
    kq::codecs::TextCursor cursor(text.c_str());
    KQQualifierStruct qualifier{};
    if (kq::codecs::DecodeQualifier(context, cursor, &qualifier) != 0 || !cursor.AtEnd()) {
      state.SkipWithError("the text did not decode");
      break;
    }
    // Releasing the tree is not decoding it.
    state.PauseTiming();
    FreeKQQualifierStruct(&qualifier, 0);
    state.ResumeTiming();
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(text.size()));
  state.SetComplexityN(static_cast<int64_t>(text.size()));
  state.counters["text_bytes"] = static_cast<double>(text.size());
}

void BM_DecodeQualifierPlain(benchmark::State &state) {
  DecodeQualifierText(state, kq::kNoCodecCharSet);
}
void BM_DecodeQualifierConverted(benchmark::State &state) {
  DecodeQualifierText(state, kq::platform::CharSetCode("ISO-8859-1"));
}

BENCHMARK(BM_DecodeQualifierPlain)->RangeMultiplier(10)->Range(100, 100000)->Complexity();
BENCHMARK(BM_DecodeQualifierConverted)->RangeMultiplier(10)->Range(100, 100000)->Complexity();

}  // namespace

BENCHMARK_MAIN();
