"""The library's calls as the call frame runs them: one row per call.

Beside the procedure table (which says what each remote procedure is), this
table says how each call of the library reaches it: on which queue, with which
time-out and time-out message, under which recorder, whether it may be queued
in a bulk entry transaction, for which queue it records the server's session
id. Every caller that the procedure table names has exactly one row here
(`check_procedures` checks both ways); calls that send no procedure of their
own (a control record built but not sent, or no server at all) have rows too,
so that recording can name any call by its row.

Fields of a row (see `Row`):
  name            the call: the exported function, or the library's own
                  routine for calls made on the library's behalf
  procedure       the constant of the procedure the call sends, or None
  caller          the name the procedure table lists among the procedure's
                  callers (the routine that starts the exchange); the name
                  unless a routine sends several procedures
  queue           ADMIN, FAST or LIST: the queue the request goes on
  timeout         "normal", "long", "extra_long" (the session's three
                  time-outs), "export" (the greater of 28800 seconds and the
                  extra-long time-out) or a fixed number of seconds
  message         the status reported on a time-out: 92 changes, 93 reads,
                  94 entry lists; None for calls that send nothing
  recorder        the recorder that writes the call to the command file, or
                  None
  bulk            the record type under which an open bulk entry transaction
                  queues the call instead of sending it (1 to 7), or 0
  control_queue   the queue the request's control record is built for
                  (normally the call's queue)
  save_queue      the queue whose login keeps the reply's session id
                  (normally the call's queue), or None when the call keeps
                  none
  results         whether the call writes a results section when recording
  properties      whether the request carries the request properties
  reply_ids       what becomes of the session id and operation time of the
                  reply's control record: TAKE_IDS, copied into the caller's
                  control record from every reply; KEEP_IDS, never (the
                  caller's record keeps its own); IDS_UNLESS_REDIRECTED, the
                  call copies them itself unless the reply sends it to
                  another server

Plain data only; `gen_call_table` turns it into the table the call frame
reads.
"""

from collections import namedtuple

ADMIN, FAST, LIST = "admin", "fast", "list"
QUEUES = (ADMIN, FAST, LIST)
TAKE_IDS, KEEP_IDS, IDS_UNLESS_REDIRECTED = "take", "keep", "unless_redirected"
REPLY_IDS = (TAKE_IDS, KEEP_IDS, IDS_UNLESS_REDIRECTED)
TIMEOUTS = ("normal", "long", "extra_long", "export")

Row = namedtuple(
    "Row",
    "name procedure caller queue timeout message recorder bulk control_queue"
    " save_queue results properties reply_ids")

_SAME = object()  # the call's own queue
_NAMED = object()  # the recorder named after the call


def _call(name, procedure, queue, timeout, message, recorder=_NAMED, bulk=0,
          control_queue=_SAME, save_queue=_SAME, results=True, properties=True,
          caller=None, reply_ids=TAKE_IDS):
    if recorder is _NAMED:
        recorder = "Log" + name[2:]
    return Row(name, procedure, caller or name, queue, timeout, message, recorder,
               bulk, queue if control_queue is _SAME else control_queue,
               queue if save_queue is _SAME else save_queue, results, properties, reply_ids)


def _read(name, procedure, **rows):
    """A read of a definition or an entry: fast queue, normal time-out, 93."""
    return _call(name, procedure, FAST, "normal", 93, **rows)


def _change(name, procedure, timeout, **rows):
    """A change of a definition: administration queue, 92."""
    return _call(name, procedure, ADMIN, timeout, 92, **rows)


def _local(name, queue=None, recorder=None, results=None):
    """A call that sends no procedure of its own; with a queue it builds the
    control record for it (connecting and logging in) without sending it."""
    return Row(name, None, name, queue, None, None, recorder, 0, queue, None,
               recorder is not None if results is None else results, False, TAKE_IDS)


