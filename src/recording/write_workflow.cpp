// Command-file forms of filter and active-link actions, field limits and
// character menus.
#include <cstring>
#include <string>

#include "recording/command_arguments.h"
#include "recording/print_scalars.h"
#include "recording/secrets.h"

namespace kq::recording {
namespace {

template <std::size_t N>
void WriteFixed(Cmd &out, const char (&text)[N]) {
  // N is the length of the array, passed as the bound for the fixed-width line.
  WriteFixedTextLine(out, text, N);
}

void WriteMessageStruct(Cmd &out, const KQMessageStruct &message) {
  // The message type is printed unsigned and the message number signed, then the text, then the
  // prompting-pane flag.
  out.Format("%u\n%d\n", message.messageType, message.messageNum);
  WriteTextLine(out, message.messageText);
  WriteBooleanLine(out, message.usePromptingPane != 0);
}

void WriteCallGuideStruct(Cmd &out, const KQCallGuideStruct &guide) {
  WriteFixed(out, guide.serverName);
  WriteFixed(out, guide.guideName);
  // The guide mode is printed as a signed number.
  WriteSignedLine(out, static_cast<int32_t>(guide.guideMode));
  WriteFixed(out, guide.sampleServer);
  WriteFixed(out, guide.sampleGuide);
}

void WriteSvcActionStruct(Cmd &out, const KQSvcActionStruct &service) {
  WriteFixed(out, service.serverName);
  WriteFixed(out, service.serviceSchema);
  WriteUnsignedLine(out, service.requestIdMap);
  // The input mapping is written before the output mapping. Each is a counted list of field
  // assignments.
  WriteFieldAssignList(out, &service.inputFieldMapping);
  WriteFieldAssignList(out, &service.outputFieldMapping);
  WriteFixed(out, service.sampleServer);
  WriteFixed(out, service.sampleSchema);
}

void WriteFilterActionNotify(Cmd &out, const KQFilterActionNotify &notify) {
  WriteTextLine(out, notify.user);
  WriteTextLine(out, notify.notifyText);
  WriteSignedLine(out, static_cast<int32_t>(notify.notifyPriority));
  WriteTextLine(out, notify.subjectText);
  WriteSignedLine(out, static_cast<int32_t>(notify.notifyBehavior));
  WriteSignedLine(out, static_cast<int32_t>(notify.notifyPermission));
  WriteUnsignedLine(out, notify.notifyMechanism);
  // Mechanism 99 is the only one followed by a cross-reference line.
  if (notify.notifyMechanism == 99) WriteUnsignedLine(out, notify.notifyMechanismXRef);
  const KQFilterActionNotifyAdvanced *more = notify.notifyAdvanced;
  // All nine text slots are passed to WriteTextLine whether or not the advanced block exists; a
  // missing block passes null for each. So the same nine calls are made in the same order either
  // way.
  const char *const texts[] = {more ? more->from : nullptr,
                               more ? more->replyTo : nullptr,
                               more ? more->cc : nullptr,
                               more ? more->bcc : nullptr,
                               more ? more->organization : nullptr,
                               more ? more->mailboxName : nullptr,
                               more ? more->headerTemplate : nullptr,
                               more ? more->footerTemplate : nullptr,
                               more ? more->contentTemplate : nullptr};
  for (const char *text : texts) WriteTextLine(out, text);
  WriteUnsignedLine(out, notify.fieldIdListType);
  // The field id list is written only when the list type is 2. Other types write just the type
  // line.
  if (notify.fieldIdListType == 2) WriteInternalIdList(out, &notify.fieldIdList);
}

void WriteFieldCharacteristicsStruct(Cmd &out, const KQFieldCharacteristicsStruct &c) {
  WriteUnsignedLine(out, c.option);
  WriteUnsignedLine(out, c.fieldId);
  WriteOptionalText(out, c.charMenu);
  WritePropList(out, &c.props);
  // Only a focus of exactly 1 counts as true. Other nonzero values write false, unlike the `!= 0`
  // tests used elsewhere.
  WriteBooleanLine(out, c.focus == 1);
  WriteUnsignedLine(out, c.accessOption);
}

void WriteOpenDialogStruct(Cmd &out, const KQOpenDialogStruct &dialog) {
  WriteFixed(out, dialog.serverName);
  WriteFixed(out, dialog.schemaName);
  WriteFixed(out, dialog.vuiLabel);
  WriteBooleanLine(out, dialog.closeBox != 0);
  WriteFieldAssignList(out, &dialog.inputValueFieldPairs);
  WriteFieldAssignList(out, &dialog.outputValueFieldPairs);
  // The window mode is written signed. The polling interval below is cast to unsigned.
  WriteSignedLine(out, dialog.windowMode);
  WriteTextLine(out, dialog.targetLocation);
  // The dialog's query is written as a full qualifier tree, between the target location and the
  // two flags.
  WriteQualifierStruct(out, &dialog.query);
  WriteBooleanLine(out, dialog.noMatchContinue != 0);
  WriteBooleanLine(out, dialog.suppressEmptyList != 0);
  WriteMessageStruct(out, dialog.msg);
  WriteUnsignedLine(out, static_cast<uint32_t>(dialog.pollingInterval));
  WriteTextLine(out, dialog.reportString);
  WriteSortList(out, &dialog.sortOrderList);
}

void WriteMacroStruct(Cmd &out, const KQActiveLinkMacroStruct &macro) {
  WriteFixed(out, macro.macroName);
  WriteTextLine(out, macro.macroText);
  // The parameter count is read once, so the count line matches the number of name and value pairs
  // that follow.
  const uint32_t count = CountOf(&macro.macroParms);
  WriteUnsignedLine(out, count);
  for (uint32_t i = 0; i < count; ++i) {
    WriteFixed(out, macro.macroParms.items[i].name);
    WriteTextLine(out, macro.macroParms.items[i].value);
  }
}

void WriteSQLStruct(Cmd &out, const KQSQLStruct &sql) {
  WriteFixed(out, sql.server);
  // The command is written with its password part masked.
  WriteTextLine(out, MaskPasswordPart(sql.command).c_str());
}

// Of five label ids or indexes: the first, then each further one after a
// blank, stopping before the first further one that is 0.
template <typename Number>
void WriteLabelLine(Cmd &out, const Number (&entries)[5], const char *firstForm) {
  // The first entry uses the caller's format and is written even when it is 0. Later entries are
  // always cast and printed as signed. For entries {5, 7, 0, 9, 0} the line is "5 7", because the
  // first 0 ends the line and the 9 is dropped.
  out.Format(firstForm, entries[0]);
  for (int i = 1; i < 5 && entries[i] != 0; ++i)
    out.Format(" %d", static_cast<int32_t>(entries[i]));
  out.Append("\n");
}

// The name and value lines of an enumeration kept as a query.
void WriteEnumLimits(Cmd &out, const KQEnumLimitsStruct &limits) {
  // The style line is always written. A style not listed in the switch gets no further lines.
  WriteUnsignedLine(out, limits.listStyle);
  switch (limits.listStyle) {
    case KQ_ENUM_STYLE_REGULAR:
      WriteNameList(out, &limits.u.regularList);
      break;
    case KQ_ENUM_STYLE_CUSTOM:
      WriteEnumItemList(out, &limits.u.customList);
      break;
    case KQ_ENUM_STYLE_QUERY: {
      const KQEnumQueryStruct &query = limits.u.queryList;
      WriteFixed(out, query.schema);
      WriteFixed(out, query.server);
      WriteQualifierStruct(out, &query.qualifier);
      // The query is written as schema, server and qualifier, then the name field and the number
      // field.
      out.Format("%u\n%u\n", query.nameField, query.numberField);
      break;
    }
    default:
      break;
  }
}

}  // namespace

void WriteFilterActionStruct(Cmd &out, const KQFilterActionStruct *action) {
  if (action == nullptr) return;
  // The action code is always written. An action not listed in the switch gets no body.
  WriteUnsignedLine(out, action->action);
  const auto &u = action->u;
  switch (action->action) {
    case KQ_FILTER_ACTION_NOTIFY:
      WriteFilterActionNotify(out, u.notify);
      break;
    case KQ_FILTER_ACTION_MESSAGE:
      // A filter message writes type, number and text but no prompting-pane flag, unlike the
      // active-link message written by WriteMessageStruct.
      out.Format("%u\n%d\n", u.message.messageType, u.message.messageNum);
      WriteTextLine(out, u.message.messageText);
      break;
    case KQ_FILTER_ACTION_LOG:
      WriteTextLine(out, u.logFile);
      break;
    case KQ_FILTER_ACTION_PROCESS:
      WriteTextLine(out, MaskPasswordPart(u.process).c_str());
      break;
    case KQ_FILTER_ACTION_SET_FIELDS:
      WriteSetFieldsActionStruct(out, &u.setFields);
      break;
    case KQ_FILTER_ACTION_PUSH_FIELDS:
      WritePushFieldsActionStruct(out, &u.pushFields);
      break;
    case KQ_FILTER_ACTION_SQL:
      WriteSQLStruct(out, u.sqlCommand);
      break;
    case KQ_FILTER_ACTION_GOTO:
      // A goto action writes its tag, then the field id or value as one unsigned line.
      out.Format("%u\n%u\n", u.gotoAction.tag, u.gotoAction.fieldIdOrValue);
      break;
    case KQ_FILTER_ACTION_CALL_GUIDE:
      WriteCallGuideStruct(out, u.callGuide);
      break;
    case KQ_FILTER_ACTION_EXIT_GUIDE:
      WriteBooleanLine(out, u.exitGuide.closeAll != 0);
      break;
    case KQ_FILTER_ACTION_GOTO_GUIDE_LABEL:
      WriteTextLine(out, u.gotoGuide.label);
      break;
    case KQ_FILTER_ACTION_SERVICE:
      WriteSvcActionStruct(out, u.serviceAction);
      break;
    default:
      break;
  }
}

void WriteFilterActionList(Cmd &out, const KQFilterActionList *list) {
  // The count is read once so that the count line and the loop agree.
  const uint32_t count = CountOf(list);
  WriteUnsignedLine(out, count);
  for (uint32_t i = 0; i < count; ++i) WriteFilterActionStruct(out, &list->items[i]);
}

void WriteActiveLinkActionStruct(Cmd &out, const KQActiveLinkActionStruct *action) {
  if (action == nullptr) return;
  WriteUnsignedLine(out, action->action);
  const auto &u = action->u;
  switch (action->action) {
    case KQ_ACTIVE_LINK_ACTION_MACRO:
      WriteMacroStruct(out, u.macro);
      break;
    case KQ_ACTIVE_LINK_ACTION_SET_FIELDS:
      WriteSetFieldsActionStruct(out, &u.setFields);
      break;
    case KQ_ACTIVE_LINK_ACTION_PROCESS:
      WriteTextLine(out, MaskPasswordPart(u.process).c_str());
      break;
    case KQ_ACTIVE_LINK_ACTION_MESSAGE:
      WriteMessageStruct(out, u.message);
      break;
    case KQ_ACTIVE_LINK_ACTION_FIELD_CHARACTERISTICS:
      WriteFieldCharacteristicsStruct(out, u.characteristics);
      break;
    case KQ_ACTIVE_LINK_ACTION_DDE:
      WriteDDEStruct(out, &u.dde);
      break;
    case KQ_ACTIVE_LINK_ACTION_PUSH_FIELDS:
      WritePushFieldsActionStruct(out, &u.pushFields);
      break;
    case KQ_ACTIVE_LINK_ACTION_OPEN_WINDOW:
      WriteOpenDialogStruct(out, u.openDialog);
      break;
    case KQ_ACTIVE_LINK_ACTION_COMMIT_CHANGES:
    case KQ_ACTIVE_LINK_ACTION_CLOSE_WINDOW:
    case KQ_ACTIVE_LINK_ACTION_EXIT_GUIDE:
      // All three actions share this body: one boolean line read through u.exitGuide.closeAll.
      WriteBooleanLine(out, u.exitGuide.closeAll != 0);
      break;
    case KQ_ACTIVE_LINK_ACTION_CALL_GUIDE:
      WriteCallGuideStruct(out, u.callGuide);
      break;
    case KQ_ACTIVE_LINK_ACTION_GOTO_GUIDE_LABEL:
      WriteTextLine(out, u.gotoGuide.label);
      break;
    case KQ_ACTIVE_LINK_ACTION_WAIT:
      WriteTextLine(out, u.waitAction.continueButtonTitle);
      break;
    case KQ_ACTIVE_LINK_ACTION_SERVICE:
      WriteSvcActionStruct(out, u.serviceAction);
      break;
    default:
      break;
  }
}

void WriteActiveLinkActionList(Cmd &out, const KQActiveLinkActionList *list) {
  // The count is read once so that the count line and the loop agree.
  const uint32_t count = CountOf(list);
  WriteUnsignedLine(out, count);
  for (uint32_t i = 0; i < count; ++i) WriteActiveLinkActionStruct(out, &list->items[i]);
}

void WriteFieldLimitStruct(Cmd &out, const KQFieldLimitStruct *limit, bool withDataType) {
  // A null limit is treated as data type 0. The type line is written only when the caller asks for
  // it through withDataType.
  const uint32_t type = limit != nullptr ? limit->dataType : 0;
  if (withDataType) WriteUnsignedLine(out, type);
  // Type 0 writes a single true line and stops. Every other type writes a false line and then its
  // limits. A null limit with withDataType set gives "0" followed by a true line.
  if (type == 0) {
    WriteTrueLine(out);
    return;
  }
  WriteFalseLine(out);
  const auto &u = limit->u;
  switch (type) {
    case KQ_DATA_TYPE_INTEGER:
      out.Format("%d\n%d\n", u.intLimits.x, u.intLimits.y);
      break;
    case KQ_DATA_TYPE_REAL:
      out.Format("%f\n%f\n%d\n", u.realLimits.rangeLow, u.realLimits.rangeHigh,
                 u.realLimits.precision);
      break;
    case KQ_DATA_TYPE_CHAR: {
      const KQCharLimitsStruct &c = u.charLimits;
      out.Format("%u\n%u\n%u\n%u\n%u\n", c.storageOption, c.lengthUnits, c.maxLength, c.menuStyle,
                 c.qbeMatchOperation);
      WriteFixed(out, c.charMenu);
      WriteTextLine(out, c.pattern);
      WriteUnsignedLine(out, c.fullTextOptions);
      break;
    }
    case KQ_DATA_TYPE_DIARY:
      WriteUnsignedLine(out, u.diaryLimits.fullTextOptions);
      break;
    case KQ_DATA_TYPE_VIEW:
      WriteUnsignedLine(out, u.viewLimits.fullTextOptions);
      break;
    case KQ_DATA_TYPE_ENUM:
    case KQ_DATA_TYPE_BITMASK:
      WriteEnumLimits(out, u.enumLimits);
      break;
    case KQ_DATA_TYPE_DECIMAL:
    case KQ_DATA_TYPE_CURRENCY: {
      // The literal 10 chooses the decimal-limits members. Any other type reaching this case reads
      // the currency-limits members. Both write low, high and precision in that order.
      const bool decimal = type == 10;
      WriteTextLine(out, decimal ? u.decimalLimits.rangeLow : u.currencyLimits.rangeLow);
      WriteTextLine(out, decimal ? u.decimalLimits.rangeHigh : u.currencyLimits.rangeHigh);
      WriteSignedLine(out, decimal ? u.decimalLimits.precision : u.currencyLimits.precision);
      break;
    }
    case KQ_DATA_TYPE_ATTACH:
      out.Format("%u\n%u\n", u.attachLimits.maxSize, u.attachLimits.fullTextOptions);
      break;
    case KQ_DATA_TYPE_DATE:
      out.Format("%d\n%d\n", u.dateLimits.minDate, u.dateLimits.maxDate);
      break;
    case KQ_DATA_TYPE_TABLE: {
      const KQTableLimitsStruct &t = u.tableLimits;
      WriteFixed(out, t.schema);
      WriteFixed(out, t.server);
      // A table limit writes schema, server, qualifier, then the retrieve and column counts, then
      // the sample schema and sample server.
      WriteQualifierStruct(out, &t.qualifier);
      out.Format("%u\n%u\n", t.maxRetrieve, t.numColumns);
      WriteFixed(out, t.sampleSchema);
      WriteFixed(out, t.sampleServer);
      break;
    }
    case KQ_DATA_TYPE_COLUMN: {
      const KQColumnLimitsStruct &c = u.columnLimits;
      // The data source is printed signed. The other three members are printed unsigned.
      out.Format("%u\n%u\n%d\n%u\n", c.parent, c.dataField, static_cast<int32_t>(c.dataSource),
                 c.colLength);
      break;
    }
    case KQ_DATA_TYPE_DISPLAY:
      out.Format("%u\n%u\n", u.displayLimits.lengthUnits, u.displayLimits.maxLength);
      break;
    default:
      break;
  }
}

void WriteCharMenuSSStruct(Cmd &out, const KQCharMenuSSStruct *menu) {
  // A null menu writes nothing. Otherwise the two empty lines at the end are written whatever the
  // menu holds.
  if (menu == nullptr) return;
  WriteFixed(out, menu->menuName);
  WriteFieldValueList(out, &menu->parameterList);
  WriteFieldValueList(out, &menu->keywordList);
  WriteQualifierList(out, &menu->qualifierList);
  WriteEmptyLine(out);  // server
  WriteEmptyLine(out);  // form
}

void WriteCharMenuStruct(Cmd &out, const KQCharMenuStruct *menu) {
  // A null menu writes a menu type of 0 and nothing else.
  if (menu == nullptr) {
    out.Append("0\n");
    return;
  }
  WriteUnsignedLine(out, menu->menuType);
  const auto &u = menu->u;
  switch (menu->menuType) {
    case KQ_CHAR_MENU_LIST: {
      const uint32_t count = CountOf(&u.menuList);
      WriteUnsignedLine(out, count);
      for (uint32_t i = 0; i < count; ++i) {
        const KQCharMenuItemStruct &item = u.menuList.items[i];
        WriteFixed(out, item.label);
        WriteUnsignedLine(out, item.item.itemType);
        // Item type 1 writes its text value. Type 2 recurses into a non-null child menu, and past
        // the depth limit the "0\n" fallback reads as a null menu. Other types write only the
        // label and type lines.
        if (item.item.itemType == 1)
          WriteTextLine(out, item.item.u.value);
        else if (item.item.itemType == 2 && item.item.u.childMenu != nullptr)
          // The list and the sub-menu: two levels.
          Deeper(
              out, "0\n", [&] { WriteCharMenuStruct(out, item.item.u.childMenu); }, 2);
      }
      break;
    }
    case KQ_CHAR_MENU_QUERY: {
      const KQCharMenuQueryStruct &query = u.menuQuery;
      WriteFixed(out, query.schema);
      WriteFixed(out, query.server);
      WriteQualifierStruct(out, &query.qualifier);
      // Label field ids begin with "%u", while the SQL menu's label indexes below begin with "%d".
      // Entries after the first are printed signed in both cases.
      WriteLabelLine(out, query.labelField, "%u");
      WriteUnsignedLine(out, query.valueField);
      WriteBooleanLine(out, query.sortOnLabel != 0);
      WriteFixed(out, query.sampleSchema);
      WriteFixed(out, query.sampleServer);
      break;
    }
    case KQ_CHAR_MENU_FILE:
      WriteUnsignedLine(out, u.menuFile.fileLocation);
      WriteTextLine(out, u.menuFile.filename);
      break;
    case KQ_CHAR_MENU_SQL: {
      const KQCharMenuSQLStruct &sql = u.menuSQL;
      WriteFixed(out, sql.server);
      // The SQL command is masked before writing. Its label indexes and value index follow.
      WriteTextLine(out, MaskPasswordPart(sql.sqlCommand).c_str());
      WriteLabelLine(out, sql.labelIndex, "%d");
      WriteSignedLine(out, sql.valueIndex);
      break;
    }
    case KQ_CHAR_MENU_SS:
      WriteCharMenuSSStruct(out, &u.menuSS);
      break;
    case KQ_CHAR_MENU_DATA_DICTIONARY: {
      const KQCharMenuDDStruct &dictionary = u.menuDD;
      WriteFixed(out, dictionary.server);
      out.Format("%u\n%u\n%u\n", dictionary.nameType, dictionary.valueFormat,
                 dictionary.menuData.structType);
      // Struct type 1 adds the form type and hidden flag, and type 2 adds the field type and
      // schema. Any other struct type writes nothing after the three numbers.
      if (dictionary.menuData.structType == 1) {
        WriteUnsignedLine(out, dictionary.menuData.u.formDefn.schemaType);
        WriteBooleanLine(out, dictionary.menuData.u.formDefn.includeHidden != 0);
      } else if (dictionary.menuData.structType == 2) {
        WriteUnsignedLine(out, dictionary.menuData.u.fieldDefn.fieldType);
        WriteFixed(out, dictionary.menuData.u.fieldDefn.schema);
      }
      break;
    }
    default:
      break;
  }
}

}  // namespace kq::recording
