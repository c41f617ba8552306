"""The parts of the definition calls, one row per part.

A definition read (a Get or GetMultiple call) names its outputs in argument
order; a definition change (a Set or Create call) names its optional inputs.
For each the row says which bit of the call's mask it owns (a constant of the
wire schema, or None for a part that travels always), which member of the
reply or request it meets, and how:

Reads, `Output(name, ctype, bit, member, kind, clear, label, printer)`:
  ctype      the output's pointer type in the exported call
  kind       how the reply's member reaches the caller:
               MOVE      a list or structure moved whole (the reply keeps none)
               MOVE_AS   a list moved into a list type of the same layout
               TEXT      an owned text: its pointer moves
               NAME      a fixed text copied into the caller's buffer
               NAME_OR_ID  as NAME; an empty name gives the request's id ("%u")
               NUMBER    a number copied
               TEXTS     counted texts unwrapped into a text list (154 when that
                         fails; the other outputs are still filled)
               ARCHIVE   archive settings converted from their wire form
               ARCHIVES  a list of them
               FORMS     a form list's counted names unpacked into 255-byte
                         names (103 or 154 added when that fails; the other
                         outputs are still filled)
               FORM_LISTS  the form lists of a get-several reply, likewise
  clear      what step 1 does to a passed output: COUNT (a list: count 0, no
             array), POINTER, FIRST_CHAR, ZERO (the whole structure),
             "type:<member>" (a structure's type word), or NONE (written only
             on success)
  label      the results file's label, or None when the output is not printed
  printer    how the results file prints it: None by its type, "integer" (an
             unsigned number as signed) or "diary"
A read's `printed`, when given, names its labelled outputs in the order the
results section prints them, where that differs from argument order.

Changes, `Part(name, ctype, bit, member, kind, in_test)`:
  kind       VALUE (the caller's list, structure or number copied into the
             request), TEXT (the text pointer), ARCHIVE (archive settings in
             their wire form), LIMIT (a field limit in the request's layout)
             or PACKED (only the bit: the family packs the caller's part
             into memory of its own and puts it into the request, as the
             form list of a workflow object)
  in_test    whether the part counts for the nothing-to-change test
A part not given travels neutral: the request is zero-filled, and an absent
text travels as an empty one.

Extending: a new definition read or change is a `Read` or `Change` row here
(its bits are constants of the wire schema); `gen_definition_parts.py` turns
the rows into definitions/definition_parts.h, whose functions the family
templates of src/api/definition/definition_family.h call.
"""

from collections import namedtuple

Read = namedtuple("Read", "call reply outputs printed", defaults=(None,))
Change = namedtuple("Change", "call request parts")
Output = namedtuple("Output", "name ctype bit member kind clear label printer")
Part = namedtuple("Part", "name ctype bit member kind in_test")

MOVE, MOVE_AS, TEXT, NAME, NAME_OR_ID, NUMBER, TEXTS, ARCHIVE, ARCHIVES, FORMS, FORM_LISTS = (
    "move", "move_as", "text", "name", "name_or_id", "number", "texts", "archive", "archives",
    "forms", "form_lists")
COUNT, POINTER, FIRST_CHAR, ZERO, NONE = "count", "pointer", "first_char", "zero", "none"
VALUE, LIMIT, PACKED = "value", "limit", "packed"


def out(name, ctype, bit, member, kind, clear, label=None, printer=None):
    return Output(name, ctype, bit, member, kind, clear, label, printer)


def part(name, ctype, bit, member, kind=VALUE, in_test=True):
    return Part(name, ctype, bit, member, kind, in_test)


def typed(member):
    return "type:" + member


def listed(name, ctype, bit, member, kind=MOVE):
    """An output list of a get-several call: cleared by its count."""
    return out(name, ctype, bit, member, kind, COUNT)


# ------------------------------------------------------------------ forms
_S = "KQ_SCHEMA_GET_"
GET_SCHEMA = Read("KQGetSchema", "GetSchemaResult", [
    out("schema", "KQCompoundSchema", _S + "COMPOUND", "schema", MOVE, typed("schemaType"), ""),
    out("inheritance", "KQSchemaInheritanceList", None, "inheritance", MOVE, COUNT),
    out("assignedGroups", "KQPermissionList", _S + "SECOND_PERMISSIONS", "secondPermissions",
        MOVE, COUNT),
    out("groups", "KQPermissionList", _S + "PERMISSIONS", "permissions", MOVE, COUNT, ""),
    out("subAdminGroups", "KQInternalIdList", _S + "SUB_ADMIN_GROUPS", "subAdminGroups", MOVE,
        COUNT, "Sub Admin Group List:"),
    out("entryListFields", "KQEntryListFieldList", _S + "ENTRY_LIST_FIELDS", "entryListFields",
        MOVE, COUNT, ""),
    out("sortList", "KQSortList", _S + "SORT", "sortList", MOVE, COUNT, ""),
    out("indexes", "KQIndexList", _S + "INDEXES", "indexes", MOVE, COUNT, ""),
    out("archive", "KQArchiveInfoStruct", _S + "ARCHIVE", "archive", ARCHIVE, ZERO, ""),
    out("audit", "KQAuditInfoStruct", _S + "AUDIT", "audit", MOVE, ZERO, ""),
    out("defaultView", "char", None, "defaultView", NAME, NONE, "Default VUI:"),
    out("helpText", "char *", _S + "HELP", "helpText", TEXT, POINTER, "Help Text:"),
    out("timestamp", "KQTimestamp", None, "lastUpdate", NUMBER, NONE, "Last Update Time:"),
    out("owner", "char", _S + "OWNER", "owner", NAME, FIRST_CHAR, "Owner:"),
    out("lastChanged", "char", _S + "LAST_CHANGER", "lastChanger", NAME, FIRST_CHAR,
        "Last Changed:"),
    out("changeDiary", "char *", _S + "DIARY", "changeDiary", TEXT, POINTER, "Change Diary:",
        "diary"),
    out("properties", "KQPropList", _S + "PROPERTIES", "properties", MOVE, COUNT, ""),
])