def _family(noun, plural, change_timeout, multiple=None):
    """The six calls of a definition family (Get, Set, Create, Delete,
    GetList, GetMultiple) with their procedures named after the noun."""
    upper = noun.upper()
    return [
        _read("KQGet" + noun, "KQGET" + upper),
        _change("KQSet" + noun, "KQSET" + upper, change_timeout),
        _change("KQCreate" + noun, "KQCREATE" + upper, change_timeout),
        _change("KQDelete" + noun, "KQDELETE" + upper, change_timeout),
        _read("KQGetList" + noun, "KQGETLIST" + upper),
        multiple or _read("KQGetMultiple" + plural, "KQGETMULTIPLE" + plural.upper()),
    ]


def _debugger(name, procedure):
    """The workflow debugger and the escalation run: they may wait at a
    breakpoint, so a fixed day-long time-out; no recorder of their own."""
    return _call(name, procedure, ADMIN, 86400, 93, recorder=None)


def _task(name, procedure):
    return _call(name, procedure, ADMIN, "long", 92, recorder=None)


_ENTRY_CALLS = [
    _read("KQGetEntry", "KQGETENTRY"),
    _call("KQSetEntry", "KQSETENTRY", FAST, "normal", 92, bulk=2),
    _call("KQCreateEntry", "KQCREATEENTRY", FAST, "normal", 92, bulk=1),
    _call("KQDeleteEntry", "KQDELETEENTRY", FAST, "normal", 92, bulk=3),
    _call("KQMergeEntry", "KQMERGEENTRY", FAST, "normal", 92, bulk=4),
    _read("KQServiceEntry", "KQSERVICEENTRY"),
    _call("KQSetGetEntry", "KQSETGETENTRY", FAST, "normal", 92),
    # Entry lists: the list queue; the session id stays with the fast queue's
    # login, which the list queue shares on every server of protocol 7 on.
    _call("KQGetListEntry", "KQGETLISTENTRY", LIST, "long", 94, save_queue=FAST),
    _call("KQGetListEntryWithFields", "KQGETLISTENTRYWITHFIELDS", LIST, "long", 94,
          save_queue=FAST),
    _call("KQGetOneEntryWithFields", "KQGETONEENTRYWITHFIELDS", LIST, "long", 94,
          save_queue=FAST),
    _call("KQGetListEntryWithMultiSchemaFields", "KQGETLISTENTRYWITHMULTISCHEMAFIELDS", LIST,
          "long", 94, save_queue=FAST),
    _call("KQGetListEntryBlocks", "KQGETLISTENTRYBLOCKS", LIST, "long", 94),
    _read("KQGetMultipleEntries", "KQGETMULTIPLEENTRIES"),
    _call("KQGetEntryStatistics", "KQGETENTRYSTATISTICS", LIST, "long", 94, save_queue=FAST),
    _call("KQGetEntryBLOB", "KQGETENTRYBLOB", FAST, "long", 93),
    # Bulk and client-managed transactions.
    _local("KQBeginBulkEntryTransaction", recorder="LogBeginBulkEntryTransaction"),
    _call("KQEndBulkEntryTransaction", "KQENDBULKENTRYTRANSACTION", LIST, "long", 92),
    _read("KQBeginClientManagedTransaction", "KQBEGINCLIENTMANAGEDTRANSACTION",
          recorder=None, results=False),
    _read("KQEndClientManagedTransaction", "KQENDCLIENTMANAGEDTRANSACTION", recorder=None,
          results=False, save_queue=None),
    # Server-side SQL and processes.
    # The list queue for its size; the session id stays with the fast queue's
    # login, as for the entry lists.
    _call("KQGetListSQL", "KQGETLISTSQL", LIST, "long", 93, save_queue=FAST),
    _call("KQExecuteProcess", "KQEXECUTEPROCESS", LIST, "normal", 92, save_queue=FAST),
    _call("KQGetListSQLForActiveLink", "KQGETLISTSQLFORACTIVELINK", LIST, "long", 93,
          save_queue=FAST, reply_ids=IDS_UNLESS_REDIRECTED),
    _call("KQExecuteProcessForActiveLink", "KQEXECUTEPROCESSFORACTIVELINK", LIST, "normal", 92,
          save_queue=FAST, reply_ids=IDS_UNLESS_REDIRECTED),
    # XML entry calls: the session id goes to the administration queue's login.
    _read("KQXMLCreateEntry", "KQXMLCREATEENTRY", bulk=5, save_queue=ADMIN),
    _read("KQXMLSetEntry", "KQXMLSETENTRY", bulk=6, save_queue=ADMIN),
    _call("KQXMLGetEntry", "KQXMLGETENTRY", FAST, "long", 93, save_queue=ADMIN),
    _read("KQXMLServiceEntry", "KQXMLSERVICEENTRY", save_queue=ADMIN),
    _read("KQXMLDeleteEntry", "KQXMLDELETEENTRY", bulk=7, save_queue=ADMIN),
]

