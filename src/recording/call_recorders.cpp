/*
 * Turns a recorder row into a call's record in the command file. Each Line names a Form. kWriters,
 * built from the same line_forms.def as the Form enum, maps that form to how presence is tested
 * and to the function that writes the lines. WriteRecord renders every line (or the row's custom
 * recorder) into a string first, then writes the header, then appends the lines. So a declining
 * custom recorder leaves nothing behind, and a kNone header only starts the call's timing.
 */
#include "recording/call_recorders.h"

#include <string>

#include "recording/call_timing.h"
#include "recording/multi_schema_arguments.h"
#include "recording/print_scalars.h"
#include "recording/secrets.h"

namespace kq::recording {
namespace {

using Writer = void (*)(Cmd &out, const CallArguments &a, int n);

// How an optional line tells a given argument.
enum class Presence : uint8_t { kGiven, kNumberPointer, kText };

// ------------------------------------------------------------ line writers

template <class T, void (*Write)(Cmd &, const T *)>
void Pointed(Cmd &out, const CallArguments &a, int n) {
  // Pointer yields null for an absent argument or one of another type, and that null is handed to
  // Write as is.
  Write(out, a.Pointer<T>(n));
}

// For forms that occupy a line slot but write no line.
void WriteNothing(Cmd &, const CallArguments &, int) {}
void WriteEmpty(Cmd &out, const CallArguments &, int) {
  WriteEmptyLine(out);
}
void WriteFileName(Cmd &out, const CallArguments &, int) {
  // The argument is never read. A fixed placeholder line is written in place of the file name.
  WriteTextLine(out, "****** FILE NAME ******");
}
void WriteNumber(Cmd &out, const CallArguments &a, int n) {
  WriteUnsignedLine(out, a.Number(n));
}
void WriteSigned(Cmd &out, const CallArguments &a, int n) {
  // Number returns the raw 32 bits; casting back restores the sign, so an int of -5 prints as -5.
  WriteSignedLine(out, static_cast<int32_t>(a.Number(n)));
}
void WriteText(Cmd &out, const CallArguments &a, int n) {
  WriteTextLine(out, a.Text(n));
}
void WriteFreeText(Cmd &out, const CallArguments &a, int n) {
  WriteFreeTextLine(out, a.Text(n));
}
void WriteFlag(Cmd &out, const CallArguments &a, int n) {
  // Any nonzero value, for example 2, writes true.
  WriteBooleanLine(out, a.Number(n) != 0);
}
void WriteGiven(Cmd &out, const CallArguments &a, int n) {
  WriteBooleanLine(out, a.Given(n));
}
void WritePointedNumber(Cmd &out, const CallArguments &a, int n) {
  const uint32_t *number = a.NumberPointer(n);
  // An absent pointer writes 0, so the record keeps the same number of lines.
  WriteUnsignedLine(out, number != nullptr ? *number : 0);
}

// Request lists of numbers share the id list's shape.
void WriteIds(Cmd &out, const CallArguments &a, int n) {
  // The first list type whose tag matches wins. The last branch also covers no match, passing a
  // null list.
  if (const auto *numbers = a.Pointer<KQUnsignedIntList>(n))
    WriteInternalIdList(out, numbers);
  else if (const auto *times = a.Pointer<KQTimestampList>(n))
    WriteInternalIdList(out, times);
  else if (const auto *types = a.Pointer<KQContainerTypeList>(n))
    WriteInternalIdList(out, types);
  else
    WriteInternalIdList(out, a.Pointer<KQInternalIdList>(n));
}

// A qualifier operand; an empty line when absent.
void WriteOperand(Cmd &out, const CallArguments &a, int n) {
  if (const auto *operand = a.Pointer<KQFieldValueOrArithStruct>(n))
    WriteFieldValueOrArithStruct(out, operand);
  else
    WriteEmptyLine(out);
}

void WriteLocalizedRequests(Cmd &out, const KQLocalizedRequestList *list) {
  WriteUnsignedLine(out, CountOf(list));
  for (uint32_t i = 0; i < CountOf(list); ++i) WriteLocalizedRequestStruct(out, &list->items[i]);
}

// A list of optional items: its count, then per item "F" for an absent one,
// else "T" and the item's lines.
template <class List, class Write>
void WriteOptionalItems(Cmd &out, const List *list, Write write) {
  // The count line is always written. Each item then takes one boolean line, plus its own lines
  // when present.
  const uint32_t count = CountOf(list);
  WriteUnsignedLine(out, count);
  for (uint32_t i = 0; i < count; ++i) {
    const auto *item = list->items[i];
    WriteBooleanLine(out, item != nullptr);
    if (item != nullptr) write(*item);
  }
}

void WriteOptionalNames(Cmd &out, const KQNamePtrList *list) {
  WriteOptionalItems(out, list,
                     [&](const KQNameType &name) { WriteFixedTextLine(out, name, sizeof name); });
}
void WriteOptionalFreeTexts(Cmd &out, const KQTextStringList *list) {
  // Items are text pointers, so *item is the first char, and &text gives the pointer back.
  WriteOptionalItems(out, list, [&](const char &text) { WriteFreeTextLine(out, &text); });
}
void WriteOptionalNumbers(Cmd &out, const KQUnsignedIntPtrList *list) {
  WriteOptionalItems(out, list, [&](const uint32_t &number) { WriteUnsignedLine(out, number); });
}
void WriteOptionalValues(Cmd &out, const KQValuePtrList *list) {
  WriteOptionalItems(out, list, [&](const KQValueStruct &value) { WriteTypedValue(out, &value); });
}
void WriteOptionalMappings(Cmd &out, const KQFieldMappingPtrList *list) {
  WriteOptionalItems(out, list, [&](const KQFieldMappingStruct &mapping) {
    WriteFieldMappingStruct(out, &mapping);
  });
}
void WriteOptionalPermissions(Cmd &out, const KQPermissionListPtrList *list) {
  WriteOptionalItems(out, list, [&](const KQPermissionList &permissions) {
    WritePermissionList(out, &permissions);
  });
}
void WriteOptionalLimits(Cmd &out, const KQFieldLimitPtrList *list) {
  WriteOptionalItems(out, list, [&](const KQFieldLimitStruct &limit) {
    // The third argument is passed as true for every limit written in this list.
    WriteFieldLimitStruct(out, &limit, true);
  });
}
void WriteOptionalDisplays(Cmd &out, const KQDisplayInstanceListPtrList *list) {
  WriteOptionalItems(out, list, [&](const KQDisplayInstanceList &displays) {
    WriteDisplayInstanceList(out, &displays);
  });
}

// ------------------------------------------------------------ the table

struct FormWriter {
  Presence presence;
  Writer write;
};

// Entries follow line_forms.def in the same order as the Form enum, so a Form's numeric value
// indexes its writer.
constexpr FormWriter kWriters[] = {
#define KQ_LINE_FORM(form, presence, ...) {Presence::presence, __VA_ARGS__},
#include "recording/line_forms.def"
#undef KQ_LINE_FORM
};

// Which test decides presence depends on the form: a number pointer or a text must be non-null,
// and anything else uses Given.
bool IsGiven(Presence presence, const CallArguments &a, int n) {
  switch (presence) {
    case Presence::kNumberPointer:
      return a.NumberPointer(n) != nullptr;
    case Presence::kText:
      return a.Text(n) != nullptr;
    case Presence::kGiven:
      break;
  }
  return a.Given(n);
}

void WriteHeader(SessionContext &session, Cmd &out, const RecorderRow &row, const char *title,
                 const CallArguments &arguments) {
  switch (row.header) {
    case Header::kNone:
      // kNone writes no header; it only starts timing under the title.
      StartCallTiming(session, out, title, false);
      break;
    case Header::kPlain:
      WriteCommandHeader(session, out, title, row.command);
      break;
    case Header::kText:
      WriteCommandHeaderWithText(session, out, title, row.command,
                                 arguments.Text(row.headerArgument));
      break;
    case Header::kNullText:
      WriteCommandHeaderWithText(session, out, title, row.command, nullptr);
      break;
    case Header::kSecretText: {
      const char *text = arguments.Text(row.headerArgument);
      // The masked string is a temporary, so its c_str() stays valid until the call returns.
      WriteCommandHeaderWithText(session, out, title, row.command,
                                 text != nullptr ? MaskPasswordPart(text).c_str() : nullptr);
      break;
    }
    case Header::kNumber:
      WriteCommandHeaderWithNumber(session, out, title, row.command,
                                   arguments.Number(row.headerArgument));
      break;
  }
}

}  // namespace

void WriteLine(Cmd &out, const Line &line, const CallArguments &a) {
  // Indexing assumes line.form is a value of the Form enum, each of which has an entry.
  const FormWriter &writer = kWriters[static_cast<std::size_t>(line.form)];
  if (line.optional) {
    // For an optional line the flag is written first; when the argument is absent it is the form's
    // only line.
    const bool given = IsGiven(writer.presence, a, line.argument);
    WriteBooleanLine(out, given);
    if (!given) return;
  }
  writer.write(out, a, line.argument);
}

bool WriteRecord(SessionContext &session, Cmd &out, const RecorderRow &row, const char *callName,
                 const CallArguments &arguments) {
  // The lines first, so that a recorder that declines leaves no header.
  std::string lines;
  {
    // body writes into `lines` only; nothing reaches `out` until the header has been written.
    Cmd body(&lines);
    if (row.custom != nullptr) {
      // Returning here, before WriteHeader, is what leaves no header for a declined call.
      if (!row.custom(body, arguments)) return false;
    } else {
      for (const Line &line : row.lines) {
        // Unused slots default to kEnd, so a row with 3 lines stops at slot 3 of 24.
        if (line.form == Form::kEnd) break;
        WriteLine(body, line, arguments);
      }
    }
  }
  // A row's own title replaces the call name in the header.
  WriteHeader(session, out, row, row.title != nullptr ? row.title : callName, arguments);
  // A row without a record has no lines either.
  if (row.header != Header::kNone) out.Append(lines);
  // A row without a custom recorder never declines.
  return true;
}

}  // namespace kq::recording