_SM = "KQ_SCHEMA_MULTIPLE_"
GET_MULTIPLE_SCHEMAS = Read("KQGetMultipleSchemas", "GetMultipleSchemasResult", [
    listed("exists", "KQBooleanList", _SM + "EXISTS", "exists"),
    listed("names", "KQNameList", _SM + "NAMES", "names"),
    listed("schemas", "KQCompoundSchemaList", _SM + "COMPOUND", "schemas"),
    listed("inheritances", "KQSchemaInheritanceListList", None, "inheritances"),
    listed("assignedGroups", "KQPermissionListList", _SM + "SECOND_PERMISSIONS",
           "secondPermissions"),
    listed("groups", "KQPermissionListList", _SM + "PERMISSIONS", "permissions"),
    listed("subAdminGroups", "KQInternalIdListList", _SM + "SUB_ADMIN_GROUPS", "subAdminGroups"),
    listed("entryListFields", "KQEntryListFieldListList", _SM + "ENTRY_LIST_FIELDS",
           "entryListFields"),
    listed("sortLists", "KQSortListList", _SM + "SORT", "sortLists"),
    listed("indexes", "KQIndexListList", _SM + "INDEXES", "indexes"),
    listed("archives", "KQArchiveInfoList", _SM + "ARCHIVE", "archives", ARCHIVES),
    listed("audits", "KQAuditInfoList", _SM + "AUDIT", "audits"),
    listed("defaultViews", "KQNameList", _SM + "DEFAULT_VIEWS", "defaultViews"),
    listed("helpTexts", "KQTextStringList", _SM + "HELP", "helpTexts", TEXTS),
    listed("timestamps", "KQTimestampList", _SM + "CHANGE_TIMES", "lastUpdates"),
    listed("owners", "KQNameList", _SM + "OWNERS", "owners"),
    listed("lastChanged", "KQNameList", _SM + "LAST_CHANGERS", "lastChangers"),
    listed("changeDiaries", "KQTextStringList", _SM + "DIARIES", "changeDiaries", TEXTS),
    listed("properties", "KQPropListList", _SM + "PROPERTIES", "properties", MOVE_AS),
])

_SS = "KQ_SCHEMA_SET_"
# The new name and the inheritance list are the call's own: the name travels
# only when it differs from the form's, the inheritance list never.
SET_SCHEMA = Change("KQSetSchema", "SetSchemaArgs", [
    part("schema", "KQCompoundSchema", _SS + "COMPOUND", "schema"),
    part("groups", "KQPermissionList", _SS + "PERMISSIONS", "permissions"),
    part("subAdminGroups", "KQInternalIdList", _SS + "SUB_ADMIN_GROUPS", "subAdminGroups"),
    part("entryListFields", "KQEntryListFieldList", _SS + "ENTRY_LIST_FIELDS",
         "entryListFields"),
    part("sortList", "KQSortList", _SS + "SORT", "sortList"),
    part("indexes", "KQIndexList", _SS + "INDEXES", "indexes"),
    part("archive", "KQArchiveInfoStruct", _SS + "ARCHIVE", "archive", ARCHIVE),
    part("audit", "KQAuditInfoStruct", _SS + "AUDIT", "audit"),
    part("defaultView", "const char", _SS + "DEFAULT_VIEW", "defaultView", TEXT),
    part("helpText", "const char", _SS + "HELP", "helpText", TEXT),
    part("owner", "const char", _SS + "OWNER", "owner", TEXT),
    part("changeDiary", "const char", _SS + "DIARY", "changeDiary", TEXT),
    part("properties", "KQPropList", _SS + "PROPERTIES", "properties"),
])

CREATE_SCHEMA = Change("KQCreateSchema", "CreateSchemaArgs", [
    part("schema", "KQCompoundSchema", None, "schema"),
    part("groups", "KQPermissionList", None, "permissions"),
    part("subAdminGroups", "KQInternalIdList", None, "subAdminGroups"),
    part("entryListFields", "KQEntryListFieldList", None, "entryListFields"),
    part("sortList", "KQSortList", None, "sortList"),
    part("indexes", "KQIndexList", None, "indexes"),
    part("archive", "KQArchiveInfoStruct", None, "archive", ARCHIVE),
    part("audit", "KQAuditInfoStruct", None, "audit"),
    part("defaultView", "const char", None, "defaultView", TEXT),
    part("helpText", "const char", None, "helpText", TEXT),
    part("owner", "const char", None, "owner", TEXT),
    part("changeDiary", "const char", None, "changeDiary", TEXT),
    part("properties", "KQPropList", None, "properties"),
])