_SESSION_CALLS = [
    _local("KQInitialization", recorder="LogInitialization"),
    # Ends the server session of every login, each on its own queue, with a
    # one-second time-out: an unreachable server must not hold up the end.
    _call("KQTermination", "KQENDSESSION", ADMIN, 1, 92, recorder="LogTermination",
          save_queue=None, properties=False),
    _local("KQGetListServer", recorder="LogGetListServer"),
    _local("KQSetUserNameSource"),
    _local("KQSetAuthStringSource"),
    _local("KQSetNativeAuthenticationSource"),
    _local("KQStartRecording"),
    _local("KQStopRecording"),
    _local("KQSetServerPort"),
    _local("KQCloseNetworkConnections", recorder="LogCloseNetworkConnections"),
    _local("KQGetServerCharSet", queue=LIST, recorder="LogGetServerCharSet"),
    _local("KQGetClientCharSet", queue=LIST, recorder="LogGetClientCharSet"),
    _read("KQGetServerInfo", "KQGETSERVERINFO"),
    # First contact: the server's information (recorded as the exported
    # call), its security information and the key exchange, sent on the
    # library's behalf.
    _read("LoadServerInfo", "KQGETSERVERINFO", recorder="LogGetServerInfo", properties=False),
    _read("GetServerSecurityInfo", "KQGETSECURITYINFO", recorder=None, results=False,
          properties=False, save_queue=None),
    _call("StartKeyExchange", "KQSTARTKEYEXCHANGE", FAST, "long", 93, recorder=None,
          results=False, save_queue=None, caller="NegotiateSessionKey"),
    _call("FinishKeyExchange", "KQFINISHKEYEXCHANGE", FAST, "long", 93, recorder=None,
          results=False, save_queue=None, caller="NegotiateSessionKey"),
    # Session settings. The cancel and the named sessions' end keep their
    # session ids themselves (the cancel for the caller's own record, the end
    # on each queue in turn).
    _local("KQSetSessionVariable"),
    _local("KQGetSessionVariable"),
    _local("KQSetSessionConfiguration", recorder="LogSetSessionConfiguration"),
    _local("KQGetSessionConfiguration", recorder="LogGetSessionConfiguration"),
    _local("KQSetLogging"),
    _local("KQGetTwoDigitYearCutoff", queue=FAST),
    _call("KQCancel", "KQCANCEL", FAST, "normal", 92, recorder=None, results=False,
          save_queue=None, properties=False),
    _read("KQSignal", "KQSIGNAL"),
    _call("KQEndNamedSessions", "KQENDSESSION", ADMIN, "normal", 92, recorder=None,
          results=False, save_queue=None),
    # Users, groups and roles.
    _read("KQGetListGroup", "KQGETLISTGROUP"),
    _call("KQGetListUser", "KQGETLISTUSER", LIST, "long", 93),
    _read("KQGetListRole", "KQGETLISTROLE"),
    _read("KQVerifyUser", "KQVERIFYUSER"),
    _read("KQVerifyUser2", "KQVERIFYUSER", recorder="LogVerifyUser"),
    # Ending an impersonation ends its server session and puts the session
    # id of before back; the reply's id is not kept.
    _call("KQSetImpersonatedUser", "KQENDSESSION", ADMIN, 1, 92, recorder=None,
          results=False, save_queue=None),
    # Registration: through a session of their own, which keeps nothing.
    _call("KQCreateUser", "KQCREATEUSER", FAST, "normal", 92, recorder=None, results=False,
          save_queue=None),
    _call("KQDeleteUser", "KQDELETEUSER", FAST, "normal", 92, recorder=None, results=False,
          save_queue=None),
    _call("KQCreateGroup", "KQCREATEGROUP", FAST, "normal", 92, recorder=None, results=False,
          save_queue=None),
    _call("KQDeleteGroup", "KQDELETEGROUP", FAST, "normal", 92, recorder=None, results=False,
          save_queue=None),
    # Server administration.
    _read("KQGetFullTextInfo", "KQGETFULLTEXTINFO"),
    _change("KQSetFullTextInfo", "KQSETFULLTEXTINFO", "long"),
    # The extra-long time-out for the two settings that make the server work
    # long is the call's own choice.
    _change("KQSetServerInfo", "KQSETSERVERINFO", "normal"),
    _read("KQGetServerStatistics", "KQGETSERVERSTATISTICS"),
    # Alerts.
    _call("KQCreateAlertEvent", "KQCREATEENTRY", FAST, "normal", 92),
    _read("KQRegisterForAlerts", "KQREGISTERFORALERTS"),
    _read("KQDeregisterForAlerts", "KQDEREGISTERFORALERTS"),
    _read("KQGetListAlertUser", "KQGETLISTALERTUSER"),
    _read("KQGetAlertCount", "KQGETALERTCOUNT"),
    # Workflow debugger and escalation run.
    _debugger("KQWfdExecute", "KQWFDEXECUTE"),
    _debugger("KQWfdGetCurrentLocation", "KQWFDGETCURRENTLOCATION"),
    _debugger("KQWfdGetFieldValues", "KQWFDGETFIELDVALUES"),
    _debugger("KQWfdSetFieldValues", "KQWFDSETFIELDVALUES"),
    _debugger("KQWfdGetDebugMode", "KQWFDGETDEBUGMODE"),
    _debugger("KQWfdSetDebugMode", "KQWFDSETDEBUGMODE"),
    _debugger("KQWfdGetFilterQual", "KQWFDGETFILTERQUAL"),
    _debugger("KQWfdSetQualifierResult", "KQWFDSETQUALIFIERRESULT"),
    _debugger("KQRunEscalation", "KQRUNESCALATION"),
    _debugger("KQWfdTerminateAPI", "KQWFDTERMINATEAPI"),
    _debugger("KQWfdGetKeywordValue", "KQWFDGETKEYWORDVALUE"),
    _debugger("KQWfdSetBreakpoint", "KQWFDSETBREAKPOINT"),
    _debugger("KQWfdClearBreakpoint", "KQWFDCLEARBREAKPOINT"),
    _debugger("KQWfdListBreakpoints", "KQWFDLISTBREAKPOINTS"),
    _debugger("KQWfdClearAllBreakpoints", "KQWFDCLEARALLBREAKPOINTS"),
    _debugger("KQWfdGetUserContext", "KQWFDGETUSERCONTEXT"),
    # Localized values and currency ratio sets.
    _call("KQGetLocalizedValue", "KQGETLOCALIZEDVALUE", LIST, "normal", 93, save_queue=FAST),
    _call("KQGetMultipleLocalizedValues", "KQGETMULTIPLELOCALIZEDVALUES", LIST, "normal", 93,
          save_queue=FAST),
    _read("KQGetMultipleCurrencyRatioSets", "KQGETMULTIPLECURRENCYRATIOSETS"),
    # The session's own records: the client-managed transaction handle and
    # the source identifier.
    _local("KQSetClientManagedTransaction"),
    _local("KQRemoveClientManagedTransaction"),
    _local("KQGetApiSourceID"),
]

