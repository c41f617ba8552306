"""The records of the command file: for each recorder that the call table
names, the record it writes when the call is recorded.

A record is a header (the call's name, its command word and, by `header`,
a text or a number argument, or nothing) and then the call's arguments, one
line form each, in the order the command file lists them. Arguments are
numbered from the call's first (the control record is 1).

Fields of a row (see `Recorder`):
  name        the recorder's name, as the call table names it
  command     the command word, "ge"; None for a call that writes no record
  header      PLAIN (the header alone), TEXT (and a text argument, an empty
              line for none), NULL_TEXT (and an empty line), SECRET_TEXT
              (TEXT with a command's password part masked), NUMBER (and a
              number argument) or NONE (no record: the call's name titles
              its results section)
  argument    the argument of a TEXT, SECRET_TEXT or NUMBER header
  lines       the line forms, each (form, argument, optional); an optional
              line writes "F" for a missing argument, else "T" and the lines.
              The forms are those of src/recording/line_forms.def.
  title       the name in the header when not the call's own
  custom      the irregular recorder (src/recording/irregular_recorders.h)
              that writes the lines in place of `lines`

Plain data only; `gen_call_table` joins each call's row with its recorder.
"""

from collections import namedtuple

PLAIN, TEXT, NULL_TEXT, SECRET_TEXT, NUMBER, NONE = (
    "kPlain", "kText", "kNullText", "kSecretText", "kNumber", "kNone")

Recorder = namedtuple("Recorder", "name command header argument lines title custom")
Line = namedtuple("Line", "form argument optional")


def L(form, argument=0):
    return Line(form, argument, False)


def Opt(form, argument):
    return Line(form, argument, True)


def N(argument):
    return L("Number", argument)


def T(argument):
    return L("Text", argument)


def FT(argument):
    return L("FreeText", argument)


def E():
    return L("Empty")


def FileName():
    return L("FileName")


def _row(name, command, header, argument=0, lines=(), title=None, custom=None):
    if not isinstance(argument, int):
        argument, lines = 0, argument
    return Recorder(name, command, header, argument, tuple(lines), title, custom)


