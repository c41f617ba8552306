// Parsing user-syntax qualifiers of growing length: the time per text must
// grow linearly with its length (a text ten times longer takes at most
// twelve times as long). Each unit of the text is a parenthesised AND of an
// arithmetic relation and an enumerated item, joined to the next by OR with
// a currency part.
//
// `kq_qualifier_language_bench --figures UNITS CALLS` parses the text of
// UNITS units CALLS times and exits: callgrind collecting in ParseOnce alone
// gives the instructions of one parse.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "codecs/qualifier_fixture.h"
#include "codecs/qualifier_language.h"
#include "kq/release.h"

namespace {

std::string QualifierText(int64_t units) {
  std::string text;
  for (int64_t unit = 0; unit < units; ++unit) {
    if (unit > 0) text += " OR ";
    text += "(a = " + std::to_string(unit) +
            " + b * 2 AND Status = \"In Progress\") OR Cost.USD > 10.5";
  }
  return text;
}

[[gnu::noinline]] int ParseOnce(const kq::test::QualifierForm &form, const std::string &text,
                                KQQualifierStruct *tree) {
  int position = 0;
  int keywordCell = 0;
  return kq::codecs::ParseQualifierText(nullptr, form.context(), text.c_str(), tree, &position,
                                        &keywordCell);
}

int Figures(int64_t units, int calls) {
  static const kq::test::QualifierForm form;
  const std::string text = QualifierText(units);
  for (int i = 0; i < calls; ++i) {
    KQQualifierStruct tree{};
    if (ParseOnce(form, text, &tree) != 0) return 1;
    FreeKQQualifierStruct(&tree, 0);
  }
  return 0;
}

void BM_ParseQualifierText(benchmark::State &state) {
  static const kq::test::QualifierForm form;
  const std::string text = QualifierText(state.range(0));
  for (auto _ : state) {
    KQQualifierStruct tree{};
    int position = 0;
    int keywordCell = 0;
    if (kq::codecs::ParseQualifierText(nullptr, form.context(), text.c_str(), &tree, &position,
                                       &keywordCell) != 0) {
      state.SkipWithError("the text did not parse");
      break;
    }
    // Releasing the tree is not parsing it.
    state.PauseTiming();
    FreeKQQualifierStruct(&tree, 0);
    state.ResumeTiming();
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(text.size()));
  state.SetComplexityN(static_cast<int64_t>(text.size()));
  state.counters["text_bytes"] = static_cast<double>(text.size());
}

BENCHMARK(BM_ParseQualifierText)->RangeMultiplier(10)->Range(10, 1000)->Complexity();

}  // namespace

int main(int argc, char **argv) {
  if (argc == 4 && std::strcmp(argv[1], "--figures") == 0)
    return Figures(std::atoi(argv[2]), std::atoi(argv[3]));
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  return 0;
}