_DEFINITION_CALLS = (
    _family("Schema", "Schemas", "extra_long")
    + [_read("KQGetListSchemaWithAlias", "KQGETLISTSCHEMAWITHALIAS")]
    + _family("Field", "Fields", "extra_long")
    + [
        _change("KQDeleteMultipleFields", "KQDELETEMULTIPLEFIELDS", "extra_long"),
        _change("KQCreateMultipleFields", "KQCREATEMULTIPLEFIELDS", "extra_long"),
        _change("KQSetMultipleFields", "KQSETMULTIPLEFIELDS", "extra_long"),
        _read("KQGetListNameByValues", "KQGETLISTNAMEBYVALUES", recorder=None, results=False),
    ]
    + _family("VUI", "VUIs", "normal")
    + _family("CharMenu", "CharMenus", "long")
    + [
        _call("KQGetListExtSchemaCandidates", "KQGETLISTEXTSCHEMACANDIDATES", LIST,
              "extra_long", 93, save_queue=FAST),
        _call("KQGetMultipleExtFieldCandidates", "KQGETMULTIPLEEXTFIELDCANDIDATES", LIST,
              "extra_long", 93, save_queue=FAST),
    ]
    + _family("Filter", "Filters", "normal")
    # The multiple get of active links runs on the list queue for its size,
    # with the control record and the session id of the fast queue.
    + _family("ActiveLink", "ActiveLinks", "normal",
              _call("KQGetMultipleActiveLinks", "KQGETMULTIPLEACTIVELINKS", LIST, "long", 93,
                    control_queue=FAST, save_queue=FAST))
    + _family("Escalation", "Escalations", "normal")
    + _family("Container", "Containers", "extra_long")
    + [
        _read("KQGetListImage", "KQGETLISTIMAGE"),
        _read("KQGetImage", "KQGETIMAGE"),
        _call("KQGetMultipleImages", "KQGETMULTIPLEIMAGES", LIST, "normal", 93),
        _change("KQSetImage", "KQSETIMAGE", "long"),
        _change("KQCreateImage", "KQCREATEIMAGE", "long"),
        _change("KQDeleteImage", "KQDELETEIMAGE", "normal"),
        _read("KQGetSupportFile", "KQGETSUPPORTFILE"),
        _change("KQSetSupportFile", "KQSETSUPPORTFILE", "long"),
        _change("KQDeleteSupportFile", "KQDELETESUPPORTFILE", "normal"),
        _read("KQGetListSupportFile", "KQGETLISTSUPPORTFILE", recorder=None, results=False),
        _task("KQCreateTask", "KQCREATETASK"),
        _task("KQSetTask", "KQSETTASK"),
        _task("KQDeleteTask", "KQDELETETASK"),
        _task("KQCommitTask", "KQCOMMITTASK"),
        _task("KQRollbackTask", "KQROLLBACKTASK"),
        _task("KQCreateCheckpoint", "KQCREATECHECKPOINT"),
        _task("KQDeleteCheckpoint", "KQDELETECHECKPOINT"),
        _task("KQRollbackToCheckpoint", "KQROLLBACKTOCHECKPOINT"),
        _task("KQAddObjects", "KQADDOBJECTS"),
        _task("KQRemoveObjects", "KQREMOVEOBJECTS"),
        _task("KQGetTask", "KQGETTASK"),
        _task("KQGetListTask", "KQGETLISTTASK"),
        _task("KQGetListCheckpoint", "KQGETLISTCHECKPOINT"),
        # Export and import: the session id of an export goes to the fast
        # queue's login, as for the entry lists.
        _call("KQExport", "KQEXPORT", LIST, "export", 93, save_queue=FAST),
        _call("KQExportToFile", "KQEXPORT", LIST, "export", 93, recorder="LogExport",
              save_queue=FAST),
        _change("KQImport", "KQIMPORT", "export"),
        # Reads its stream, then imports through KQImport's own frame.
        _local("KQImportFromFile"),
        _change("KQUnImport", "KQUNIMPORT", "extra_long"),
        _read("KQGetListApplicationState", "KQGETLISTAPPLICATIONSTATE"),
        _read("KQGetApplicationState", "KQGETAPPLICATIONSTATE"),
        _read("KQSetApplicationState", "KQSETAPPLICATIONSTATE"),
        _read("KQGetEntryIdListByName", "KQGETENTRYIDLISTBYNAME", recorder=None, results=False),
        _read("KQGetEntryIdListByName2", "KQGETENTRYIDLISTBYNAME2", recorder=None,
              results=False),
        _change("KQCreateOverlay", "KQCREATEOVERLAY", "normal"),
        _change("KQCreateOverlayFromObject", "KQCREATEOVERLAYFROMOBJECT", "normal"),
        _call("KQGetObjectChangeTimes", "KQGETOBJECTCHANGETIMES", FAST, "normal", 92),
        _call("KQGetCacheEvent", "KQGETCACHEEVENT", FAST, 28800, 93),
        _read("KQValidateFormCache", "KQVALIDATEFORMCACHE"),
        _read("KQGetMultipleEntryPoints", "KQGETMULTIPLEENTRYPOINTS"),
        # Character-menu expansion: the menu itself is expanded on the
        # client; its file, query and data-dictionary menus ask the server.
        _local("KQExpandCharMenu", queue=FAST, recorder="LogExpandCharMenu"),
        # The server's expansions of server-side and data-dictionary menus
        # leave the caller's session id and operation time as they were.
        _read("KQExpandSSMenu", "KQEXPANDSSMENU", reply_ids=KEEP_IDS),
        _read("GetServerMenuFile", "KQGETMENUFILE", recorder=None, results=False),
        _call("ExpandQueryMenu", "KQEXPANDCHARMENU", LIST, "long", 93, recorder=None,
              results=False, save_queue=FAST),
        _read("ExpandDataDictionaryMenu", "KQEXPANDDDMENU", recorder=None, results=False,
              reply_ids=KEEP_IDS),
    ]
)

