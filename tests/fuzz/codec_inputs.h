// How a fuzz input of the local codecs is read, shared by the fuzz targets
// (codec_fuzzer.cpp, one executable per target), the seed writer and the
// regression tests that replay what the fuzzers found.
//
// The first byte is the input's choice; the rest is the text (made a C
// string, as the codecs read texts). For the server text decoders the low
// two bits of the choice pick the character sets: no codec set (plain
// bytes), the codec set equal to the UTF-8 client set, or a UTF-8 client
// with an ISO-8859-1 or a Shift_JIS codec set. For the date text the choice
// picks the parser.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "codecs/alert_message.h"
#include "codecs/assign_text.h"
#include "codecs/currency_ratio.h"
#include "codecs/currency_text.h"
#include "codecs/date_format.h"
#include "codecs/date_locale.h"
#include "codecs/date_parse.h"
#include "codecs/qualifier_text.h"
#include "codecs/record_text.h"
#include "codecs/server_text.h"
#include "codecs/value_text.h"
#include "kq/release.h"
#include "platform/charset.h"
#include "platform/reply_budget.h"

namespace kq::fuzz {

enum class CodecTarget {
  kValueText,
  kAlertMessage,
  kCurrencyText,
  kDateText,
  kQualifierText,
  kAssignText,
  kStatusHistory,
  kDiary,
};

inline constexpr CodecTarget kCodecTargets[] = {
    CodecTarget::kValueText,     CodecTarget::kAlertMessage,  CodecTarget::kCurrencyText,
    CodecTarget::kDateText,      CodecTarget::kQualifierText, CodecTarget::kAssignText,
    CodecTarget::kStatusHistory, CodecTarget::kDiary,
};

inline const char *CodecTargetName(CodecTarget target) {
  switch (target) {
    case CodecTarget::kValueText:
      return "value_text";
    case CodecTarget::kAlertMessage:
      return "alert_message";
    case CodecTarget::kCurrencyText:
      return "currency_text";
    case CodecTarget::kDateText:
      return "date_text";
    case CodecTarget::kQualifierText:
      return "qualifier_text";
    case CodecTarget::kAssignText:
      return "assign_text";
    case CodecTarget::kStatusHistory:
      return "status_history";
    case CodecTarget::kDiary:
      return "diary";
  }
  return "";
}

inline codecs::CodecContext ChooseCodecContext(uint8_t choice, char *detail) {
  static const int kCodecSets[4] = {kNoCodecCharSet, platform::kCharSetUtf8,
                                    platform::CharSetCode("ISO-8859-1"),
                                    platform::CharSetCode("SHIFT_JIS")};
  return codecs::CodecContext{kCodecSets[choice & 3], platform::kCharSetUtf8, detail};
}

// Every value of the text, one after the other, until the end or a fault.
// A value that decodes is written again, and what it is written as must
// read back and write the same text: the form is stable after one trip.
inline int DecodeValues(const codecs::CodecContext &context, const char *text) {
  codecs::TextCursor cursor(text);
  while (!cursor.AtEnd()) {
    KQValueStruct value{};
    const int result = codecs::DecodeValue(context, cursor, &value);
    if (result != 0) return result;
    // An attachment's text lacks the locator its reader wants: no trip.
    if (value.dataType != KQ_DATA_TYPE_ATTACH) {
      std::vector<char> first(8 * std::strlen(text) + 64);
      std::vector<char> second(first.size());
      int32_t firstEnd = 0, secondEnd = 0;
      codecs::TextWriter writer(first.data(), &firstEnd, static_cast<int32_t>(first.size() - 1));
      if (codecs::EncodeValue(context, value, writer) == 0) {
        codecs::TextCursor again(first.data());
        KQValueStruct reread{};
        if (codecs::DecodeValue(context, again, &reread) != 0 || !again.AtEnd()) std::abort();
        codecs::TextWriter rewriter(second.data(), &secondEnd,
                                    static_cast<int32_t>(second.size() - 1));
        if (codecs::EncodeValue(context, reread, rewriter) != 0 ||
            std::strcmp(first.data(), second.data()) != 0)
          std::abort();
        FreeKQValueStruct(&reread, 0);
      }
    }
    FreeKQValueStruct(&value, 0);
  }
  return 0;
}

// A qualifier or an assignment of the text; one that reads is written, and
// its text must read back and write the same text again. An attachment
// value is written without the locator its reader wants, so a text that may
// hold one ("11\\" after a backslash) need not read back; nor need a text
// that is not valid in the client's set, when lengths are counted in a set.
template <class Node, class Decode, class Encode, class Release>
int DecodeTree(const codecs::CodecContext &context, const char *text, Decode decode, Encode encode,
               Release release) {
  codecs::TextCursor cursor(text);
  Node node{};
  int result = decode(context, cursor, &node);
  const bool countsCharacters = context.codecSet != kNoCodecCharSet;
  if (result == 0 && (!countsCharacters || platform::IsValidText(text, context.clientSet))) {
    char *first = nullptr;
    const bool written = encode(context, &node, &first) == 0 && first != nullptr;
    if (written && std::strstr(first, "\\11\\") == nullptr && std::strncmp(first, "11\\", 3) != 0) {
      codecs::TextCursor again(first);
      Node reread{};
      char *second = nullptr;
      if (decode(context, again, &reread) != 0 || !again.AtEnd() ||
          encode(context, &reread, &second) != 0 || second == nullptr ||
          std::strcmp(first, second) != 0)
        std::abort();
      std::free(second);
      release(&reread, 0);
    }
    std::free(first);
  }
  release(&node, 0);
  return result;
}

inline int DecodeRecords(CodecTarget target, const char *text) {
  if (target == CodecTarget::kStatusHistory) {
    KQStatusHistoryList list{};
    const int result = codecs::DecodeStatusHistoryText(text, &list);
    FreeKQStatusHistoryList(&list, 0);
    return result;
  }
  KQDiaryList list{};
  const int result = codecs::DecodeDiaryText(text, &list);
  FreeKQDiaryList(&list, 0);
  return result;
}

inline int DecodeAlert(const char *message, size_t length) {
  // As the exported call decodes it: within the budget of its bytes.
  const rpc::TextDecodeBudget budget(length);
  codecs::AlertText body;
  int result = codecs::UnwrapAlertMessage(message, length, &body);
  if (result != 0) return result;
  int numbers[codecs::kAlertNumbers] = {};
  int *const numberOutputs[codecs::kAlertNumbers] = {&numbers[0], &numbers[1], &numbers[2]};
  char *texts[codecs::kAlertTexts] = {};
  char **const textOutputs[codecs::kAlertTexts] = {&texts[0], &texts[1], &texts[2],
                                                   &texts[3], &texts[4], &texts[5]};
  result = codecs::ReadAlertFields(body.text, body.length, numberOutputs, textOutputs);
  for (char *text : texts) std::free(text);
  return result;
}

inline int DecodeCurrencyOrRatio(uint8_t choice, const char *text) {
  if ((choice & 1) == 0) {
    KQCurrencyStruct currency{};
    const int result = codecs::DecodeCurrencyValue(text, &currency);
    KQValueStruct holder{KQ_DATA_TYPE_CURRENCY, {}};
    holder.u.currencyVal = static_cast<KQCurrencyStruct *>(std::malloc(sizeof currency));
    if (holder.u.currencyVal != nullptr) *holder.u.currencyVal = currency;
    FreeKQValueStruct(&holder, 0);
    return result;
  }
  // The key is the text's first six bytes (or as many as there are).
  char key[6] = {};
  std::memcpy(key, text, strnlen(text, sizeof key));
  size_t length = 0;
  codecs::FindRatio(text, key, &length);
  return 0;
}

inline int ParseDateText(uint8_t choice, const std::string &text) {
  if (codecs::InitDateTimeLocale() != 0) return 1;
  const codecs::DateTimeLocale &block = *codecs::ProcessDateTimeLocale();
  std::time_t seconds = 0;
  bool interval = false;
  int clock = 0;
  unsigned int day = 0;
  char output[64];
  std::tm time{};
  const std::string picture = text.c_str();  // up to the first NUL
  const std::string second =
      picture.size() < text.size() ? text.substr(picture.size() + 1) : std::string();
  switch (choice % 6) {
    case 0:
      return codecs::ParseDateTime(block, text.c_str(), false, &seconds, &interval) ? 0 : 1;
    case 1:
      return codecs::ParseDateTime(block, text.c_str(), true, &seconds, &interval) ? 0 : 1;
    case 2:
      return codecs::ParseTimeOfDay(block, text.c_str(), &clock) ? 0 : 1;
    case 3:
      return codecs::ParseJulianDate(block, 2055, text.c_str(), &day);
    case 4:
      // A picture, and a day number of the range from its first bytes.
      for (char c : text) day = day * 31 + static_cast<unsigned char>(c);
      codecs::FormatJulianDay(block, day % 5373121, picture.c_str(), output,
                              output + sizeof output);
      codecs::ConvertWindowsDatePicture(block, output, sizeof output, picture.c_str());
      return 0;
    default:
      // A text, a NUL, then a picture to match it against.
      return codecs::MatchDateTimePicture(block, picture.c_str(), second.c_str(), &time) != nullptr
                 ? 0
                 : 1;
  }
}

// Runs one input of a target. Returns the decoder's result: 0 when the
// input was read.
inline int CodecInput(CodecTarget target, const uint8_t *data, size_t size) {
  if (size < 1) return 0;
  const uint8_t choice = data[0];
  const std::string text(reinterpret_cast<const char *>(data + 1), size - 1);
  char detail[kCodecDetailSize] = {};
  switch (target) {
    case CodecTarget::kValueText:
      return DecodeValues(ChooseCodecContext(choice, detail), text.c_str());
    case CodecTarget::kAlertMessage:
      return DecodeAlert(text.data(), text.size());
    case CodecTarget::kCurrencyText:
      return DecodeCurrencyOrRatio(choice, text.c_str());
    case CodecTarget::kDateText:
      return ParseDateText(choice, text);
    case CodecTarget::kQualifierText:
      return DecodeTree<KQQualifierStruct>(ChooseCodecContext(choice, detail), text.c_str(),
                                           codecs::DecodeQualifier, codecs::EncodeQualifierText,
                                           FreeKQQualifierStruct);
    case CodecTarget::kAssignText:
      return DecodeTree<KQAssignStruct>(ChooseCodecContext(choice, detail), text.c_str(),
                                        codecs::DecodeAssign, codecs::EncodeAssignText,
                                        FreeKQAssignStruct);
    case CodecTarget::kStatusHistory:
    case CodecTarget::kDiary:
      return DecodeRecords(target, text.c_str());
  }
  return 0;
}

inline std::vector<uint8_t> CodecInputOf(uint8_t choice, const std::string &text) {
  std::vector<uint8_t> input{choice};
  input.insert(input.end(), text.begin(), text.end());
  return input;
}

// Seeds: valid texts of each target (every seed reads).
inline std::vector<std::vector<uint8_t>> CodecSeeds(CodecTarget target) {
  std::vector<std::string> texts;
  std::vector<std::vector<uint8_t>> seeds;
  switch (target) {
    case CodecTarget::kValueText:
      texts = {"2\\-42\\3\\1.5\\4\\3\\a\\b\\",
               "9\\1\\2\\0aff\\41\\2\\1\\2\\3\\4\\41\\0\\\\",
               "12\\41\\5\\12.50\\3\\USD\\1700000000\\1\\5\\12.50\\3\\EUR\\\\",
               "12\\18\\5\\12.50\\3\\USD\\5\\0\\\\",
               "11\\100\\2\\name\\2\\0aff\\",
               "7\\4294967295\\13\\2451545\\40\\4000000000\\"};
      // A length counted in ISO-8859-1.
      seeds.push_back(CodecInputOf(2, "4\\7\\déjà vu\\"));
      break;
    case CodecTarget::kAlertMessage:
      texts = {"53\\1\\1700000000\\3\\7\\5\\alert\\3\\src\\4\\srv1\\4\\Form\\2\\id\\",
               "49\\2\\5\\0\\-1\\0\\\\3\\tag\\4\\srv2\\2\\F2\\2\\id\\8\\10.0.0.1\\"};
      break;
    case CodecTarget::kCurrencyText:
      return {CodecInputOf(0, "5\\12.50\\3\\USD\\1700000000\\1\\5\\12.50\\3\\EUR\\"),
              CodecInputOf(1, "EURUSD1.08/USDEUR0.92"), CodecInputOf(1, "USDEUR")};
    case CodecTarget::kQualifierText:
      texts = {"4\\1\\1\\7\\2\\4\\3\\abc\\", "1\\3\\5\\9\\4\\6\\6\\7\\4\\EUR\\5\\2\\2\\1\\13\\0\\",
               "4\\8\\3\\6\\1\\8\\53\\4\\Form\\6\\server\\9\\2\\4\\1\\4\\3\\1\\52\\3\\",
               "2\\4\\7\\5\\2\\40\\7\\41\\0\\\\99\\1\\0\\"};
      break;
    case CodecTarget::kAssignText:
      texts = {"101\\2\\42\\",
               "2\\42",
               "104\\1\\101\\3\\1.5\\102\\0\\\\1\\F\\4\\3 1\\0\\1\\7\\",
               "105\\7\\2\\103\\2\\ls\\106\\1\\s\\1\\t\\3\\0\\\\1\\c\\0\\\\",
               "107\\1\\s\\3\\sql\\0\\1\\7\\",
               "108\\3\\svc\\1\\101\\9\\1\\2\\0aff\\\\2\\",
               "101\\11\\100\\60\\file.txt\\"};
      break;
    case CodecTarget::kStatusHistory:
      return {CodecInputOf(0,
                           "\x03"
                           "1700000000\x04"
                           "Demo\x03\x03")};
    case CodecTarget::kDiary:
      return {CodecInputOf(0,
                           "1000\x04"
                           "Demo\x04"
                           "text\x03"
                           "5\x04\x04\x03")};
    case CodecTarget::kDateText:
      return {CodecInputOf(0, "03/12/2024 10:30:00"),
              CodecInputOf(1, "10:30 PM"),
              CodecInputOf(2, "7:08:09"),
              CodecInputOf(3, "Mar 15 1044 BC"),
              CodecInputOf(3, "Tuesday, March 12, 2024"),
              CodecInputOf(4, "%A %d %B %Y %j %D"),
              CodecInputOf(5, std::string("12 Mar 2024 13:00 PM\0%d %b %Y %H:%M%p", 37))};
  }
  for (const std::string &text : texts)
    for (uint8_t sets = 0; sets < 4; ++sets) seeds.push_back(CodecInputOf(sets, text));
  return seeds;
}

}  // namespace kq::fuzz
