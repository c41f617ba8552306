"""The version steps: what each procedure's request and reply do when a call
crosses from one protocol version to the next.

This module is the one source of the step tables (gen_steps.py turns it into
code). A step is named by its older version n: its argument adapter turns a
request of version n+1 into one of version n, its result adapter a reply of
version n into one of version n+1. For every stub that reaches a step the
table gives one action:

  map      the same procedure's stub of the adjacent version; the record goes
           on as it is. The generator chooses it wherever the two versions'
           records share their memory (layouts.py), and only there.
  convert  the record is converted into a scratch record of the adjacent
           layout by a conversion program the generator derives from the two
           layouts: members are matched by name, copied where their memory is
           alike and converted member by member where it is not.
  recode   a conversion as above where the two layouts differ only in what
           the older one leaves out (a procedure the version steps treat as
           mapped, whose older layout this library declares as a record of
           its own).
  check    a hand-written check reads the request (`checks` names it): the
           record goes on as it is when it passes, else the call is refused
           with the check's status. The records must share their memory.
  keep     a reply that keeps the older layout and stub (`keep_results`):
           records without a control record that the caller reads as they
           stand.
  rewrite  a request that keeps its layout but has a member rewritten
           (`rewrite_args` names the hand-written RecordRewrite): the record
           is copied into a scratch record, the member replaced by a copy the
           step owns, released (wiped) after the call.
  emulate  a procedure the older version lacks, served by a hand-written
           stand-in of a stub (`emulate`: the stand-in and the hand-written
           finishing step that turns its reply into the reply of the
           adjacent version on the way up).
  refuse   the call ends with a status before anything is sent. Every
           procedure that the older version lacks is refused with 288 (the
           request would reach a server that has no such procedure under a
           version number that does not describe it); `stale` lists stubs of
           other versions refused when a rerun after a step-down meets them.

A step whose control record changes converts every procedure whose records
differ (`convert_changed`), besides those it names.

Every difference between two layouts is declared in PAIRS: the members lost
on the way (`lost`), the members the newer layout adds and the conversion
leaves empty or fills (`gained`), renamed members (`rename`: target member ->
source member), union arms the target cannot carry (`lost_arms`, refused with
288 unless `arm_hooks` name a hand-written replacement; an arm hook may also
turn a tag both layouts carry into another), lost members that must hold
their unset value (0, empty, none) for the record to go down, else 288
(`unset`, lost without being named in `lost` too), tags whose data the target lacks and that go on alone only while
that data is unset (`unset_arms`), a 32-bit
word that the other layout holds as the first item of a fixed vector of
words (`first`: the target members; the other items go down lost and come
up zero), deep copies filling a
gained member from another (`duplicate`: gained member -> copied member) and a
hand-written finishing step (`fixup`), texts cut to fewer bytes than the
newer layout allows (`cut`: member -> the older layout's bound; the cut never
splits a character) and a hand-written converter of the whole pair (`hook`,
for the control records and for layouts of different forms), and a list that the other layout holds as one
member of a struct beside members of its own (`embed`: that member; the
struct's other members are the ones lost or gained), and target members that
a hand-written hook fills from the whole source record (`hooks`: member ->
(hook, the filter that releases what the hook built)). A step with `fit_names`
refuses (288) a request whose top-level texts do not fit the older layout's
tighter bound as they stand: they name the object the call is about, and a
cut name could name another one. `refuse_results` refuses replies of
procedures whose requests the step refuses too. Fixed character arrays of another size are cut
(at a character) or widened without a declaration. The generator fails on
any difference not declared here, so a new layout cannot slip through a step
unconverted.
"""
from collections import namedtuple

Step = namedtuple("Step", "args results recode_args recode_results stale checks "
                         "convert_changed keep_results structured_results unwrap_client_string "
                         "refuse_args refuse_results fit_names rewrite_args emulate")
Pair = namedtuple("Pair", "lost gained rename lost_arms arm_hooks duplicate fixup cut hook embed "
                         "hooks first unset unset_arms")


def step(args=(), results=(), recode_args=(), recode_results=(), stale=(), checks=None,
         convert_changed=False, keep_results=(), structured_results=(),
         unwrap_client_string=False, refuse_args=(), refuse_results=(), fit_names=False,
         rewrite_args=None, emulate=None):
    return Step(tuple(args), tuple(results), tuple(recode_args), tuple(recode_results),
                tuple(stale), dict(checks or {}), convert_changed, tuple(keep_results),
                tuple(structured_results), unwrap_client_string, tuple(refuse_args),
                tuple(refuse_results), fit_names, dict(rewrite_args or {}),
                dict(emulate or {}))


def pair(lost=(), gained=(), rename=None, lost_arms=(), arm_hooks=None, duplicate=None,
         fixup=None, cut=None, hook=None, embed=None, hooks=None, first=(), unset=(),
         unset_arms=()):
    # A member that must be unset to go down is lost on the way.
    lost = tuple(lost) + tuple(member for member in unset if member not in lost)
    return Pair(lost, tuple(gained), dict(rename or {}), tuple(lost_arms),
                dict(arm_hooks or {}), dict(duplicate or {}), fixup, dict(cut or {}), hook, embed,
                dict(hooks or {}), tuple(first), tuple(unset), tuple(unset_arms))


NOT_SUPPORTED_BY_SERVER = 288

# Procedures whose version-11 stub reaches step 12 only in a rerun after a
# version-11 server refused the call for its version: version 10 cannot
# express them either.
_REFUSED_BELOW_11 = ("KQGETMULTIPLEFILTERS", "KQGETMULTIPLEESCALATIONS",
                     "KQGETMULTIPLECONTAINERS", "KQGETMULTIPLECHARMENUS", "KQGETMULTIPLEVUIS",
                     "KQUNIMPORT", "KQGETMULTIPLEENTRYPOINTS", "KQGETLISTROLE",
                     "KQENDBULKENTRYTRANSACTION")

