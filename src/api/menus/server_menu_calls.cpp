// The menus a server expands or serves: server-side menus (KQExpandSSMenu),
// query menus, data-dictionary menus and menu files on the server.
#include <cstring>

#include "api/call_frame.h"
#include "api/menus/menu_expansion.h"
#include "checks/char_menu_checks.h"
#include "checks/control_checks.h"
#include "kq/release.h"
#include "session/core/record_text.h"
#include "session/status/status_list.h"

using namespace kq;

namespace kq::api {

int ExpandQueryMenu(KQControlStruct *control, KQCharMenuQueryStruct *query, uint32_t maximum,
                    KQCharMenuList *items, uint32_t *matches, KQStatusList *status) {
  return RunCall<calls::ExpandQueryMenu>(control, status, [&](auto &call) {
    const checks::TextMeasure measure = call.texts().measure;
    // When query is null, asMenu stays type 0; the missing-menu check already reports that case.
    KQCharMenuStruct asMenu{};
    if (query != nullptr) {
      asMenu.menuType = KQ_CHAR_MENU_QUERY;
      asMenu.u.menuQuery = *query;
    }
    if (call.Checks([&] { return checks::CheckControlStruct(call.texts(), status); },
                    [&] {
                      return query == nullptr ? KQAddStatus(status, KQ_MESSAGE_ERROR,
                                                            KQ_ERROR_CHAR_MENU_MISSING, nullptr)
                                              : 0;
                    },
                    [&] { return checks::CheckCharMenu(&asMenu, false, 0, measure, status); }))
      return call.result();
    call.Record();
    ExpandCharMenuArgs *request = call.BuildRequest();
    if (request == nullptr) return call.result();
    request->query = *query;
    request->maxItems = maximum;
    // The match count is asked for only when the caller gave a place for it.
    request->wantMatchCount = matches != nullptr ? 1u : 0u;
    ExpandCharMenuResult *reply = call.Send();
    if (reply == nullptr) return call.result();
    *items = reply->items;
    reply->items = KQCharMenuList{};
    if (matches != nullptr) *matches = reply->matchCount;
    return call.MergeStatus();
  });
}

int ExpandDataDictionaryMenu(KQControlStruct *control, KQCharMenuStruct *menu,
                             KQCharMenuStruct *out, KQStatusList *status) {
  // Set before any check, so on every early return a given out reads as no menu.
  if (out != nullptr) out->menuType = KQ_CHAR_MENU_NONE;
  return RunCall<calls::ExpandDataDictionaryMenu>(control, status, [&](auto &call) {
    const checks::TextMeasure measure = call.texts().measure;
    if (call.Checks([&] { return checks::CheckControlStruct(call.texts(), status); },
                    [&] { return checks::CheckCharMenu(menu, true, 0, measure, status); }))
      return call.result();
    call.Record();
    // With no out, the call ends after the checks and the record without asking the server.
    if (out == nullptr) return 0;
    // A null menu, or one that is not a data-dictionary menu, gives an empty list menu without
    // contacting the server.
    if (menu == nullptr || menu->menuType != KQ_CHAR_MENU_DATA_DICTIONARY) {
      *out = KQCharMenuStruct{};
      out->menuType = KQ_CHAR_MENU_LIST;
      return 0;
    }
    CharMenuRecord *request = call.BuildRequest();
    if (request == nullptr) return call.result();
    request->menu = *menu;
    CharMenuRecord *reply = call.Send();
    if (reply == nullptr) return call.result();
    *out = reply->menu;
    reply->menu = KQCharMenuStruct{};
    return call.MergeStatus();
  });
}

int GetServerMenuFile(KQControlStruct *control, const char *path, GatheredBytes *text,
                      KQStatusList *status) {
  return RunCall<calls::GetServerMenuFile>(control, status, [&](auto &call) {
    call.Record();
    GetMenuFileArgs *request = call.BuildRequest();
    if (request == nullptr) return call.result();
    // A null path is sent as an empty name. The cast only matches the request's field type.
    request->fileName = const_cast<char *>(path != nullptr ? path : "");
    const int result =
        ExchangeChunks(call, ChunkQueue::kOther, [&](BufferResult &reply, const ChunkMarks &) {
          ChunkTaken taken;
          // An empty chunk ends the file, whatever its mark says.
          if (reply.dataLength == 0 || reply.data == nullptr) {
            taken.end = true;
            return taken;
          }
          taken.progress = true;
          // When gathering fails, out of memory becomes the result of this chunk.
          if (!text->Take(reply.data, reply.dataLength))
            taken.result = KQAddStatus(status, KQ_MESSAGE_ERROR, KQ_ERROR_OUT_OF_MEMORY, nullptr);
          return taken;
        });
    // An error from the exchange is returned as it is, without merging the call's statuses.
    if (result >= KQ_MESSAGE_ERROR) return result;
    return call.MergeStatus();
  });
}

}  // namespace kq::api

extern "C" {

KQ_API int KQExpandSSMenu(KQControlStruct *control, KQCharMenuSSStruct *menu,
                          KQCharMenuStruct *expanded, KQStatusList *status) {
  // Set first, so on every early return a given expanded reads as no menu.
  if (expanded != nullptr) expanded->menuType = KQ_CHAR_MENU_NONE;
  return api::RunCall<calls::KQExpandSSMenu>(control, status, [&](auto &call) {
    const checks::TextMeasure measure = call.texts().measure;
    if (call.Checks([&] { return checks::CheckControlStruct(call.texts(), status); },
                    [&] {
                      return menu == nullptr ? KQAddStatus(status, KQ_MESSAGE_ERROR,
                                                           KQ_ERROR_CHAR_MENU_MISSING, nullptr)
                                             : 0;
                    },
                    [&] { return checks::CheckServerSideMenu(menu, measure, status); }))
      return call.result();
    // With nowhere to put the result, only the checks run: nothing is recorded or sent.
    if (expanded == nullptr) return 0;
    call.Record(static_cast<const KQCharMenuSSStruct *>(menu));
    ExpandSSMenuArgs *request = call.BuildRequest();
    if (request == nullptr) return call.result();
    // The name is copied at the request's size and its last byte forced to NUL, so a name that
    // fills the field loses its last character.
    std::memcpy(request->menuName, menu->menuName, sizeof request->menuName);
    request->menuName[sizeof request->menuName - 1] = '\0';
    request->keywordList = menu->keywordList;
    request->parameterList = menu->parameterList;
    request->qualifierList = menu->qualifierList;
    CharMenuRecord *reply = call.Send();
    if (reply == nullptr) return call.result();
    *expanded = reply->menu;
    reply->menu = KQCharMenuStruct{};
    return call.MergeStatus();
  });
}

}  // extern "C"