# ------------------------------------------------------------------ fields
_F = "KQ_FIELD_GET_"
GET_FIELD = Read("KQGetField", "GetFieldResult", [
    out("fieldName", "char", None, "fieldName", NAME_OR_ID, NONE, "Field Name:"),
    out("mapping", "KQFieldMappingStruct", _F + "MAPPING", "mapping", MOVE, typed("fieldType"),
        ""),
    out("dataType", "unsigned int", None, "dataType", NUMBER, NONE, "Data Type:", "integer"),
    out("option", "unsigned int", None, "option", NUMBER, NONE, "Field Option:", "integer"),
    out("createMode", "unsigned int", None, "createMode", NUMBER, NONE, "Field Create Mode:",
        "integer"),
    out("bitOption", "unsigned int", None, "bitOption", NUMBER, NONE, "Field Bit Option:",
        "integer"),
    out("defaultValue", "KQValueStruct", _F + "DEFAULT", "defaultValue", MOVE, typed("dataType"),
        ""),
    out("permissions", "KQPermissionList", _F + "PERMISSIONS", "permissions", MOVE, COUNT, ""),
    out("fullPermissions", "KQPermissionList", _F + "SECOND_PERMISSIONS", "secondPermissions",
        MOVE, COUNT, "Full perm:"),
    out("limit", "KQFieldLimitStruct", _F + "LIMITS", "limit", MOVE, typed("dataType"), ""),
    out("display", "KQDisplayInstanceList", _F + "DISPLAY", "display", MOVE, ZERO, ""),
    out("helpText", "char *", _F + "HELP", "helpText", TEXT, POINTER, "Help Text:"),
    out("timestamp", "KQTimestamp", None, "lastUpdate", NUMBER, NONE, "Last Update Time:"),
    out("owner", "char", _F + "OWNER", "owner", NAME, FIRST_CHAR, "Owner:"),
    out("lastChanged", "char", _F + "LAST_CHANGER", "lastChanger", NAME, FIRST_CHAR,
        "Last Changed:"),
    out("changeDiary", "char *", _F + "DIARY", "changeDiary", TEXT, POINTER, "Change Diary:",
        "diary"),
    out("properties", "KQPropList", _F + "PROPERTIES", "properties", MOVE, COUNT, ""),
])

_FM = "KQ_FIELD_MULTIPLE_"
# The exists list travels always: the call refuses to run without it.
GET_MULTIPLE_FIELDS = Read("KQGetMultipleFields", "GetMultipleFieldsResult", [
    listed("exists", "KQBooleanList", None, "exists"),
    listed("fieldIds", "KQInternalIdList", _FM + "IDS", "fieldIds"),
    listed("names", "KQNameList", _FM + "NAMES", "names"),
    listed("mappings", "KQFieldMappingList", _FM + "MAPPINGS", "mappings"),
    listed("dataTypes", "KQUnsignedIntList", _FM + "DATA_TYPES", "dataTypes"),
    listed("options", "KQUnsignedIntList", _FM + "OPTIONS", "options"),
    listed("createModes", "KQUnsignedIntList", _FM + "CREATE_MODES", "createModes"),
    listed("bitOptions", "KQUnsignedIntList", _FM + "BIT_OPTIONS", "bitOptions"),
    listed("defaultValues", "KQValueList", _FM + "DEFAULTS", "defaultValues"),
    listed("permissions", "KQPermissionListList", _FM + "PERMISSIONS", "permissions"),
    listed("fullPermissions", "KQPermissionListList", _FM + "SECOND_PERMISSIONS",
           "secondPermissions"),
    listed("limits", "KQFieldLimitList", _FM + "LIMITS", "limits"),
    listed("displays", "KQDisplayInstanceListList", _FM + "DISPLAY", "displays"),
    listed("helpTexts", "KQTextStringList", _FM + "HELP", "helpTexts", TEXTS),
    listed("timestamps", "KQTimestampList", _FM + "CHANGE_TIMES", "lastUpdates"),
    listed("owners", "KQNameList", _FM + "OWNERS", "owners"),
    listed("lastChanged", "KQNameList", _FM + "LAST_CHANGERS", "lastChangers"),
    listed("changeDiaries", "KQTextStringList", _FM + "DIARIES", "changeDiaries", TEXTS),
    listed("properties", "KQPropListList", _FM + "PROPERTIES", "properties", MOVE_AS),
])

_FS = "KQ_FIELD_SET_"
# The two option flags are the call's own.
SET_FIELD = Change("KQSetField", "SetFieldArgs", [
    part("newName", "const char", _FS + "NAME", "newName", TEXT),
    part("mapping", "KQFieldMappingStruct", _FS + "MAPPING", "mapping"),
    part("option", "unsigned int", _FS + "OPTION", "option"),
    part("createMode", "unsigned int", _FS + "CREATE_MODE", "createMode"),
    part("bitOption", "unsigned int", _FS + "BIT_OPTION", "bitOption"),
    part("defaultValue", "KQValueStruct", _FS + "DEFAULT", "defaultValue"),
    part("permissions", "KQPermissionList", _FS + "PERMISSIONS", "permissions"),
    part("limit", "KQFieldLimitStruct", _FS + "LIMITS", "limit", LIMIT),
    part("display", "KQDisplayInstanceList", _FS + "DISPLAY", "display"),
    part("helpText", "const char", _FS + "HELP", "helpText", TEXT),
    part("owner", "const char", _FS + "OWNER", "owner", TEXT),
    part("changeDiary", "const char", _FS + "DIARY", "changeDiary", TEXT),
    part("properties", "KQPropList", _FS + "PROPERTIES", "properties"),
])

CREATE_FIELD = Change("KQCreateField", "CreateFieldArgs", [
    part("fieldName", "const char", None, "fieldName", TEXT),
    part("mapping", "KQFieldMappingStruct", None, "mapping"),
    part("defaultValue", "KQValueStruct", None, "defaultValue"),
    part("permissions", "KQPermissionList", None, "permissions"),
    part("limit", "KQFieldLimitStruct", None, "limit", LIMIT),
    part("display", "KQDisplayInstanceList", None, "display"),
    part("helpText", "const char", None, "helpText", TEXT),
    part("owner", "const char", None, "owner", TEXT),
    part("changeDiary", "const char", None, "changeDiary", TEXT),
    part("properties", "KQPropList", None, "properties"),
])

