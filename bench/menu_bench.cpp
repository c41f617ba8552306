// Menus built from result rows (an SQL menu's expansion): rows of two label
// columns and a value, by row count. Equal rows are found through a set per
// menu, so the time should grow with the rows, not with their square.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "api/menus/menu_from_rows.h"
#include "kq/release.h"

namespace {

struct Rows {
  std::vector<std::string> texts;
  std::vector<KQValueStruct> values;
  std::vector<KQValueList> rows;

  explicit Rows(int count) {
    texts.reserve(static_cast<std::size_t>(count) * 3);
    for (int i = 0; i < count; ++i) {
      texts.push_back("group " + std::to_string(i / 100));
      texts.push_back("item " + std::to_string(i % 100));
      texts.push_back("value " + std::to_string(i));
    }
    values.resize(texts.size());
    for (std::size_t i = 0; i < texts.size(); ++i) {
      values[i].dataType = KQ_DATA_TYPE_CHAR;
      values[i].u.charVal = texts[i].data();
    }
    for (int i = 0; i < count; ++i)
      rows.push_back(KQValueList{3, &values[3 * static_cast<std::size_t>(i)]});
  }
};

void BM_MenuFromRows(benchmark::State &state) {
  Rows rows(static_cast<int>(state.range(0)));
  KQValueListList list{static_cast<uint32_t>(rows.rows.size()), rows.rows.data()};
  const int32_t labels[kq::api::kMenuLabelColumns] = {1, 2};
  for (auto _ : state) {
    KQCharMenuStruct menu;
    uint32_t count = 0;
    kq::api::BuildMenuFromRows(list, labels, 3, 0, &menu, &count);
    benchmark::DoNotOptimize(count);
    FreeKQCharMenuStruct(&menu, 0);
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_MenuFromRows)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