# The codecs that run on the client: texts of qualifiers, assignments,
# status histories and diaries, alert messages and currency ratios. The
# variants with a character set carry the frame; the calls without one use
# them, and the records keep the shorter names. Decoders of status
# histories and diaries write no record, only their results section.
_CODEC_CALLS = [
    _local("KQEncodeKQQualifierStructC", recorder="LogEncodeKQQualifierStructC"),
    _local("KQDecodeKQQualifierStructC", recorder="LogDecodeKQQualifierStructC"),
    _local("KQEncodeKQAssignStructC", recorder="LogEncodeKQAssignStructC"),
    _local("KQDecodeKQAssignStructC", recorder="LogDecodeKQAssignStructC"),
    _local("KQEncodeStatusHistory", recorder="LogEncodeStatusHistory"),
    _local("KQDecodeStatusHistory", recorder="LogDecodeStatusHistory"),
    _local("KQEncodeDiary", recorder="LogEncodeDiary"),
    _local("KQDecodeDiary", recorder="LogDecodeDiary"),
    _local("KQDecodeAlertMessage", recorder="LogDecodeAlertMessage"),
    _local("KQGetCurrencyRatio", recorder="LogGetCurrencyRatio"),
    # The one codec call that reaches a server: the fields and views of a
    # form through the definition calls, then a qualifier parsed for it.
    _local("KQLoadKQQualifierStruct", recorder="LogLoadKQQualifierStruct"),
    # Julian days: no session of their own, only the status list.
    _local("KQDateToJulianDate"),
    _local("KQJulianDateToDate"),
]

# Every call, in the order the frame's table lists them.
CALLS = tuple(_ENTRY_CALLS + _SESSION_CALLS + _DEFINITION_CALLS + _CODEC_CALLS)