# The definition calls that version 15 gave two trailing texts.
_DEFINITION_CHANGES = ("KQSETSCHEMA", "KQCREATESCHEMA", "KQDELETESCHEMA", "KQSETCHARMENU",
                       "KQCREATECHARMENU", "KQDELETECHARMENU", "KQSETFILTER", "KQCREATEFILTER",
                       "KQDELETEFILTER", "KQEXPORT", "KQIMPORT", "KQSETACTIVELINK",
                       "KQCREATEACTIVELINK", "KQDELETEACTIVELINK", "KQSETESCALATION",
                       "KQCREATEESCALATION", "KQDELETEESCALATION", "KQSETCONTAINER",
                       "KQCREATECONTAINER", "KQDELETECONTAINER", "KQSETIMAGE", "KQCREATEIMAGE",
                       "KQDELETEIMAGE")

# The user and group calls, which carry no control record.
_USERS_AND_GROUPS = ("KQCREATEUSER", "KQDELETEUSER", "KQCREATEGROUP", "KQDELETEGROUP")

STEPS = {
    19: step(args=("KQCREATEGROUP", "KQCREATEOVERLAY"),
             # The overlay replies keep their layout; they are still taken
             # into a record of the step's own.
             results=("KQGETLISTGROUP", "KQCREATEOVERLAY", "KQCREATEOVERLAYFROMOBJECT")),
    18: step(args=("KQGETLISTIMAGE",)),
    17: step(args=("KQMERGEENTRY", "KQEXPANDCHARMENU", "KQENDBULKENTRYTRANSACTION"),
             # Version 18 gave the client-managed transaction the reply of
             # the XML entry calls: a version-17 reply read in that layout
             # would misread its filter status list, so it is converted.
             results=("KQVERIFYUSER", "KQEXPANDCHARMENU", "KQBEGINCLIENTMANAGEDTRANSACTION")),
    16: step(args=("KQGETLISTSCHEMA", "KQGETLISTFIELD", "KQGETLISTCHARMENU", "KQGETLISTFILTER",
                   "KQGETLISTACTIVELINK", "KQGETLISTESCALATION", "KQGETLISTNAMEBYVALUES",
                   "KQSETVUI", "KQCREATEVUI", "KQGETLISTVUI", "KQGETLISTCONTAINER",
                   "KQGETLISTENTRYWITHMULTISCHEMAFIELDS"),
             results=("KQGETVUI", "KQGETMULTIPLEVUIS")),
    15: step(args=("KQSETFIELD", "KQCREATEFIELD", "KQCREATEMULTIPLEFIELDS",
                   "KQSETMULTIPLEFIELDS", "KQCREATETASK", "KQSETTASK", "KQCOMMITTASK",
                   "KQROLLBACKTASK", "KQCREATECHECKPOINT", "KQROLLBACKTOCHECKPOINT", "KQGETTASK",
                   "KQGETLISTTASK", "KQGETLISTCHECKPOINT"),
             results=("KQGETFIELD", "KQGETMULTIPLEFIELDS")),
    14: step(args=("KQCREATEMULTIPLEFIELDS", "KQSETMULTIPLEFIELDS"),
             results=("KQGETSCHEMA", "KQGETFIELD", "KQGETCONTAINER", "KQGETACTIVELINK",
                      "KQGETMULTIPLESCHEMAS", "KQGETMULTIPLEFIELDS", "KQGETMULTIPLECONTAINERS",
                      "KQGETMULTIPLEACTIVELINKS", "KQGETLISTGROUP"),
             recode_args=_DEFINITION_CHANGES + ("KQCREATEGROUP",)),
    13: step(args=("KQCREATEACTIVELINK", "KQSETACTIVELINK", "KQCREATESCHEMA", "KQSETSCHEMA",
                   "KQCREATEFIELD", "KQSETFIELD", "KQCREATEMULTIPLEFIELDS",
                   "KQSETMULTIPLEFIELDS"),
             results=("KQGETACTIVELINK", "KQGETMULTIPLEACTIVELINKS", "KQGETSCHEMA",
                      "KQGETMULTIPLESCHEMAS", "KQGETFIELD", "KQGETMULTIPLEFIELDS",
                      "KQGETMULTIPLEEXTFIELDCANDIDATES"),
             recode_args=("KQCREATEFILTER", "KQSETFILTER", "KQCREATEESCALATION",
                          "KQSETESCALATION", "KQCREATEGROUP"),
             recode_results=("KQGETFILTER", "KQGETESCALATION", "KQGETMULTIPLEFILTERS",
                             "KQGETMULTIPLEESCALATIONS")),
    12: step(args=("KQCREATEACTIVELINK", "KQSETACTIVELINK", "KQCREATEFILTER", "KQSETFILTER",
                   "KQPROC138", "KQPROC139"),
             results=("KQGETACTIVELINK", "KQGETMULTIPLEACTIVELINKS", "KQGETFILTER",
                      "KQGETMULTIPLEFILTERS"),
             recode_args=("KQPROC137",),
             stale=[(11, name, NOT_SUPPORTED_BY_SERVER) for name in _REFUSED_BELOW_11]),
    # The control record changes layout: every procedure that carries one is
    # converted both ways. The user and group calls carry none; their names
    # are cut to the older bounds, and their replies (a bare status list)
    # keep the older stub, like the encrypted envelope's.
    11: step(args=_USERS_AND_GROUPS, convert_changed=True,
             keep_results=_USERS_AND_GROUPS + ("KQENCRYPTEDCALL",)),
    # The control record changes again; nothing else of the records does but
    # the name of procedure 58 and the records a bulk transaction embeds.
    10: step(convert_changed=True, keep_results=_USERS_AND_GROUPS + ("KQENCRYPTEDCALL",)),
    # Version 9 takes the authentication text alone where version 10 sends
    # the whole client string (`unwrap_client_string`). Version 10 grew the
    # filter and active-link actions, menus, field mappings and limits and
    # indexes; records that only gained trailing members are recoded.
    9: step(args=("KQGETLISTENTRY", "KQGETLISTENTRYWITHFIELDS", "KQSETSCHEMA", "KQCREATESCHEMA",
                  "KQSETFIELD", "KQCREATEFIELD", "KQSETCHARMENU", "KQCREATECHARMENU",
                  "KQEXPANDDDMENU", "KQEXPANDCHARMENU", "KQDELETECHARMENU", "KQDELETEFILTER",
                  "KQDELETEACTIVELINK", "KQDELETEESCALATION", "KQDELETECONTAINER",
                  "KQGETLISTCHARMENU", "KQSETFILTER", "KQCREATEFILTER", "KQSETESCALATION",
                  "KQCREATEESCALATION", "KQSETACTIVELINK", "KQCREATEACTIVELINK", "KQEXPORT",
                  "KQIMPORT",
                  # ---- group list: the password in the scrambled form.
                  "KQGETLISTGROUP"),
            results=("KQGETSCHEMA", "KQGETMULTIPLESCHEMAS", "KQGETFIELD", "KQGETMULTIPLEFIELDS",
                     "KQGETMULTIPLEEXTFIELDCANDIDATES", "KQGETCHARMENU", "KQEXPANDSSMENU",
                     "KQEXPANDDDMENU", "KQEXPANDCHARMENU", "KQGETMULTIPLECHARMENUS",
                     "KQGETFILTER", "KQGETESCALATION", "KQGETMULTIPLEFILTERS",
                     "KQGETMULTIPLEESCALATIONS", "KQGETACTIVELINK", "KQGETMULTIPLEACTIVELINKS",
                     "KQGETLISTGROUP"),
            recode_args=("KQGETLISTSCHEMA", "KQGETLISTFILTER", "KQGETLISTACTIVELINK",
                         "KQGETLISTESCALATION", "KQGETLISTCONTAINER", "KQGETLISTSCHEMAWITHALIAS",
                         "KQCREATEUSER", "KQCREATEGROUP"),
            checks={"KQEXPORT": "ExportControlIsEmpty"},
            # Version 9 asks for views by name, version 10 by form and id:
            # no id can become the name the server wants.
            refuse_args=("KQGETMULTIPLEVUIS",),
            keep_results=_USERS_AND_GROUPS + ("KQENCRYPTEDCALL",),
            structured_results=("KQGETLISTENTRYWITHFIELDS",),
            unwrap_client_string=True),
    # Version 8 knows no value of data types 12 to 14, and its filter notify
    # action lacks what version 9 added. The XML entry calls and the
    # currency ratio sets are refused (version 8 lacks them).
    8: step(args=("KQSETFILTER", "KQCREATEFILTER", "KQSETESCALATION", "KQCREATEESCALATION",
                  # ---- signals: version 8 takes the codes without their
                  # arguments, so only a list whose arguments are all empty
                  # goes down.
                  "KQSIGNAL"),
            results=("KQGETFILTER", "KQGETESCALATION", "KQGETMULTIPLEFILTERS",
                     "KQGETMULTIPLEESCALATIONS"),
            checks={"KQSETENTRY": "SetEntryValuesKnownToV8",
                    "KQCREATEENTRY": "CreateEntryValuesKnownToV8",
                    "KQMERGEENTRY": "MergeEntryValuesKnownToV8",
                    "KQCREATEFIELD": "FieldDataTypeKnownToV8",
                    "KQSIGNAL": "SignalsWithoutArguments"}),
    # Version 7 holds object names of at most 30 bytes: a request naming a
    # longer one is refused (`fit_names`), since a cut name could name
    # another object; names nested in qualifiers and actions are cut at a
    # character. It knows no value of data types 12 to 14, 37, 42 and 43.
    7: step(args=("KQGETLISTSCHEMA", "KQGETLISTGROUP", "KQGETLISTUSER", "KQVALIDATEFORMCACHE",
                  "KQGETLISTENTRY", "KQGETLISTENTRYWITHFIELDS", "KQGETENTRYSTATISTICS",
                  "KQSETFILTER", "KQCREATEFILTER", "KQSETESCALATION", "KQCREATEESCALATION",
                  "KQSETACTIVELINK", "KQCREATEACTIVELINK",
                  # definitions
                  "KQSETSCHEMA", "KQCREATESCHEMA", "KQSETFIELD", "KQCREATEFIELD",
                  "KQSETCHARMENU", "KQCREATECHARMENU", "KQEXPANDCHARMENU", "KQSETVUI",
                  "KQCREATEVUI", "KQSETCONTAINER", "KQCREATECONTAINER", "KQGETLISTCONTAINER",
                  "KQEXPORT", "KQIMPORT", "KQGETMULTIPLEFIELDS"),
            results=("KQGETFILTER", "KQGETESCALATION", "KQGETACTIVELINK",
                     "KQGETLISTSCHEMA", "KQGETLISTCHARMENU", "KQGETLISTFILTER",
                     "KQGETLISTACTIVELINK", "KQGETLISTESCALATION", "KQGETLISTNAMEBYVALUES",
                     "KQVALIDATEFORMCACHE",
                     # definitions
                     "KQGETSCHEMA", "KQGETFIELD", "KQGETCHARMENU", "KQEXPANDCHARMENU",
                     "KQGETVUI", "KQGETCONTAINER", "KQGETLISTCONTAINER", "KQGETMULTIPLEFIELDS"),
            checks={"KQSETENTRY": "SetEntryValuesKnownToV7",
                    "KQCREATEENTRY": "CreateEntryValuesKnownToV7",
                    "KQMERGEENTRY": "MergeEntryValuesKnownToV7",
                    "KQCREATEFIELD": "FieldDataTypeKnownToV7"},
            fit_names=True,
            # ---- password parts and the form list with aliases
            # Version 7 reads the password part of a "+" SQL or process
            # text under the number after it; the form list with aliases,
            # which it lacks, is served by the form list.
            rewrite_args={"KQGETLISTSQL": "kSQLPasswordPart",
                          "KQEXECUTEPROCESS": "kProcessPasswordPart"},
            emulate={"KQGETLISTSCHEMAWITHALIAS": ("EmulateGetListSchemaWithAlias",
                                                  "AddEmptyAliases")}),
}

