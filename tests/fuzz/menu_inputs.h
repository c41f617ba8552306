// How the menu fuzz inputs are read, shared by the fuzz targets and the
// regression tests.
//
// Menu file: the bytes are a menu text (from a server or a file), read into
// a list menu, which is then released.
//
// Rows: the first six bytes are the five label columns and the value column
// (each byte modulo 8, so columns beyond a row occur), the seventh the
// maximum number of items; the rest is rows of texts, rows separated by
// '\n' and values by '\t'. The rows are made a menu, which is released.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "api/menus/menu_file.h"
#include "api/menus/menu_from_rows.h"
#include "kq/release.h"
#include "session/status/status_list.h"

namespace kq::fuzz {

inline int MenuFileInput(const uint8_t *data, std::size_t size) {
  KQCharMenuStruct menu{};
  OwnedStatusList status;
  api::ReadMenuText(std::string_view(reinterpret_cast<const char *>(data), size), "fuzz", &menu,
                    &status.list);
  const int result = status.list.numItems != 0 ? status.list.items[0].messageNum : 0;
  FreeKQCharMenuStruct(&menu, 0);
  return result;
}

inline int MenuRowsInput(const uint8_t *data, std::size_t size) {
  constexpr std::size_t kHeader = 7;
  if (size < kHeader) return 0;
  int32_t labels[api::kMenuLabelColumns];
  for (int i = 0; i < api::kMenuLabelColumns; ++i) labels[i] = data[i] % 8;
  const int32_t value = data[5] % 8;
  const uint32_t maximum = data[6];
  std::vector<std::vector<std::string>> texts(1);
  texts.back().emplace_back();
  for (std::size_t i = kHeader; i < size; ++i) {
    const char c = static_cast<char>(data[i]);
    if (c == '\n') {
      texts.emplace_back(1);
    } else if (c == '\t') {
      texts.back().emplace_back();
    } else {
      texts.back().back().push_back(c);
    }
  }
  std::vector<std::vector<KQValueStruct>> values;
  std::vector<KQValueList> rows;
  for (auto &row : texts) {
    std::vector<KQValueStruct> &line = values.emplace_back();
    for (std::string &text : row) {
      KQValueStruct item{};
      item.dataType = KQ_DATA_TYPE_CHAR;
      item.u.charVal = text.data();
      line.push_back(item);
    }
  }
  for (auto &line : values)
    rows.push_back(KQValueList{static_cast<uint32_t>(line.size()), line.data()});
  KQValueListList list{static_cast<uint32_t>(rows.size()), rows.data()};
  KQCharMenuStruct menu;
  uint32_t count = 0;
  const int result = api::BuildMenuFromRows(list, labels, value, maximum, &menu, &count);
  FreeKQCharMenuStruct(&menu, 0);
  return result;
}

}  // namespace kq::fuzz
