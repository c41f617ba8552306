// KQLoadKQQualifierStruct: a qualifier in the user syntax, parsed for one
// form, whose fields and views are read from the server first.
#include <cstring>

#include "api/call_frame.h"
#include "api/codecs/form_field_loading.h"
#include "checks/control_checks.h"
#include "codecs/keyword_words.h"
#include "codecs/qualifier_language.h"
#include "kq/codecs.h"
#include "kq/release.h"
#include "session/status/status_list.h"

namespace kq {
namespace {

// Copies `text` (null: an empty text) into the array, cut where the
// terminator still fits.
template <std::size_t kSize>
void CopyCut(char (&destination)[kSize], const char *text) {
  const std::size_t length = text != nullptr ? strnlen(text, kSize - 1) : 0;
  if (length != 0) std::memcpy(destination, text, length);
  destination[length] = '\0';
}

// Releases a tree that is not handed over and leaves it empty.
void Discard(KQQualifierStruct *qualifier) {
  FreeKQQualifierStruct(qualifier, 0);
  *qualifier = KQQualifierStruct{};
}

}  // namespace

extern "C" {

KQ_API int KQLoadKQQualifierStruct(KQControlStruct *control, const char *form,
                                   const char *viewLabel, const char *text,
                                   KQQualifierStruct *qualifier, KQStatusList *status) {
  if (qualifier != nullptr) qualifier->operation = 0;
  return api::RunCall<calls::KQLoadKQQualifierStruct>(control, status, [&](auto &call) {
    if (call.Checks([&] { return checks::CheckName(form, false, call.texts().measure, status); }))
      return call.result();
    if (qualifier == nullptr)
      return KQAddStatus(status, KQ_MESSAGE_ERROR, KQ_ERROR_NO_QUALIFIER_RESULT, "");
    // The fault position counts from the first character that is not blank.
    const char *start = text != nullptr ? text + std::strspn(text, " \t") : nullptr;
    if (start == nullptr || *start == '\0') return 0;
    call.Record(form, viewLabel, text);
    call.Print("", static_cast<const KQQualifierStruct *>(qualifier));
    if (const int built = codecs::BuildKeywordWordTables(status); built >= KQ_MESSAGE_ERROR)
      return built;

    codecs::QualifierFormContext context{};
    CopyCut(context.form, form);
    CopyCut(context.server, control->server);
    codecs::FormFieldTable fields{};
    const int loaded =
        api::LoadFormFieldTable(control, form, viewLabel, context.viewLabel, &fields, status);
    if (loaded >= KQ_MESSAGE_ERROR) return loaded;
    context.fields = &fields;
    call.session().rememberedControl.Remember(*control);

    int position = 0;
    int keywordCell = 0;
    const int parsed =
        codecs::ParseQualifierText(control, context, start, qualifier, &position, &keywordCell);
    codecs::FreeFormFieldTable(&fields, false);
    if (parsed != 0) {
      Discard(qualifier);
      char where[codecs::kParseErrorTextSize];
      codecs::FormatParseErrorPosition(where, position, start);
      return KQAddStatus(status, KQ_MESSAGE_ERROR, parsed, where);
    }
    if (keywordCell != 0) {
      Discard(qualifier);
      return KQAddStatus(status, KQ_MESSAGE_ERROR, keywordCell, "");
    }
    return FirstStatusType(status);
  });
}

}  // extern "C"

}  // namespace kq