# ------------------------------------------------------------------ views
_V = "KQ_VUI_GET_"
GET_VUI = Read("KQGetVUI", "GetVUIResult", [
    out("name", "char", None, "name", NAME, NONE, "VUI Name:"),
    out("locale", "char", None, "locale", NAME, NONE, "Locale:"),
    out("vuiType", "unsigned int", None, "vuiType", NUMBER, NONE, "VUI Type:", "integer"),
    out("displayProperties", "KQPropList", _V + "DISPLAY_PROPS", "displayProperties", MOVE,
        COUNT, ""),
    out("helpText", "char *", _V + "HELP_TEXT", "helpText", TEXT, POINTER, "Help Text:"),
    out("timestamp", "KQTimestamp", None, "changed", NUMBER, NONE, "Last Update Time:"),
    out("owner", "char", _V + "OWNER", "owner", NAME, FIRST_CHAR, "Owner:"),
    out("lastChanged", "char", _V + "LAST_CHANGED", "lastChanged", NAME, FIRST_CHAR,
        "Last Changed:"),
    out("changeDiary", "char *", _V + "CHANGE_DIARY", "changeDiary", TEXT, POINTER,
        "Change Diary:", "diary"),
    out("properties", "KQPropList", _V + "OBJECT_PROPS", "objectProperties", MOVE, COUNT, ""),
])

_VM = "KQ_VUI_MULTI_"
GET_MULTIPLE_VUIS = Read("KQGetMultipleVUIs", "GetMultipleVUIsResult", [
    listed("exists", "KQBooleanList", _VM + "EXISTS", "exists"),
    listed("ids", "KQInternalIdList", _VM + "IDS", "ids"),
    listed("names", "KQNameList", _VM + "NAMES", "names"),
    listed("locales", "KQLocaleList", _VM + "LOCALES", "locales", MOVE_AS),
    listed("vuiTypes", "KQUnsignedIntList", _VM + "TYPES", "vuiTypes"),
    listed("displayProperties", "KQPropListList", _VM + "DISPLAY_PROPS", "displayProperties",
           MOVE_AS),
    listed("helpTexts", "KQTextStringList", _VM + "HELP_TEXTS", "helpTexts", TEXTS),
    listed("timestamps", "KQTimestampList", _VM + "TIMESTAMPS", "changed"),
    listed("owners", "KQNameList", _VM + "OWNERS", "owners"),
    listed("lastChanged", "KQNameList", _VM + "LAST_CHANGED", "lastChanged"),
    listed("changeDiaries", "KQTextStringList", _VM + "CHANGE_DIARIES", "changeDiaries", TEXTS),
    listed("properties", "KQPropListList", _VM + "OBJECT_PROPS", "objectProperties", MOVE_AS),
])

_VS = "KQ_VUI_SET_"
SET_VUI = Change("KQSetVUI", "SetVUIArgs", [
    part("newName", "const char", _VS + "NAME", "newName", TEXT),
    part("locale", "const char", _VS + "LOCALE", "locale", TEXT),
    part("vuiType", "unsigned int", _VS + "TYPE", "vuiType"),
    part("displayProperties", "KQPropList", _VS + "DISPLAY_PROPS", "displayProperties"),
    part("helpText", "const char", _VS + "HELP_TEXT", "helpText", TEXT),
    part("owner", "const char", _VS + "OWNER", "owner", TEXT),
    part("changeDiary", "const char", _VS + "CHANGE_DIARY", "changeDiary", TEXT),
    part("properties", "KQPropList", _VS + "OBJECT_PROPS", "objectProperties"),
])

CREATE_VUI = Change("KQCreateVUI", "CreateVUIArgs", [
    part("name", "const char", None, "name", TEXT),
    part("locale", "const char", None, "locale", TEXT),
    part("displayProperties", "KQPropList", None, "displayProperties"),
    part("helpText", "const char", None, "helpText", TEXT),
    part("owner", "const char", None, "owner", TEXT),
    part("changeDiary", "const char", None, "changeDiary", TEXT),
    part("properties", "KQPropList", None, "objectProperties"),
])

# ------------------------------------------------------------------ tasks
CREATE_TASK = Change("KQCreateTask", "CreateTaskArgs", [
    part("text", "const char", "KQ_TASK_CREATE_TEXT", "text", TEXT),
    part("properties", "KQPropList", "KQ_TASK_CREATE_PROPERTIES", "properties"),
    part("objects", "KQTaskObjectList", "KQ_TASK_CREATE_OBJECTS", "objects"),
])

# The new name is the call's own: it travels only when it differs.
SET_TASK = Change("KQSetTask", "SetTaskArgs", [
    part("text", "const char", "KQ_TASK_SET_TEXT", "text", TEXT),
    part("owner", "const char", "KQ_TASK_SET_SECOND_TEXT", "secondText", TEXT),
    part("properties", "KQPropList", "KQ_TASK_SET_PROPERTIES", "properties"),
])


# ------------------------------------------------------- workflow objects
# Filters, escalations and active links share their shapes; each family's
# bits are the wire schema's constants of that family.
def _workflow_get(call, reply, prefix, head, labels):
    """A get of one workflow object: `head` are the family's own outputs
    before the qualifier; `labels` the if/else action labels."""
    g = prefix + "_GET_"
    return Read(call, reply, head + [
        out("enable", "unsigned int", None, "enable", NUMBER, NONE, "Enable Flag:"),
        out("query", "KQQualifierStruct", g + "QUERY", "query", MOVE, typed("operation"), ""),
        out("ifActions", labels[2], g + "IF_ACTIONS", "ifActions", MOVE, COUNT, labels[0]),
        out("elseActions", labels[2], g + "ELSE_ACTIONS", "elseActions", MOVE, COUNT,
            labels[1]),
        out("helpText", "char *", g + "HELP", "helpText", TEXT, POINTER, "Help Text:"),
        out("timestamp", "KQTimestamp", None, "changed", NUMBER, NONE, "Last Update Time:"),
        out("owner", "char", g + "OWNER", "owner", NAME, FIRST_CHAR, "Owner:"),
        out("lastChanged", "char", g + "LAST_CHANGER", "lastChanger", NAME, FIRST_CHAR,
            "Last Changed:"),
        out("changeDiary", "char *", g + "DIARY", "changeDiary", TEXT, POINTER, "Change Diary:",
            "diary"),
        out("properties", "KQPropList", g + "PROPERTIES", "properties", MOVE, COUNT, ""),
    ])