RECORDERS = (
    # Entries.
    _row("LogGetEntry", "ge", TEXT, 2, [L("EntryIds", 3), L("Ids", 4)]),
    _row("LogGetEntryBLOB", "geb", TEXT, 2, [L("EntryIds", 3), N(4), L("Locator", 5)]),
    _row("LogGetMultipleEntries", "gme", TEXT, 2, [L("EntryIdLists", 3), L("Ids", 4)]),
    _row("LogDeleteEntry", "de", TEXT, 2, [L("EntryIds", 3), N(4)]),
    _row("LogSetEntry", "se", TEXT, 2, [L("EntryIds", 3), L("FieldValues", 4), N(5), N(6)]),
    _row("LogCreateEntry", "ce", TEXT, 2, [L("FieldValues", 3)]),
    _row("LogMergeEntry", "me", TEXT, 2, [L("FieldValues", 3), N(4), L("Qualifier", 5), N(6)]),
    _row("LogServiceEntry", "sve", TEXT, 2, [L("EntryIds", 3), L("FieldValues", 4),
         L("Ids", 5)]),
    _row("LogSetGetEntry", "sge", TEXT, 2, [L("EntryIds", 3), L("FieldValues", 4), N(5), N(6),
         L("Ids", 7)]),
    _row("LogGetListEntry", "gle", TEXT, 2, [L("Qualifier", 3), L("EntryListFields", 4),
         L("SortList", 5), N(6), N(7), L("Given", 10), L("Flag", 8)]),
    _row("LogGetListEntryWithFields", "glewf", TEXT, 2, [L("Qualifier", 3),
         L("EntryListFields", 4), L("SortList", 5), N(6), N(7), L("Given", 10), L("Flag", 8)]),
    _row("LogGetOneEntryWithFields", "goewf", TEXT, 2, [L("Qualifier", 3),
         L("EntryListFields", 4), L("SortList", 5), L("Given", 8), L("Flag", 6)]),
    _row("LogGetListEntryBlocks", "gleb", TEXT, 2, [L("Qualifier", 3), L("EntryListFields", 4),
         L("SortList", 5), N(6), N(7), N(8), L("Given", 12), L("Given", 11), L("Flag", 9)]),
    _row("LogGetListEntryWithMultiSchemaFields", "glewmsf", NULL_TEXT,
         [L("MultiSchemaQualifier", 4), L("MultiSchemaFields", 3), L("MultiSchemaSort", 5), N(6),
         N(7), L("Given", 12), L("Flag", 8)], title="LogGetListEntryWithMultiSchemaFields"),
    _row("LogGetEntryStatistics", "stat", TEXT, 2, [L("Qualifier", 3), L("Operand", 4), N(5),
         L("Ids", 6)]),
    _row("LogBeginBulkEntryTransaction", "bbet", PLAIN),
    _row("LogEndBulkEntryTransaction", "ebet", NUMBER, 2),
    _row("LogXMLCreateEntry", "xmlce", PLAIN),
    _row("LogXMLSetEntry", "xmlse", PLAIN),
    _row("LogXMLGetEntry", "xmlge", PLAIN),
    _row("LogXMLServiceEntry", "xmlsve", PLAIN),
    _row("LogXMLDeleteEntry", "xmlde", PLAIN),
    _row("LogGetListSQL", "glsql", SECRET_TEXT, 2, [N(3), L("Given", 5)]),
    _row("LogExecuteProcess", "proc", SECRET_TEXT, 2, [L("Given", 3)]),
    _row("LogGetListSQLForActiveLink", "sqlal", PLAIN, [T(2), N(3), L("Signed", 4),
         L("Signed", 5), L("FieldValues", 6), L("FieldValues", 7), N(8), L("Given", 10),
         L("Given", 11)]),
    _row("LogExecuteProcessForActiveLink", "epal", PLAIN, custom="ExecuteProcessForActiveLink"),
    # Forms, fields and views.
    _row("LogGetSchema", "gs", TEXT, 2),
    _row("LogSetSchema", "ss", TEXT, 2, [Opt("Text", 3), Opt("CompoundSchema", 4),
         Opt("Permissions", 6), Opt("Ids", 7), Opt("EntryListFields", 8), Opt("SortList", 9),
         Opt("Indexes", 10), Opt("Archive", 11), Opt("Audit", 12), Opt("Text", 13),
         Opt("FreeText", 14), Opt("Text", 15), Opt("FreeText", 16), Opt("Properties", 17), T(19),
         E()]),
    _row("LogCreateSchema", "cs", TEXT, 2, [L("CompoundSchema", 3), L("Permissions", 5),
         L("Ids", 6), L("EntryListFields", 7), L("SortList", 8), L("Indexes", 9),
         Opt("Archive", 10), Opt("Audit", 11), T(12), FT(13), T(14), FT(15), L("Properties", 16),
         T(17), E()]),
    _row("LogDeleteSchema", "ds", TEXT, 2, [N(3), T(4), E()]),
    _row("LogGetListSchema", "gls", NUMBER, 2, custom="ListSchema"),
    _row("LogGetListSchemaWithAlias", "glsa", NUMBER, 2, custom="ListSchemaWithAlias"),
    _row("LogGetMultipleSchemas", "gms", NUMBER, 2, custom="MultipleSchemas"),
    _row("LogGetListExtSchemaCandidates", "glxsc", NUMBER, 2),
    _row("LogGetMultipleExtFieldCandidates", "gmxfc", PLAIN, [L("CompoundSchema", 2)]),
    _row("LogGetField", "gsf", TEXT, 2, [N(3)]),
    _row("LogSetField", "ssf", TEXT, 2, custom="SetField"),
    _row("LogCreateField", "csf", TEXT, 2, custom="CreateField"),
    _row("LogSetMultipleFields", "smsf", TEXT, 2, [L("Ids", 3), Opt("OptionalTexts", 4),
         Opt("OptionalMappings", 5), Opt("OptionalNumbers", 6), Opt("OptionalNumbers", 7),
         Opt("OptionalNumbers", 8), Opt("OptionalValues", 9), Opt("OptionalPermissions", 10),
         Opt("OptionalLimits", 11), Opt("OptionalDisplays", 12), Opt("OptionalFreeTexts", 13),
         Opt("OptionalTexts", 14), Opt("OptionalFreeTexts", 15), Opt("Ids", 16)]),
    _row("LogCreateMultipleFields", "cmsf", TEXT, 2, [L("Ids", 3), L("Booleans", 4),
         Opt("OptionalTexts", 5), L("FieldMappings", 6), L("Ids", 7), L("Ids", 8), L("Ids", 9),
         L("Ids", 10), Opt("OptionalValues", 11), Opt("OptionalPermissions", 12),
         Opt("OptionalLimits", 13), Opt("OptionalDisplays", 14), Opt("OptionalFreeTexts", 15),
         Opt("OptionalTexts", 16), Opt("OptionalFreeTexts", 17)]),
    _row("LogDeleteField", "dsf", TEXT, 2, [N(3), N(4)]),
    _row("LogDeleteMultipleFields", "dmsf", TEXT, 2, [L("Ids", 3), N(4)]),
    _row("LogGetListField", "glsf", TEXT, 2, [N(4), N(3), L("Properties", 5)]),
    _row("LogGetMultipleFields", "gmsf", TEXT, 2, [L("Ids", 3)]),
    _row("LogGetVUI", "gv", TEXT, 2, [N(3)]),
    _row("LogSetVUI", "sv", TEXT, 2, [N(3), Opt("Text", 4), Opt("Text", 5), Opt("Number", 6),
         Opt("Properties", 7), Opt("FreeText", 8), Opt("Text", 9), Opt("FreeText", 10),
         L("Properties", 11)]),
    _row("LogCreateVUI", "cv", TEXT, 2, [L("PointedNumber", 3), T(4), T(5), N(6),
         L("Properties", 7), FT(8), T(9), FT(10), L("Properties", 11)]),
    _row("LogDeleteVUI", "dv", TEXT, 2, [N(3)]),
    _row("LogGetListVUI", "glsv", TEXT, 2, [N(3), L("Properties", 4)]),
    _row("LogGetMultipleVUIs", "gmv", TEXT, 2, [Opt("Ids", 3), N(4)]),
    _row("LogValidateFormCache", "vfc", TEXT, 2, [N(3), N(4), N(5)]),
    _row("LogLoadKQQualifierStruct", "lqs", TEXT, 2, title="KQLoadQualifierStruct",
         custom="LoadQualifier"),
    # Character menus, filters, active links, escalations and containers.
    _row("LogGetCharMenu", "gc", TEXT, 2),
    _row("LogSetCharMenu", "sc", TEXT, 2, [Opt("Text", 3), Opt("Number", 4), Opt("CharMenu", 5),
         Opt("FreeText", 6), Opt("Text", 7), Opt("FreeText", 8), Opt("Properties", 9), T(10),
         E()]),
    _row("LogCreateCharMenu", "cc", TEXT, 2, [N(3), L("CharMenu", 4), FT(5), T(6), FT(7),
         L("Properties", 8), T(9), E()]),
    _row("LogDeleteCharMenu", "dc", TEXT, 2, [N(3), T(4), E()]),
    _row("LogGetListCharMenu", "glc", NUMBER, 2),
    _row("LogGetMultipleCharMenus", "gmc", NUMBER, 2, [L("Names", 3)]),
    _row("LogExpandCharMenu", "ec", PLAIN, [L("CharMenu", 2)]),
    _row("LogExpandSSMenu", "essm", PLAIN, [L("ServerSideMenu", 2)]),
    _row("LogGetFilter", "gf", TEXT, 2),
    _row("LogSetFilter", "sf", TEXT, 2, [Opt("Text", 3), Opt("Number", 4),
         L("WorkflowConnect", 5), Opt("Number", 6), Opt("Number", 7), Opt("Qualifier", 8),
         Opt("FilterActions", 9), Opt("FilterActions", 10), Opt("FreeText", 11), Opt("Text", 12),
         Opt("FreeText", 13), Opt("Properties", 14), Opt("Number", 15), Opt("Text", 16), T(17),
         E()]),
    _row("LogCreateFilter", "cf", TEXT, 2, [N(3), L("WorkflowConnect", 4), N(5), N(6),
         L("Qualifier", 7), L("FilterActions", 8), L("FilterActions", 9), FT(10), T(11), FT(12),
         L("Properties", 13), N(14), T(15), T(16), E()]),
    _row("LogDeleteFilter", "df", TEXT, 2, [N(3), T(4), E()]),
    _row("LogGetListFilter", "glf", PLAIN, [Opt("Text", 2), N(3)]),
    _row("LogGetMultipleFilters", "gmf", NUMBER, 2, [L("Names", 3)]),
    _row("LogGetActiveLink", "gal", TEXT, 2),
    _row("LogSetActiveLink", "sal", TEXT, 2, [Opt("Text", 3), Opt("Number", 4),
         L("WorkflowConnect", 5), Opt("Ids", 6), Opt("Number", 7), Opt("Number", 8),
         Opt("Number", 9), Opt("Number", 10), Opt("Qualifier", 11), Opt("ActiveLinkActions", 12),
         Opt("ActiveLinkActions", 13), Opt("FreeText", 14), Opt("Text", 15), Opt("FreeText", 16),
         Opt("Properties", 17), Opt("Number", 18), Opt("Text", 19), T(20), E()]),
    _row("LogCreateActiveLink", "cal", TEXT, 2, [N(3), L("WorkflowConnect", 4), L("Ids", 5),
         N(6), L("PointedNumber", 7), L("PointedNumber", 8), N(9), L("Qualifier", 10),
         L("ActiveLinkActions", 11), L("ActiveLinkActions", 12), FT(13), T(14), FT(15),
         L("Properties", 16), N(17), T(18), T(19), E()]),
    _row("LogDeleteActiveLink", "dal", TEXT, 2, [N(3), T(4), E()]),
    _row("LogGetListActiveLink", "glal", PLAIN, [Opt("Text", 2), N(3)]),
    _row("LogGetMultipleActiveLinks", "gmal", NUMBER, 2, [L("Names", 3)]),
    _row("LogGetEscalation", "ges", TEXT, 2),
    _row("LogSetEscalation", "ses", TEXT, 2, [Opt("Text", 3), Opt("EscalationTime", 4),
         L("WorkflowConnect", 5), Opt("Number", 6), Opt("Qualifier", 7), Opt("FilterActions", 8),
         Opt("FilterActions", 9), Opt("FreeText", 10), Opt("Text", 11), Opt("FreeText", 12),
         Opt("Properties", 13), T(14), E()]),
    _row("LogCreateEscalation", "ces", TEXT, 2, [L("EscalationTime", 3), L("WorkflowConnect", 4),
         N(5), L("Qualifier", 6), L("FilterActions", 7), L("FilterActions", 8), FT(9), T(10),
         FT(11), L("Properties", 12), T(13), E()]),
    _row("LogDeleteEscalation", "des", TEXT, 2, [N(3), T(4), E()]),
    _row("LogGetListEscalation", "gles", PLAIN, [Opt("Text", 2), N(3)]),
    _row("LogGetMultipleEscalations", "gmes", NUMBER, 2, [L("Names", 3)]),
    _row("LogGetContainer", "gco", TEXT, 2, [L("Ids", 3)]),
    _row("LogSetContainer", "sco", TEXT, 2, custom="SetContainer"),
    _row("LogCreateContainer", "cco", TEXT, 2, [L("Permissions", 3), L("Ids", 4), L("Owners", 5),
         FT(6), FT(7), N(8), L("References", 9), L("Flag", 10), FT(11), T(12), FT(13),
         L("Properties", 14), T(15), E()]),
    _row("LogDeleteContainer", "dco", TEXT, 2, [N(3), T(4), E()]),
    _row("LogGetListContainer", "glco", NUMBER, 2, [L("Ids", 3), N(4), L("Owners", 5)]),
    _row("LogGetMultipleContainers", "gmco", NUMBER, 2, [L("Names", 3), L("Ids", 4), N(5),
         L("Owners", 6), L("Ids", 7)]),
    # Images, support files, overlays, applications, server settings,
    # users and the rest.
    _row("LogGetImage", "gi", TEXT, 2),
    _row("LogSetImage", "si", TEXT, 2, [Opt("Text", 3), Opt("FreeText", 5), Opt("FreeText", 6),
         Opt("ImageData", 4), Opt("FreeText", 7), Opt("Text", 8), Opt("FreeText", 9),
         Opt("Properties", 10), T(11), E()]),
    _row("LogCreateImage", "ci", TEXT, 2, [Opt("FreeText", 4), Opt("FreeText", 5),
         Opt("ImageData", 3), Opt("FreeText", 6), Opt("Text", 7), Opt("FreeText", 8),
         Opt("Properties", 9), T(10), E()]),
    _row("LogDeleteImage", "di", TEXT, 2, [L("Flag", 3), T(4), E()]),
    _row("LogGetListImage", "gli", PLAIN, custom="ListImage"),
    _row("LogGetMultipleImages", "gmi", NUMBER, 2, [Opt("Names", 3)]),
    _row("LogGetSupportFile", "gfl", PLAIN, [N(2), T(3), N(4), N(5), FileName()]),
    _row("LogSetSupportFile", "sfl", PLAIN, [N(2), T(3), N(4), N(5), FileName()]),
    _row("LogDeleteSupportFile", "dfl", PLAIN, [N(2), T(3), N(4), N(5)]),
    _row("LogCreateOverlay", "co", PLAIN, [L("OverlayTypeFirst", 2), T(3)]),
    _row("LogCreateOverlayFromObject", "cofo", PLAIN, custom="OverlayFromObject"),
    _row("LogGetApplicationState", "gas", TEXT, 2),
    _row("LogSetApplicationState", "sas", TEXT, 2, [T(3)]),
    _row("LogGetListApplicationState", "glas", PLAIN),
    _row("LogGetObjectChangeTimes", "goct", PLAIN),
    _row("LogGetCacheEvent", "gce", PLAIN, [L("Ids", 2), N(3)]),
    _row("LogGetListGroup", "glg", PLAIN, custom="ListGroup"),
    _row("LogGetListRole", "glr", TEXT, 2, custom="ListRole"),
    _row("LogGetListUser", "glu", NUMBER, 2, [N(3)]),
    _row("LogVerifyUser", "ver", PLAIN, title="KQVerifyUser"),
    _row("LogExport", "exp", PLAIN, title="KQExport", custom="Export"),
    _row("LogImport", "imp", PLAIN, [L("StructItems", 2), FileName(), N(4)]),
    _row("LogUnImport", "unimp", PLAIN, [L("StructItems", 2), FileName(), N(4)]),
    _row("LogGetListServer", "svr", PLAIN),
    _row("LogInitialization", "init", PLAIN, title="KQInitialization"),
    _row("LogTermination", "term", PLAIN),
    _row("LogGetServerInfo", "gsi", PLAIN, [L("Ids", 2)], title="KQGetServerInfo"),
    _row("LogSetServerInfo", "ssi", PLAIN, [L("ServerInfo", 2)]),
    _row("LogGetServerStatistics", "gss", PLAIN, [L("Ids", 2)]),
    _row("LogGetFullTextInfo", "gft", PLAIN, [L("Ids", 2)]),
    _row("LogSetFullTextInfo", "sft", PLAIN, [L("FullTextInfo", 2)]),
    _row("LogGetServerCharSet", "gscs", NULL_TEXT),
    _row("LogGetClientCharSet", "gccs", NULL_TEXT),
    _row("LogCloseNetworkConnections", "cnc", PLAIN),
    _row("LogSignal", "sig", PLAIN, [L("Signals", 2)]),
    _row("LogGetLocalizedValue", "glv", PLAIN, [L("LocalizedRequest", 2), L("Given", 3),
         L("Given", 4)]),
    _row("LogGetMultipleLocalizedValues", "gmlv", PLAIN, [L("LocalizedRequests", 2),
         L("Given", 3), L("Given", 4)]),
    _row("LogGetSessionConfiguration", "gsc", PLAIN, [N(2)]),
    _row("LogSetSessionConfiguration", "ssc", PLAIN, [N(2), L("TypedValue", 3)]),
    _row("LogCreateAlertEvent", "cae", TEXT, 2, [T(3), N(4), T(5), T(6), T(7), T(8)]),
    _row("LogRegisterForAlerts", "rfa", NUMBER, 2, [N(3)]),
    _row("LogDeregisterForAlerts", "dfa", NUMBER, 2),
    _row("LogGetListAlertUser", "glau", PLAIN),
    _row("LogGetAlertCount", "gac", PLAIN, [L("Qualifier", 2)]),
    _row("LogGetMultipleCurrencyRatioSets", "gmcrs", PLAIN, [L("Ids", 2)]),
    _row("LogGetMultipleEntryPoints", "gmep", PLAIN, [N(2), L("Names", 3), L("Ids", 4), T(5),
         L("PointedNumber", 6), N(7)]),
    # The client's codecs, under the names of the calls without a
    # character set.
    _row("LogEncodeKQQualifierStructC", "ecqal", PLAIN, [L("Qualifier", 3)],
         title="KQEncodeKQQualifierStruct"),
    _row("LogDecodeKQQualifierStructC", "dcqal", TEXT, 3, title="KQDecodeKQQualifierStruct"),
    _row("LogEncodeKQAssignStructC", "ecasn", PLAIN, [L("Assign", 3)],
         title="KQEncodeKQAssignStruct"),
    _row("LogDecodeKQAssignStructC", "dcasn", TEXT, 3, title="KQDecodeKQAssignStruct"),
    _row("LogEncodeStatusHistory", "echst", PLAIN, [L("StatusHistory", 2)]),
    _row("LogDecodeStatusHistory", None, NONE),
    _row("LogEncodeDiary", "ecdia", PLAIN, [L("Diary", 2)]),
    _row("LogDecodeDiary", None, NONE),
    _row("LogDecodeAlertMessage", "dcam", PLAIN, custom="AlertMessageText"),
    _row("LogGetCurrencyRatio", "gcr", PLAIN, [T(2), T(3), T(4)]),
)

BY_NAME = {recorder.name: recorder for recorder in RECORDERS}