_TRAILING_TEXTS = pair(lost=("objectText", "spareText"))
_ERROR_HANDLER = ("errorOptions", "errorHandler")
_SAMPLES = ("sampleSchema", "sampleServer")
_GUIDE_V10 = ("inputValueFieldPairs", "outputValueFieldPairs", "sampleServer", "sampleGuide")
_OPEN_DIALOG_V8 = ("windowMode", "targetLocation", "query", "noMatchContinue", "suppressEmptyList",
                   "msg", "pollingInterval", "reportString", "sortOrderList")

# Hand-written conversions of a whole record that a chain of steps runs one
# after the other, and the hand-written conversion doing both at once
# (compose.py): the control records, which change at both 11/12 and 10/11.
HOOK_CHAINS = {
    ("ControlRecord12To11", "ControlRecord11To10"): "ControlRecord12To10",
    ("ControlRecord10To11", "ControlRecord11To12"): "ControlRecord10To12",
}

PAIRS = {
    # ---- 20/19
    ("CreateGroupArgs", "CreateGroupArgsV15"): pair(lost=("arg13",)),
    ("KQOverlayObjectStruct", "KQOverlayObjectStructV17"):
        pair(lost=("spareNumber1", "spareNumber2")),
    ("GetListGroupResultV15", "GetListGroupResult"): pair(fixup="MarkGroupsByServerVersion"),
    # ---- 19/18
    ("GetListImageArgs", "GetListImageArgsV15"): pair(lost=("properties",)),
    # ---- 18/17
    ("MergeEntryArgs", "MergeEntryArgsV12"): pair(lost=("qualifier", "secondOption")),
    ("ExpandCharMenuArgs", "ExpandCharMenuArgsV15"): pair(lost=("maxItems", "wantMatchCount")),
    ("VerifyUserResultV12", "UintTripleResult"):
        pair(rename={"first": "adminFlag", "second": "subAdminFlag", "third": "customizeFlag"}),
    ("ExpandCharMenuResultV15", "ExpandCharMenuResult"): pair(gained=("matchCount",)),
    ("BeginClientManagedTransactionResultV14", "XMLEntryResult"):
        pair(rename={"output": "transactionId"}),
    ("KQFilterStatusStruct", "KQStatusStruct"):
        pair(gained=("appendedText",), fixup="CutStatusTexts"),
    # ---- 17/16
    ("GetListSchemaArgs", "GetListSchemaArgsV12"): pair(lost=("extra",)),
    ("GetListFieldArgs", "GetListFieldArgsV12"): pair(lost=("extra", "properties")),
    ("GetListCharMenuArgs", "GetListCharMenuArgsV15"): pair(lost=("spare",)),
    ("GetListWorkflowArgs", "GetListWorkflowArgsV12"): pair(lost=("extra",)),
    ("GetListNameByValuesArgs", "NameArgs"): pair(lost=("values",)),
    ("SetVUIArgs", "SetVUIArgsV12"): pair(lost=("objectProperties",)),
    ("CreateVUIArgs", "CreateVUIArgsV12"): pair(lost=("objectProperties",)),
    ("GetListVUIArgs", "GetListVUIArgsV12"): pair(lost=("extra", "properties")),
    ("GetListContainerArgs", "GetListContainerArgsV12"): pair(lost=("spareWord",)),
    ("GetVUIResultV12", "GetVUIResult"): pair(gained=("objectProperties",)),
    ("GetMultipleVUIsResultV15", "GetMultipleVUIsResult"): pair(gained=("objectProperties",)),
    # The multi-form query: the function codes, the group-by lists and the
    # having qualifiers of version 17 are dropped (the exported call refuses
    # a query that has them for an older server).
    ("GetListEntryWithMultiSchemaFieldsArgs", "GetListEntryWithMultiSchemaFieldsArgsV14"):
        pair(lost=("groupBy", "having")),
    ("KQMultiSchemaNestedFuncQueryStruct", "KQMultiSchemaNestedQueryStruct"):
        pair(lost=("groupBy", "having")),
    ("KQMultiSchemaRecursiveFuncQueryStruct", "KQMultiSchemaRecursiveQueryStruct"):
        pair(lost=("groupBy", "having")),
    ("KQMultiSchemaValueSetFuncQueryStruct", "KQMultiSchemaValueSetQueryStruct"):
        pair(lost=("groupBy", "having")),
    ("KQMultiSchemaFieldFuncStruct", "KQMultiSchemaFieldIdStructV14"): pair(lost=("funcId",)),
    ("KQMultiSchemaStatHistoryValue", "KQMultiSchemaStatHistoryValueV14"):
        pair(lost=("further",)),
    # ---- 16/15
    ("SetFieldArgs", "SetFieldArgsV14"): pair(lost=("properties",)),
    ("CreateFieldArgs", "CreateFieldArgsV14"): pair(lost=("properties",)),
    ("CreateMultipleFieldsArgs", "CreateMultipleFieldsArgsV15"): pair(lost=("objectProperties",)),
    ("SetMultipleFieldsArgs", "SetMultipleFieldsArgsV15"): pair(lost=("objectProperties",)),
    ("TaskNameArgs", "TaskNameArgsV15"): pair(lost=("spare",)),
    ("CreateCheckpointArgs", "CreateCheckpointArgsV15"): pair(lost=("spare",)),
    ("RollbackToCheckpointArgs", "CheckpointNameArgs"): pair(lost=("spare",)),
    ("GetFieldResultV15", "GetFieldResult"): pair(gained=("properties",)),
    ("GetMultipleFieldsResultV15", "GetMultipleFieldsResult"): pair(gained=("properties",)),
    # ---- 15/14
    ("SetSchemaArgs", "SetSchemaArgsV14"): _TRAILING_TEXTS,
    ("CreateSchemaArgs", "CreateSchemaArgsV14"): _TRAILING_TEXTS,
    ("DeleteObjectArgs", "ObjectNameArgs"):
        pair(lost=("objectText", "spareText"), rename={"number": "deleteOption"}),
    ("SetCharMenuArgs", "SetCharMenuArgsV12"): pair(lost=("callText", "spareText")),
    ("CreateCharMenuArgs", "CreateCharMenuArgsV12"): pair(lost=("callText", "spareText")),
    ("SetFilterArgs", "SetFilterArgsV14"): _TRAILING_TEXTS,
    ("CreateFilterArgs", "CreateFilterArgsV14"): _TRAILING_TEXTS,
    ("ExportArgs", "ExportArgsV12"): pair(lost=("exportOption",)),
    ("ImportArgs", "ImportCommonArgs"): pair(lost=("callerText", "spareText")),
    ("SetActiveLinkArgs", "SetActiveLinkArgsV14"): _TRAILING_TEXTS,
    ("CreateActiveLinkArgs", "CreateActiveLinkArgsV14"): _TRAILING_TEXTS,
    ("SetEscalationArgs", "SetEscalationArgsV14"): _TRAILING_TEXTS,
    ("CreateEscalationArgs", "CreateEscalationArgsV14"): _TRAILING_TEXTS,
    ("SetContainerArgs", "SetContainerArgsV12"): _TRAILING_TEXTS,
    ("CreateContainerArgs", "CreateContainerArgsV12"): _TRAILING_TEXTS,
    ("CreateGroupArgsV15", "CreateGroupArgsV14"): pair(lost=("arg11", "arg12")),
    ("ImageArgs", "ImageArgsV14"): pair(lost=("extraText", "reservedText")),
    ("DeleteImageArgs", "DeleteImageArgsV14"): pair(lost=("text", "reservedText")),
    # The replies that version 15 gave a second permission list (a second
    # group list for active links): it starts as a copy of the first.
    ("GetSchemaResultV14", "GetSchemaResult"):
        pair(gained=("secondPermissions",), duplicate={"secondPermissions": "permissions"}),
    ("GetFieldResultV14", "GetFieldResultV15"):
        pair(gained=("secondPermissions",), duplicate={"secondPermissions": "permissions"}),
    ("GetContainerResultV12", "GetContainerResult"):
        pair(gained=("secondPermissions",), duplicate={"secondPermissions": "permissions"}),
    ("GetActiveLinkResultV14", "GetActiveLinkResult"):
        pair(gained=("assignedGroups",), duplicate={"assignedGroups": "groups"}),
    ("GetMultipleSchemasResultV14", "GetMultipleSchemasResult"):
        pair(gained=("secondPermissions",), duplicate={"secondPermissions": "permissions"}),
    ("GetMultipleFieldsResultV14", "GetMultipleFieldsResultV15"):
        pair(gained=("secondPermissions",), duplicate={"secondPermissions": "permissions"}),
    ("GetMultipleContainersResultV12", "GetMultipleContainersResult"):
        pair(gained=("secondPermissions",), duplicate={"secondPermissions": "permissions"}),
    ("GetMultipleActiveLinksResultV14", "GetMultipleActiveLinksResult"):
        pair(gained=("assignedGroups",), duplicate={"assignedGroups": "groups"}),
    # Each group gets the group id of version 15 (0); the word of version 20
    # stays for step 19/20 to fill.
    ("KQGroupInfoStructV12", "KQGroupInfoStructV15"): pair(gained=("id5",)),
    # ---- 14/13
    ("SetActiveLinkArgsV14", "SetActiveLinkArgsV13"): pair(lost=_ERROR_HANDLER),
    ("CreateActiveLinkArgsV14", "CreateActiveLinkArgsV13"): pair(lost=_ERROR_HANDLER),
    ("CreateGroupArgsV14", "CreateGroupArgsV12"): pair(lost=("arg9", "arg10")),
    # Version 13 knows filter actions up to type 11: a service action (12)
    # cannot be sent to it.
    ("KQFilterActionStruct", "KQFilterActionStructV10"): pair(lost_arms=(12,)),
    # Field limits: character limits lack the two words of version 14, and
    # the limits of data type 43 their second (each refused unless 0).
    ("KQCharLimitsStructV14", "KQCharLimitsStructV8"):
        pair(unset=("lengthUnits", "storageOption")),
    ("KQDisplayLimitsStruct", "KQDiaryLimitsStruct"):
        pair(unset=("lengthUnits",),
             rename={"fullTextOptions": "maxLength"}),
    ("GetActiveLinkResultV13", "GetActiveLinkResultV14"): pair(gained=_ERROR_HANDLER),
    ("GetMultipleActiveLinksResultV13", "GetMultipleActiveLinksResultV14"):
        pair(gained=("errorOptions", "errorHandlers")),
    ("KQCharLimitsStructV8", "KQCharLimitsStructV14"): pair(gained=("lengthUnits", "storageOption")),
    ("KQDiaryLimitsStruct", "KQDisplayLimitsStruct"):
        pair(gained=("lengthUnits",), rename={"maxLength": "fullTextOptions"}),
    # ---- 13/12
    ("SetFilterArgsV13", "SetFilterArgsV12"): pair(lost=("errorOptions", "errorFilter")),
    ("CreateFilterArgsV13", "CreateFilterArgsV12"): pair(lost=("errorOptions", "errorFilter")),
    # A service action becomes a warning message for a version-12 server.
    ("KQActiveLinkActionStructV13", "KQActiveLinkActionStructV10"):
        pair(lost_arms=(18,), arm_hooks={18: "ServiceActionToMessage"}),
    ("Proc137Args", "Proc137ArgsV12"): pair(lost=("number",)),
    ("Proc138Args", "Proc138ArgsV12"): pair(lost=("number",)),
    ("Proc139Args", "Proc139ArgsV12"): pair(lost=("number",)),
    ("GetFilterResultV12", "GetFilterResultV13"): pair(gained=("errorOptions", "errorFilter")),
    ("GetMultipleFiltersResultV12", "GetMultipleFiltersResultV13"):
        pair(gained=("errorOptions", "errorFilters")),
    # ---- 12/11
    # The control records, by hand: names and password into fixed arrays,
    # the protected password into the scrambled form.
    ("RPCControlStruct", "RPCControlStructV11"): pair(hook="ControlRecord12To11"),
    ("RPCControlStructV11", "RPCControlStruct"): pair(hook="ControlRecord11To12"),
    # Definitions: owners of at most 31 bytes.
    **{(name + "V12", name + "V11"): pair(cut={"owner": 31}) for name in (
        "CreateActiveLinkArgs", "SetActiveLinkArgs", "CreateCharMenuArgs", "SetCharMenuArgs",
        "CreateContainerArgs", "SetContainerArgs", "CreateEscalationArgs", "SetEscalationArgs",
        "CreateFilterArgs", "SetFilterArgs", "CreateVUIArgs", "SetVUIArgs")},
    # Forms: no audit information below 12; it comes up empty.
    ("CreateSchemaArgsV12", "CreateSchemaArgsV11"): pair(lost=("audit",), cut={"owner": 31}),
    ("SetSchemaArgsV12", "SetSchemaArgsV11"): pair(lost=("audit",), cut={"owner": 31}),
    ("GetSchemaResultV11", "GetSchemaResultV12"): pair(gained=("audit",)),
    ("GetMultipleSchemasResultV11", "GetMultipleSchemasResultV12"): pair(gained=("audits",)),
    # Fields: no field bit option below 12; it comes up 0.
    ("CreateFieldArgsV12", "CreateFieldArgsV11"): pair(lost=("bitOption",), cut={"owner": 31}),
    ("SetFieldArgsV12", "SetFieldArgsV11"): pair(lost=("bitOption",), cut={"owner": 31}),
    ("GetFieldResultV11", "GetFieldResultV12"): pair(gained=("bitOption",)),
    ("GetMultipleFieldsResultV11", "GetMultipleFieldsResultV12"): pair(gained=("bitOptions",)),
    # Attachment limits: version 11 holds two words (in the layout of a
    # status-history value), without the full-text options.
    ("KQAttachLimitsStruct", "KQStatHistoryValue"):
        pair(lost=("fullTextOptions",), rename={"enumVal": "maxSize", "userOrTime": "attachType"}),
    ("KQStatHistoryValue", "KQAttachLimitsStruct"):
        pair(gained=("fullTextOptions",), rename={"maxSize": "enumVal", "attachType": "userOrTime"}),
    # The user and group calls: names cut to the 31 bytes of version 11.
    ("CreateUserArgs", "CreateUserArgsV10"): pair(cut={"name": 31, "arg5": 31, "arg11": 31}),
    ("CreateGroupArgsV12", "CreateGroupArgsV10"): pair(cut={"name": 31}),
    ("UserOrGroupNameArgs", "UserOrGroupNameArgsV7"): pair(cut={"name": 31}),
    # The external-form candidates: version 11 names the form type it asks for.
    ("FlagArgs", "GetListExtSchemaCandidatesArgsV11"): pair(rename={"schemaType": "flag"}),
    # ---- 11/10
    ("RPCControlStructV11", "RPCControlStructV7"): pair(hook="ControlRecord11To10"),
    ("RPCControlStructV7", "RPCControlStructV11"): pair(hook="ControlRecord10To11"),
    ("Proc58ArgsV11", "Proc58ArgsV7"): pair(cut={"name": 31}),
    ("GetListExtSchemaCandidatesArgsV11", "FlagArgsV7"): pair(rename={"flag": "schemaType"}),
    # ---- 10/9
    ("GetListEntryArgsV10", "GetListEntryArgsV8"): pair(lost=("flag",)),
    ("SetSchemaArgsV10", "SetSchemaArgsV8"): pair(lost=("inheritance", "archive", "number")),
    ("CreateSchemaArgsV10", "CreateSchemaArgsV8"): pair(lost=("inheritance", "archive")),
    **{(newer, older): pair(lost=("properties",)) for newer, older in (
        ("GetListSchemaArgsV10", "GetListSchemaArgsV8"),
        ("GetListWorkflowArgsV10", "GetListObjectArgsV8"),
        ("GetListContainerArgsV10", "GetListContainerArgsV8"),
        ("GetListSchemaWithAliasArgsV10", "GetListSchemaWithAliasArgsV8"))},
    ("CreateUserArgsV10", "CreateUserArgsV7"): pair(lost=("arg10", "arg11", "arg12")),
    ("CreateGroupArgsV10", "CreateGroupArgsV7"): pair(lost=("arg7", "arg8")),
    ("GetMultipleSchemasResultV8", "GetMultipleSchemasResultV10"):
        pair(gained=("inheritances", "archives")),
    ("ExportArgsV10", "ExportArgsV8"): pair(lost=("exportControl",)),
    ("ImportCommonArgsV8", "ImportCommonArgsV8"): pair(fixup="ImportOptionLowBits"),
    ("GetListGroupResultV7", "GetListGroupResultV10"): pair(fixup="MarkAdminGroup"),
    # ---- 10/9 group list: version 9 reads the password in the 30-character
    # scrambled form, keyed by the control record's operation time.
    ("GetListGroupArgsV10", "GetListGroupArgsV8"):
        pair(hooks={"password": ("ScrambleGroupListPassword", "ReleaseWipedText")}),
    # Field characteristics: version 10 added a leading option word (0).
    ("KQFieldCharacteristicsStruct", "KQFieldCharacteristicsStructV8"): pair(lost=("option",)),
    ("KQFieldCharacteristicsStructV8", "KQFieldCharacteristicsStruct"): pair(gained=("option",)),
    ("GetSchemaResultV8", "GetSchemaResultV10"): pair(gained=("inheritance", "archive")),
    # The sample form and server names that tables, query menus, field
    # actions and guide calls carry from version 10 on (each refused unless
    # empty).
    ("KQTableLimitsStructV10", "KQTableLimitsStructV8"):
        pair(unset=_SAMPLES),
    ("KQTableLimitsStructV8", "KQTableLimitsStructV10"):
        pair(gained=("sampleSchema", "sampleServer")),
    # A vendor mapping cannot be coded for version 9.
    ("KQFieldMappingStruct", "KQFieldMappingStructV8"): pair(lost_arms=(5,)),
    ("KQCharMenuQueryStructV10", "KQCharMenuQueryStructV8"): pair(unset=_SAMPLES),
    ("KQCharMenuQueryStructV8", "KQCharMenuQueryStructV10"):
        pair(gained=("sampleSchema", "sampleServer")),
    ("ObjectNameArgsV8", "NameArgsV8"): pair(lost=("number",)),
    ("GetListCharMenuArgsV10", "TimestampArgsV7"):
        pair(lost=("firstNames", "secondNames", "properties"), rename={"timestamp": "changedSince"}),
    # Set-fields and push-fields actions: version 10 holds the list beside
    # the sample server and form names.
    ("KQSetFieldsActionStruct", "KQFieldAssignList"):
        pair(embed="fieldList", unset=_SAMPLES),
    ("KQFieldAssignList", "KQSetFieldsActionStruct"):
        pair(embed="fieldList", gained=("sampleServer", "sampleSchema")),
    ("KQPushFieldsActionStruct", "KQPushFieldsList"):
        pair(embed="pushFieldsList", unset=_SAMPLES),
    ("KQPushFieldsList", "KQPushFieldsActionStruct"):
        pair(embed="pushFieldsList", gained=("sampleServer", "sampleSchema")),
    # A guide called with field assignments: version 9 names the guide only
    # (refused with assignments or sample names).
    ("KQCallGuideStruct", "KQCallGuideStructV8"):
        pair(unset=_GUIDE_V10),
    ("KQCallGuideStructV8", "KQCallGuideStruct"): pair(gained=_GUIDE_V10),
    # ---- 9/8
    ("KQFilterActionNotify", "KQFilterActionNotifyV8"):
        pair(lost=("notifyBehavior", "notifyPermission", "notifyAdvanced")),
    ("KQFilterActionNotifyV8", "KQFilterActionNotify"):
        pair(gained=("notifyBehavior", "notifyPermission", "notifyAdvanced")),
    # ---- 9/8 signals: the codes alone, in a list of their own.
    ("SignalArgsV9", "SignalArgsV7"): pair(rename={"signalTypes": "signals"}),
    ("KQSignalList", "KQContainerTypeList"): pair(hook="SignalCodes9To8"),
    # ---- 8/7 names and simple records
    ("GetListSchemaArgsV8", "GetListSchemaArgsV7"): pair(lost=("ids",)),
    ("GetListGroupArgsV8", "GetListGroupArgsV7"): pair(lost=("password",)),
    ("GetListUserArgsV8", "FlagArgsV7"):
        pair(lost=("changedSince",), rename={"flag": "listType"}),
    ("ValidateFormCacheArgsV8", "ValidateFormCacheArgsV7"): pair(lost=("thirdCacheTime",)),
    ("ValidateFormCacheResultV7", "ValidateFormCacheResultV8"): pair(gained=("changedGuides",)),
    # The list requests: version 7 has no first entry to start from.
    ("GetListEntryArgsV8", "GetListEntryArgsV7"):
        pair(lost=("firstNumber",), rename={"firstNumber": "secondNumber",
                                            "secondNumber": "wantMatches"}),
    # Qualifiers: no field-reference operation and no currency operands.
    ("KQQualifierStruct", "KQQualifierStructV7"): pair(lost_arms=(5,)),
    ("KQFieldValueOrArithStruct", "KQFieldValueOrArithStructV7"):
        pair(lost_arms=(6, 24, 25, 26, 54, 55, 56)),
    # Assignments: none from a filter API.
    ("KQAssignStruct", "KQAssignStructV7"): pair(lost_arms=(8,)),
    # Version 7 holds a notify text of 255 bytes and its terminator.
    ("KQFilterActionNotifyV8", "KQFilterActionNotifyV7"): pair(cut={"notifyText": 255}),
    # A field's menu named by at most 30 bytes in version 7.
    ("KQFieldCharacteristicsStructV8", "KQFieldCharacteristicsStructV7"):
        pair(cut={"charMenu": 30}),
    # Filter actions: none on guides (calling one, leaving it, going to one
    # of its labels).
    ("KQFilterActionStructV8", "KQFilterActionStructV7"): pair(lost_arms=(9, 10, 11)),
    # Open-dialog actions: version 7 knows only the form, the view and the
    # two field lists (refused unless the rest is 0, empty or none).
    ("KQOpenDialogStruct", "KQOpenDialogStructV7"):
        pair(unset=_OPEN_DIALOG_V8),
    ("KQOpenDialogStructV7", "KQOpenDialogStruct"): pair(gained=_OPEN_DIALOG_V8),
    # Active-link action 12 (close the window) carries a flag from version 8
    # on (close them all): it goes down only while the flag is 0, and comes
    # up 0.
    ("KQActiveLinkActionStructV8", "KQActiveLinkActionStructV7"): pair(unset_arms=(12,)),
    ("KQActiveLinkActionStructV7", "KQActiveLinkActionStructV8"): pair(arm_hooks={12: "TagAlone"}),
    # Guides are called without a table id before version 8 (refused unless
    # 0).
    ("KQCallGuideStructV8", "KQCallGuideStructV7"):
        pair(unset=("guideTableId",)),
    ("KQCallGuideStructV7", "KQCallGuideStructV8"): pair(gained=("guideTableId",)),
    # Name lists: version 8 counts its texts; version 7 holds 31-byte names.
    ("KQCountedStringList", "KQAccessNameList"): pair(hook="CountedToAccessNames8To7"),
    ("KQAccessNameList", "KQCountedStringList"): pair(hook="AccessNamesToCounted7To8"),
    # ---- 8/7 definitions
    # Forms: no default view below 8 (refused unless empty). Version 7
    # holds a vendor form in a layout it is never sent in (refused; one read
    # from it comes up as none); the oldest view kind's text goes down empty
    # and is dropped coming up.
    ("SetSchemaArgsV8", "SetSchemaArgsV7"): pair(unset=("defaultView",)),
    ("CreateSchemaArgsV8", "CreateSchemaArgsV7"):
        pair(unset=("defaultView",)),
    ("GetSchemaResultV7", "GetSchemaResultV8"): pair(gained=("defaultView",)),
    ("KQCompoundSchemaV8", "KQCompoundSchemaV7"): pair(lost_arms=(5,)),
    ("KQCompoundSchemaV7", "KQCompoundSchemaV8"): pair(arm_hooks={5: "VendorFormToNone"}),
    ("KQViewSchemaV8", "KQViewSchemaV7"): pair(gained=("text",)),
    ("KQViewSchemaV7", "KQViewSchemaV8"): pair(hook="ViewForm7To8"),
    # Fields: the set call carries no mapping below 8 (refused unless none),
    # and version 7 takes no vendor mapping (refused). Enumerations are
    # plain name lists below 8, and the limits of the data types version 8
    # added have no layout there (refused).
    ("SetFieldArgsV8", "SetFieldArgsV7"): pair(unset=("mapping",)),
    ("KQFieldMappingStructV8", "KQFieldMappingStructV7"): pair(lost_arms=(4,)),
    ("KQFieldLimitStructV8", "KQFieldLimitStructV7"): pair(lost_arms=(12, 13, 42, 43)),
    ("KQEnumLimitsStructV8", "KQAccessNameList"): pair(hook="EnumLimits8To7"),
    ("KQAccessNameList", "KQEnumLimitsStructV8"): pair(hook="EnumLimits7To8"),
    ("KQColumnLimitsStruct", "KQColumnLimitsStructV7"): pair(lost=("dataSource",)),
    ("KQColumnLimitsStructV7", "KQColumnLimitsStruct"): pair(gained=("dataSource",)),
    # Menus: server-side and data-dictionary menus have no layout below 8
    # (refused, never sent as an empty menu); query and SQL menus hold one
    # label column there, the first of the five.
    ("KQCharMenuStructV8", "KQCharMenuStructV7"): pair(lost_arms=(5, 6)),
    ("KQCharMenuQueryStructV8", "KQCharMenuQueryStructV7"): pair(first=("labelField",)),
    ("KQCharMenuQueryStructV7", "KQCharMenuQueryStructV8"): pair(first=("labelField",)),
    ("KQCharMenuSQLStruct", "KQCharMenuSQLStructV7"):
        pair(rename={"labelIndex": "labelIndex[5]"}, first=("labelIndex",)),
    ("KQCharMenuSQLStructV7", "KQCharMenuSQLStruct"):
        pair(rename={"labelIndex[5]": "labelIndex"}, first=("labelIndex[5]",)),
    ("IdListArgsV8", "IdListArgsV7"): pair(lost=("changedSince",)),
    # Views: no locale or view type below 8 (refused unless empty and 0).
    ("SetVUIArgsV8", "SetVUIArgsV7"):
        pair(unset=("locale", "vuiType")),
    ("CreateVUIArgsV8", "CreateVUIArgsV7"):
        pair(unset=("locale", "vuiType")),
    ("GetVUIResultV7", "GetVUIResultV8"): pair(gained=("locale", "vuiType")),
    # Containers: one owner below 8, and a listing entry names it beside
    # the container.
    ("SetContainerArgsV8", "SetContainerArgsV7"):
        pair(hooks={"ownerObjects": ("SetContainerOwner8To7", "xdr_KQStructItemStructV7")}),
    ("CreateContainerArgsV8", "CreateContainerArgsV7"):
        pair(hooks={"ownerObjects": ("CreateContainerOwner8To7", "xdr_KQStructItemStructV7")}),
    ("GetListContainerArgsV8", "GetListContainerArgsV7"):
        pair(hooks={"ownerObjects": ("ListedContainerOwner8To7", "xdr_KQStructItemStructV7")}),
    ("KQStructItemStructV7", "KQContainerOwnerObjList"): pair(hook="ContainerOwner7To8"),
    ("KQContainerInfoV7", "KQContainerInfo"): pair(hook="ContainerInfo7To8"),
    # Export and import items: a type and a name below 8, without the
    # selected elements; the export call has no trailing option.
    ("ExportArgsV8", "ExportArgsV7"): pair(lost=("displayTagWord",)),
    ("KQStructItemStruct", "KQStructItemStructV7"): pair(hook="StructItem8To7"),
}