def _workflow_multiple(call, reply, prefix, head, actions):
    m = prefix + "_MULTIPLE_"
    return Read(call, reply, [
        listed("exists", "KQBooleanList", m + "EXISTS", "exists"),
        listed("names", "KQNameList", m + "NAMES", "names"),
    ] + head + [
        listed("enables", "KQUnsignedIntList", m + "ENABLES", "enables"),
        listed("queries", "KQQualifierList", m + "QUERIES", "queries"),
        listed("ifActions", actions, m + "IF_ACTIONS", "ifActions"),
        listed("elseActions", actions, m + "ELSE_ACTIONS", "elseActions"),
        listed("helpTexts", "KQTextStringList", m + "HELP", "helpTexts", TEXTS),
        listed("timestamps", "KQTimestampList", m + "CHANGE_TIMES", "changed"),
        listed("owners", "KQNameList", m + "OWNERS", "owners"),
        listed("lastChanged", "KQNameList", m + "LAST_CHANGERS", "lastChangers"),
        listed("changeDiaries", "KQTextStringList", m + "DIARIES", "changeDiaries", TEXTS),
        listed("properties", "KQPropListList", m + "PROPERTIES", "properties", MOVE_AS),
    ])


def _workflow_change(call, request, prefix, head, actions, tail=()):
    """A change (prefix given) or create (prefix None) of a workflow object:
    its optional parts after the family's own `head`. The new name is the
    call's own; numbers that create takes by value are not parts there."""
    def bit(name):
        return None if prefix is None else prefix + "_SET_" + name
    return Change(call, request, list(head) + [
        part("forms", "KQWorkflowConnectStruct", bit("FORMS"), "forms", PACKED),
    ] + ([part("enable", "unsigned int", bit("ENABLE"), "enable")] if prefix else []) + [
        part("query", "KQQualifierStruct", bit("QUERY"), "query"),
        part("ifActions", actions, bit("IF_ACTIONS"), "ifActions"),
        part("elseActions", actions, bit("ELSE_ACTIONS"), "elseActions"),
        part("helpText", "const char", bit("HELP"), "helpText", TEXT),
        part("owner", "const char", bit("OWNER"), "owner", TEXT),
        part("changeDiary", "const char", bit("DIARY"), "changeDiary", TEXT),
        part("properties", "KQPropList", bit("PROPERTIES"), "properties"),
    ] + list(tail))


_FG = "KQ_FILTER_GET_"
GET_FILTER = _workflow_get("KQGetFilter", "GetFilterResult", "KQ_FILTER", [
    out("order", "unsigned int", None, "order", NUMBER, NONE, "Filter order:"),
    out("forms", "KQWorkflowConnectStruct", None, "forms", FORMS, typed("type"), "Schema List:"),
    out("operationMask", "unsigned int", None, "operationMask", NUMBER, NONE,
        "Operations Bitmask:"),
], ("Filter If", "Filter Else", "KQFilterActionList"))
GET_FILTER = GET_FILTER._replace(outputs=GET_FILTER.outputs + [
    out("errorOptions", "unsigned int", _FG + "ERROR_OPTIONS", "errorOptions", NUMBER, NONE,
        "ErrorFilter Options Bitmask:"),
    out("errorName", "char", _FG + "ERROR_NAME", "errorFilter", NAME, FIRST_CHAR,
        "ErrorFilter Name:"),
])

_FM_ = "KQ_FILTER_MULTIPLE_"
GET_MULTIPLE_FILTERS = _workflow_multiple("KQGetMultipleFilters", "GetMultipleFiltersResult",
                                          "KQ_FILTER", [
    listed("orders", "KQUnsignedIntList", _FM_ + "ORDERS", "orders"),
    listed("forms", "KQWorkflowConnectList", _FM_ + "FORMS", "forms", FORM_LISTS),
    listed("operationMasks", "KQUnsignedIntList", _FM_ + "OPERATIONS", "operationMasks"),
], "KQFilterActionListList")
GET_MULTIPLE_FILTERS = GET_MULTIPLE_FILTERS._replace(outputs=GET_MULTIPLE_FILTERS.outputs + [
    listed("errorOptions", "KQUnsignedIntList", _FM_ + "ERROR_OPTIONS", "errorOptions"),
    listed("errorNames", "KQNameList", _FM_ + "ERROR_NAMES", "errorFilters"),
])

_FILTER_ERROR_PARTS = (
    part("errorName", "const char", "KQ_FILTER_SET_ERROR_NAME", "errorFilter", TEXT),
)
SET_FILTER = _workflow_change("KQSetFilter", "SetFilterArgs", "KQ_FILTER", [
    part("order", "unsigned int", "KQ_FILTER_SET_ORDER", "order"),
], "KQFilterActionList", [
    part("operationMask", "unsigned int", "KQ_FILTER_SET_OPERATIONS", "operationMask"),
    part("errorOptions", "unsigned int", "KQ_FILTER_SET_ERROR_OPTIONS", "errorOptions"),
    *_FILTER_ERROR_PARTS,
])
CREATE_FILTER = _workflow_change("KQCreateFilter", "CreateFilterArgs", None, [],
                                 "KQFilterActionList", [
    part("errorName", "const char", None, "errorFilter", TEXT),
])

GET_ESCALATION = _workflow_get("KQGetEscalation", "GetEscalationResult", "KQ_ESCALATION", [
    out("time", "KQEscalationTmStruct", None, "time", MOVE, NONE, ""),
    out("forms", "KQWorkflowConnectStruct", None, "forms", FORMS, typed("type"), "Schema List:"),
], ("Escalation If", "Escalation Else", "KQFilterActionList"))
GET_MULTIPLE_ESCALATIONS = _workflow_multiple(
    "KQGetMultipleEscalations", "GetMultipleEscalationsResult", "KQ_ESCALATION", [
        listed("times", "KQEscalationTmList", "KQ_ESCALATION_MULTIPLE_TIMES", "times"),
        listed("forms", "KQWorkflowConnectList", "KQ_ESCALATION_MULTIPLE_FORMS", "forms",
               FORM_LISTS),
    ], "KQFilterActionListList")
SET_ESCALATION = _workflow_change("KQSetEscalation", "SetEscalationArgs", "KQ_ESCALATION", [
    part("time", "KQEscalationTmStruct", "KQ_ESCALATION_SET_TIME", "time"),
], "KQFilterActionList")
CREATE_ESCALATION = _workflow_change("KQCreateEscalation", "CreateEscalationArgs", None, [
    part("time", "KQEscalationTmStruct", None, "time"),
], "KQFilterActionList")


_AG = "KQ_ACTIVE_LINK_GET_"
GET_ACTIVE_LINK = _workflow_get("KQGetActiveLink", "GetActiveLinkResult", "KQ_ACTIVE_LINK", [
    out("order", "unsigned int", None, "order", NUMBER, NONE, "Execution order:"),
    out("forms", "KQWorkflowConnectStruct", None, "forms", FORMS, typed("type"), "Schema List:"),
    out("assignedGroups", "KQInternalIdList", _AG + "ASSIGNED_GROUPS", "assignedGroups", MOVE,
        COUNT, "Assigned Group List:"),
    out("groups", "KQInternalIdList", _AG + "GROUPS", "groups", MOVE, COUNT, "Group List:"),
    out("executeMask", "unsigned int", None, "executeMask", NUMBER, NONE, "Execute Bitmask:"),
    out("controlField", "KQInternalId", None, "controlField", NUMBER, NONE, "Control Field:"),
    out("focusField", "KQInternalId", None, "focusField", NUMBER, NONE, "Focus Field:"),
], ("If", "Else", "KQActiveLinkActionList"))
GET_ACTIVE_LINK = GET_ACTIVE_LINK._replace(outputs=GET_ACTIVE_LINK.outputs + [
    out("errorOptions", "unsigned int", _AG + "ERROR_OPTIONS", "errorOptions", NUMBER, NONE,
        "Error active link Options Bitmask:"),
    out("errorName", "char", _AG + "ERROR_NAME", "errorHandler", NAME, FIRST_CHAR,
        "Error active link Name:"),
])


def _printed(read, *pairs):
    """The read's printed outputs in argument order, but each `first` of the
    (first, then) pairs moved right before its `then`."""
    names = [o.name for o in read.outputs if o.label is not None]
    for first, then in pairs:
        names.remove(first)
        names.insert(names.index(then), first)
    return read._replace(printed=tuple(names))


# The group list is printed before the assigned group list, which comes
# first among the arguments.
GET_ACTIVE_LINK = _printed(GET_ACTIVE_LINK, ("groups", "assignedGroups"))

_AM = "KQ_ACTIVE_LINK_MULTIPLE_"
GET_MULTIPLE_ACTIVE_LINKS = _workflow_multiple(
    "KQGetMultipleActiveLinks", "GetMultipleActiveLinksResult", "KQ_ACTIVE_LINK", [
        listed("orders", "KQUnsignedIntList", _AM + "ORDERS", "orders"),
        listed("forms", "KQWorkflowConnectList", _AM + "FORMS", "forms", FORM_LISTS),
        listed("assignedGroups", "KQInternalIdListList", _AM + "ASSIGNED_GROUPS",
               "assignedGroups"),
        listed("groups", "KQInternalIdListList", _AM + "GROUPS", "groups"),
        listed("executeMasks", "KQUnsignedIntList", _AM + "EXECUTE_MASKS", "executeMasks"),
        listed("controlFields", "KQInternalIdList", _AM + "CONTROL_FIELDS", "controlFields"),
        listed("focusFields", "KQInternalIdList", _AM + "FOCUS_FIELDS", "focusFields"),
    ], "KQActiveLinkActionListList")
GET_MULTIPLE_ACTIVE_LINKS = GET_MULTIPLE_ACTIVE_LINKS._replace(
    outputs=GET_MULTIPLE_ACTIVE_LINKS.outputs + [
        listed("errorOptions", "KQUnsignedIntList", _AM + "ERROR_OPTIONS", "errorOptions"),
        listed("errorNames", "KQNameList", _AM + "ERROR_NAMES", "errorHandlers"),
    ])

_AS = "KQ_ACTIVE_LINK_SET_"
SET_ACTIVE_LINK = _workflow_change("KQSetActiveLink", "SetActiveLinkArgs", "KQ_ACTIVE_LINK", [
    part("order", "unsigned int", _AS + "ORDER", "order"),
    part("groups", "KQInternalIdList", _AS + "GROUPS", "groups"),
    part("executeMask", "unsigned int", _AS + "EXECUTE_MASK", "executeMask"),
    part("controlField", "KQInternalId", _AS + "CONTROL_FIELD", "controlField"),
    part("focusField", "KQInternalId", _AS + "FOCUS_FIELD", "focusField"),
], "KQActiveLinkActionList", [
    part("errorOptions", "unsigned int", _AS + "ERROR_OPTIONS", "errorOptions"),
    part("errorName", "const char", _AS + "ERROR_NAME", "errorHandler", TEXT),
])
# Create takes the control and focus fields by pointer (absent: 0).
CREATE_ACTIVE_LINK = _workflow_change("KQCreateActiveLink", "CreateActiveLinkArgs", None, [
    part("groups", "KQInternalIdList", None, "groups"),
    part("controlField", "KQInternalId", None, "controlField"),
    part("focusField", "KQInternalId", None, "focusField"),
], "KQActiveLinkActionList", [
    part("errorName", "const char", None, "errorHandler", TEXT),
])


# ------------------------------------------------------------- containers
_CG = "KQ_CONTAINER_GET_"
GET_CONTAINER = Read("KQGetContainer", "GetContainerResult", [
    out("assignedGroups", "KQPermissionList", _CG + "SECOND_PERMISSIONS", "secondPermissions",
        MOVE, COUNT, "A"),
    out("groups", "KQPermissionList", _CG + "PERMISSIONS", "permissions", MOVE, COUNT, "G"),
    out("subAdminGroups", "KQInternalIdList", _CG + "SUBADMINS", "subadmins", MOVE, COUNT,
        "Sub Admin Group List:"),
    out("ownerObjects", "KQContainerOwnerObjList", _CG + "OWNER_OBJECTS", "ownerObjects", MOVE,
        COUNT, ""),
    out("label", "char *", _CG + "LABEL", "label", TEXT, POINTER, "Label:"),
    out("description", "char *", _CG + "DESCRIPTION", "description", TEXT, POINTER,
        "Description:"),
    out("type", "unsigned int", _CG + "TYPE", "type", NUMBER, NONE, "Type:"),
    out("references", "KQReferenceList", _CG + "REFERENCES", "references", MOVE, COUNT, ""),
    out("helpText", "char *", _CG + "HELP", "helpText", TEXT, POINTER, "Help Text:"),
    out("owner", "char", _CG + "OWNER", "owner", NAME, FIRST_CHAR, "Owner:"),
    out("timestamp", "KQTimestamp", None, "changed", NUMBER, NONE, "Last Update Time:"),
    out("lastChanged", "char", _CG + "LAST_CHANGER", "lastChanger", NAME, FIRST_CHAR,
        "Last Changed:"),
    out("changeDiary", "char *", _CG + "DIARY", "changeDiary", TEXT, POINTER, "Change Diary:",
        "diary"),
    out("properties", "KQPropList", _CG + "PROPERTIES", "properties", MOVE, COUNT, ""),
])
# The group permissions ("G") are printed before the assigned ones ("A"),
# and the time of the last change before the owner, as in every definition's
# tail.
GET_CONTAINER = _printed(GET_CONTAINER, ("groups", "assignedGroups"), ("timestamp", "owner"))

_CM = "KQ_CONTAINER_MULTIPLE_"
GET_MULTIPLE_CONTAINERS = Read("KQGetMultipleContainers", "GetMultipleContainersResult", [
    listed("exists", "KQBooleanList", _CM + "EXISTS", "exists"),
    listed("names", "KQNameList", _CM + "NAMES", "names"),
    listed("assignedGroups", "KQPermissionListList", _CM + "SECOND_PERMISSIONS",
           "secondPermissions"),
    listed("groups", "KQPermissionListList", _CM + "PERMISSIONS", "permissions"),
    listed("subAdminGroups", "KQInternalIdListList", _CM + "SUBADMINS", "subadmins"),
    listed("ownerObjects", "KQContainerOwnerObjListList", _CM + "OWNER_OBJECTS", "ownerObjects"),
    listed("labels", "KQTextStringList", _CM + "LABELS", "labels", TEXTS),
    listed("descriptions", "KQTextStringList", _CM + "DESCRIPTIONS", "descriptions", TEXTS),
    listed("types", "KQUnsignedIntList", _CM + "TYPES", "types"),
    listed("references", "KQReferenceListList", _CM + "REFERENCES", "references"),
    listed("helpTexts", "KQTextStringList", _CM + "HELP", "helpTexts", TEXTS),
    listed("owners", "KQNameList", _CM + "OWNERS", "owners"),
    listed("timestamps", "KQTimestampList", _CM + "CHANGE_TIMES", "changed"),
    listed("lastChanged", "KQNameList", _CM + "LAST_CHANGERS", "lastChangers"),
    listed("changeDiaries", "KQTextStringList", _CM + "DIARIES", "changeDiaries", TEXTS),
    listed("properties", "KQPropListList", _CM + "PROPERTIES", "properties", MOVE_AS),
])


def _container_change(call, request, prefix):
    def bit(name):
        return None if prefix is None else prefix + name
    return Change(call, request, [
        part("groups", "KQPermissionList", bit("PERMISSIONS"), "permissions"),
        part("subAdminGroups", "KQInternalIdList", bit("SUBADMINS"), "subadmins"),
        part("ownerObjects", "KQContainerOwnerObjList", bit("OWNER_OBJECTS"), "ownerObjects"),
        part("label", "const char", bit("LABEL"), "label", TEXT),
        part("description", "const char", bit("DESCRIPTION"), "description", TEXT),
    ] + ([part("type", "unsigned int", bit("TYPE"), "type")] if prefix else []) + [
        part("references", "KQReferenceList", bit("REFERENCES"), "references"),
        part("helpText", "const char", bit("HELP"), "helpText", TEXT),
        part("owner", "const char", bit("OWNER"), "owner", TEXT),
        part("changeDiary", "const char", bit("DIARY"), "changeDiary", TEXT),
        part("properties", "KQPropList", bit("PROPERTIES"), "properties"),
    ])


SET_CONTAINER = _container_change("KQSetContainer", "SetContainerArgs", "KQ_CONTAINER_SET_")
CREATE_CONTAINER = _container_change("KQCreateContainer", "CreateContainerArgs", None)


# ----------------------------------------------------------- entry points
# Names and types come always (the call requires both outputs).
_EP = "KQ_ENTRY_POINT_WANT_"
GET_MULTIPLE_ENTRY_POINTS = Read("KQGetMultipleEntryPoints", "GetMultipleEntryPointsResult", [
    out("names", "KQNameList", None, "names", MOVE, COUNT, "Entry Point Name:"),
    out("types", "KQUnsignedIntList", None, "types", MOVE, COUNT, "Entry Point Type:"),
    listed("displayLabels", "KQTextStringList", _EP + "DISPLAY_LABEL", "displayLabels", TEXTS),
    listed("ownerApps", "KQNameList", _EP + "OWNER_APP", "ownerApps"),
    listed("ownerAppLabels", "KQTextStringList", _EP + "OWNER_APP_LABEL", "ownerAppLabels", TEXTS),
    listed("permissions", "KQPermissionListList", _EP + "PERMISSIONS", "permissions"),
    listed("ownerObjects", "KQContainerOwnerObjListList", _EP + "OWNER_OBJECTS", "ownerObjects"),
    listed("descriptions", "KQTextStringList", _EP + "DESCRIPTION", "descriptions", TEXTS),
    listed("references", "KQReferenceListList", _EP + "REFERENCES", "references"),
    listed("helpTexts", "KQTextStringList", _EP + "HELP_TEXT", "helpTexts", TEXTS),
    listed("timestamps", "KQTimestampList", _EP + "CHANGE_TIME", "changeTimes"),
    listed("properties", "KQPropListList", _EP + "PROPERTIES", "properties", MOVE_AS),
])

# ------------------------------------------------------------------ character menus
# The refresh code and the time stamp come back always and are not cleared.
_MENU = "KQ_CHARMENU_GET_"
GET_CHAR_MENU = Read("KQGetCharMenu", "GetCharMenuResult", [
    out("refreshCode", "unsigned int", None, "refreshCode", NUMBER, NONE, "Refresh code:",
        "integer"),
    out("menu", "KQCharMenuStruct", _MENU + "MENU", "menu", MOVE, typed("menuType"), ""),
    out("helpText", "char *", _MENU + "HELP", "helpText", TEXT, POINTER, "Help Text:"),
    out("timestamp", "KQTimestamp", None, "changed", NUMBER, NONE, "Last Update Time:"),
    out("owner", "char", _MENU + "OWNER", "owner", NAME, FIRST_CHAR, "Owner:"),
    out("lastChanged", "char", _MENU + "LAST_CHANGER", "lastChanger", NAME, FIRST_CHAR,
        "Last Changed:"),
    out("changeDiary", "char *", _MENU + "DIARY", "changeDiary", TEXT, POINTER, "Change Diary:",
        "diary"),
    out("properties", "KQPropList", _MENU + "PROPERTIES", "properties", MOVE, COUNT, ""),
])

_MENUS = "KQ_CHARMENU_MULTIPLE_"
GET_MULTIPLE_CHAR_MENUS = Read("KQGetMultipleCharMenus", "GetMultipleCharMenusResult", [
    listed("exists", "KQBooleanList", _MENUS + "EXISTS", "exists"),
    listed("names", "KQNameList", _MENUS + "NAMES", "names"),
    listed("refreshCodes", "KQUnsignedIntList", _MENUS + "REFRESH", "refreshCodes"),
    listed("menus", "KQCharMenuStructList", _MENUS + "MENUS", "menus"),
    listed("helpTexts", "KQTextStringList", _MENUS + "HELP", "helpTexts", TEXTS),
    listed("timestamps", "KQTimestampList", _MENUS + "CHANGE_TIMES", "changed"),
    listed("owners", "KQNameList", _MENUS + "OWNERS", "owners"),
    listed("lastChanged", "KQNameList", _MENUS + "LAST_CHANGERS", "lastChangers"),
    listed("changeDiaries", "KQTextStringList", _MENUS + "DIARIES", "changeDiaries", TEXTS),
    listed("properties", "KQPropListList", _MENUS + "PROPERTIES", "properties", MOVE_AS),
])

# The new name is the call's own: it travels only when it differs.
_MENU_SET = "KQ_CHARMENU_SET_"
SET_CHAR_MENU = Change("KQSetCharMenu", "SetCharMenuArgs", [
    part("refreshCode", "unsigned int", _MENU_SET + "REFRESH", "refreshCode"),
    part("menu", "KQCharMenuStruct", _MENU_SET + "MENU", "menu"),
    part("helpText", "const char", _MENU_SET + "HELP", "helpText", TEXT),
    part("owner", "const char", _MENU_SET + "OWNER", "owner", TEXT),
    part("changeDiary", "const char", _MENU_SET + "DIARY", "changeDiary", TEXT),
    part("properties", "KQPropList", _MENU_SET + "PROPERTIES", "properties"),
])

CREATE_CHAR_MENU = Change("KQCreateCharMenu", "CreateCharMenuArgs", [
    part("menu", "KQCharMenuStruct", None, "menu"),
    part("helpText", "const char", None, "helpText", TEXT),
    part("owner", "const char", None, "owner", TEXT),
    part("changeDiary", "const char", None, "changeDiary", TEXT),
    part("properties", "KQPropList", None, "properties"),
])

READS = [GET_SCHEMA, GET_MULTIPLE_SCHEMAS, GET_FIELD, GET_MULTIPLE_FIELDS, GET_VUI,
         GET_MULTIPLE_VUIS, GET_FILTER, GET_MULTIPLE_FILTERS, GET_ESCALATION,
         GET_MULTIPLE_ESCALATIONS, GET_ACTIVE_LINK, GET_MULTIPLE_ACTIVE_LINKS,
         GET_CONTAINER, GET_MULTIPLE_CONTAINERS, GET_MULTIPLE_ENTRY_POINTS, GET_CHAR_MENU,
         GET_MULTIPLE_CHAR_MENUS]
CHANGES = [SET_SCHEMA, CREATE_SCHEMA, SET_FIELD, CREATE_FIELD, SET_VUI, CREATE_VUI,
           CREATE_TASK, SET_TASK, SET_FILTER, CREATE_FILTER, SET_ESCALATION, CREATE_ESCALATION,
           SET_ACTIVE_LINK, CREATE_ACTIVE_LINK, SET_CONTAINER, CREATE_CONTAINER, SET_CHAR_MENU,
           CREATE_CHAR_MENU]
