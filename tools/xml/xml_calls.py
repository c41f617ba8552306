"""The exported XML calls: one row per call, and the companion library's
functions in the order the bridge resolves them.

This module is the single source of truth for the XML bridge. `gen_xml.py`
turns it into the public declarations, the sixty exported calls and the list
of companion functions the binding resolves; the tests' stand-in companion
library and the table that calls each exported call by name come from it too.

Arguments are numbered as the caller sees them: [1] is the control record
and [N] the status list. A call forwards its arguments [2] to [N], unchanged
and in order, to its companion function, unless its row says otherwise.
What the arguments mean is the companion's business; the library passes
them on as opaque pointers, except where a row gives them a type.

Fields of a row (see `Call`):
  name         the exported call.
  arguments    N, the number of its arguments. A release call has two and
               no control record or status list.
  companion    the companion function the call ends in (for a plain variant,
               the one its extended twin ends in).
  init         the companion's parser set-up runs first with the status list
               alone; a result of 2 or more is the call's result.
  handle       the session's parser handle is found or made first, and the
               companion gets the handle's address before [2].
  forwarded    what the companion gets, in order: argument numbers, NULL or
               ONE (the one-byte value 1); None for [2] to [N].
  types        {argument number: C type} where an argument is not an opaque
               pointer: a one-byte value or a field-definition list.
  twin         a plain variant: the extended call it passes its arguments
               to, with NULL at the twin's argument numbers in `nulls`.
  fields       a plain variant that converts a field-definition list:
               (argument number, "receive" or "give"). The twin gets a local
               list in the companion's layout at that place: "receive"
               converts what the companion filled into the caller's list,
               "give" converts the caller's list into the local one first.
  release      a release call: "load" binds the companion when needed,
               "bound" does nothing (0) while the companion is unbound.
"""

from collections import namedtuple

Call = namedtuple(
    "Call", "name arguments companion init handle forwarded types twin nulls fields release")

NULL = "NULL"
ONE = "ONE"

BYTE = "KQBoolean"
FIELD_LIST = "KQFieldInfoList *"
GIVEN_FIELD_LIST = "const KQFieldInfoList *"
EXPORT_FIELD_LIST = "KQExportFieldInfoList *"
PARSER_HANDLE = "KQXMLParserHandle *"


def _call(name, arguments, companion, init=False, handle=False, forwarded=None, types=None,
          twin=None, nulls=(), fields=None, release=None):
    return Call(name, arguments, companion, init, handle, forwarded, types or {}, twin,
                tuple(nulls), fields, release)


def parse(name, arguments, companion):
    """A call on the session's parser handle."""
    return _call(name, arguments, companion, handle=True)


def from_xml(name, arguments, companion, types=None):
    """A definition read from a parsed document: forwarded as it stands."""
    return _call(name, arguments, companion, types=types)


def with_init(name, arguments, companion, forwarded=None):
    """Forwarded after the companion's parser set-up."""
    return _call(name, arguments, companion, init=True, forwarded=forwarded)


def to_xml(name, arguments, companion, types=None):
    """A definition or an entry operation written as XML: after the parser
    set-up; its [3] is a one-byte value."""
    return _call(name, arguments, companion, init=True, types={3: BYTE, **(types or {})})


def plain(name, arguments, twin, nulls=(), fields=None):
    """A plain variant: the arguments of its extended twin with NULL in the
    twin's places `nulls`; the caller's field-definition list, when it has
    one, in the caller's layout."""
    types = {}
    if fields:
        number, direction = fields
        types[number] = FIELD_LIST if direction == "receive" else GIVEN_FIELD_LIST
    return _call(name, arguments, None, twin=twin, nulls=nulls, fields=fields, types=types)


def release(name, companion, when="load", handle=False):
    """(object, one-byte free-structure flag), no status list."""
    first = PARSER_HANDLE if handle else "void *"
    return _call(name, 2, companion, types={1: first, 2: BYTE}, release=when)


CALLS = [
    parse("KQParseXMLDocument", 7, "ParseXMLDocument"),
    parse("KQGetListXMLObjects", 4, "GetListXMLObjects"),
    from_xml("KQGetImageFromXML", 16, "GetImageFromXML"),
    from_xml("KQGetSchemaWithExtensionsFromXML", 29, "GetSchemaFromXML",
             types={20: EXPORT_FIELD_LIST}),
    plain("KQGetSchemaFromXML", 26, "KQGetSchemaWithExtensionsFromXML", nulls=(7, 9, 13),
          fields=(17, "receive")),
    from_xml("KQGetFilterWithExtensionsFromXML", 22, "GetFilterFromXML"),
    plain("KQGetFilterFromXML", 21, "KQGetFilterWithExtensionsFromXML", nulls=(7,)),
    from_xml("KQGetActiveLinkWithExtensionsFromXML", 27, "GetActiveLinkFromXML"),
    plain("KQGetActiveLinkFromXML", 25, "KQGetActiveLinkWithExtensionsFromXML", nulls=(7, 9)),
    from_xml("KQGetEscalationWithExtensionsFromXML", 19, "GetEscalationFromXML"),
    plain("KQGetEscalationFromXML", 18, "KQGetEscalationWithExtensionsFromXML", nulls=(7,)),
    from_xml("KQGetContainerWithExtensionsFromXML", 22, "GetContainerFromXML"),
    plain("KQGetContainerFromXML", 19, "KQGetContainerWithExtensionsFromXML", nulls=(6, 8, 10)),
    from_xml("KQGetMenuFromXML", 14, "GetMenuFromXML"),
    from_xml("KQGetVUIWithExtensionsFromXML", 9, "GetVUIFromXML", types={6: EXPORT_FIELD_LIST}),
    plain("KQGetVUIFromXML", 9, "KQGetVUIWithExtensionsFromXML", fields=(6, "receive")),
    from_xml("KQGetDSOMappingFromXML", 31, "GetDSOMappingFromXML"),
    from_xml("KQGetDSOPoolFromXML", 18, "GetDSOPoolFromXML"),
    from_xml("KQGetFieldWithExtensionsFromXML", 22, "GetFieldFromXML"),
    plain("KQGetFieldFromXML", 21, "KQGetFieldWithExtensionsFromXML", nulls=(13,)),
    with_init("KQSetDocHeaderToXML", 3, "SetDocHeaderToXML", forwarded=(2, ONE, 3)),
    with_init("KQSetDocFooterToXML", 3, "SetDocFooterToXML", forwarded=(2, ONE, 3)),
    to_xml("KQSetImageToXML", 15, "SetImageToXML"),
    to_xml("KQSetSchemaWithExtendedFieldsToXML", 26, "SetSchemaToXML",
           types={17: EXPORT_FIELD_LIST}),
    plain("KQSetSchemaToXML", 26, "KQSetSchemaWithExtendedFieldsToXML", fields=(17, "give")),
    to_xml("KQSetFilterToXML", 21, "SetFilterToXML"),
    to_xml("KQSetActiveLinkToXML", 25, "SetActiveLinkToXML"),
    to_xml("KQSetEscalationToXML", 18, "SetEscalationToXML"),
    to_xml("KQSetContainerToXML", 19, "SetContainerToXML"),
    to_xml("KQSetMenuToXML", 14, "SetMenuToXML"),
    to_xml("KQSetVUIWithExtendedFieldsToXML", 9, "SetVUIToXML", types={6: EXPORT_FIELD_LIST}),
    plain("KQSetVUIToXML", 9, "KQSetVUIWithExtendedFieldsToXML", fields=(6, "give")),
    to_xml("KQSetDSOMappingToXML", 31, "SetDSOMappingToXML"),
    to_xml("KQSetDSOPoolToXML", 18, "SetDSOPoolToXML"),
    to_xml("KQSetFieldToXML", 21, "SetFieldToXML"),
    with_init("KQGetComplexEntryCreateFromXML", 5, "GetComplexEntryCreateFromXML",
              forwarded=(2, 3, NULL, 4, 5)),
    with_init("KQGetLockBlockFromXML", 8, "GetLockBlockFromXML"),
    with_init("KQGetSchemaDataFromXML", 8, "GetSchemaDataFromXML"),
    to_xml("KQPushGetEntryToXML", 10, "PushGetEntryToXML"),
    with_init("KQPullGetEntryFromXML", 8, "PullGetEntryFromXML"),
    to_xml("KQPushCreateEntryToXML", 9, "PushCreateEntryToXML"),
    with_init("KQPullCreateEntryFromXML", 7, "PullCreateEntryFromXML"),
    to_xml("KQPushSetEntryToXML", 11, "PushSetEntryToXML"),
    with_init("KQPullSetEntryFromXML", 9, "PullSetEntryFromXML"),
    to_xml("KQPushDeleteEntryToXML", 9, "PushDeleteEntryToXML"),
    with_init("KQPullDeleteEntryFromXML", 7, "PullDeleteEntryFromXML"),
    to_xml("KQPushMergeEntryToXML", 10, "PushMergeEntryToXML"),
    with_init("KQPullMergeEntryFromXML", 8, "PullMergeEntryFromXML"),
    to_xml("KQPushGetEntryBlobToXML", 10, "PushGetEntryBlobToXML"),
    with_init("KQPullGetEntryBlobFromXML", 8, "PullGetEntryBlobFromXML"),
    to_xml("KQPushGetListEntryWithFieldsToXML", 14, "PushGetListEntryWithFieldsToXML"),
    with_init("KQPullGetListEntryWithFieldsFromXML", 12, "PullGetListEntryWithFieldsFromXML"),
    to_xml("KQPushGetMultipleEntriesToXML", 11, "PushGetMultipleEntriesToXML"),
    with_init("KQPullGetMultipleEntriesFromXML", 8, "PullGetMultipleEntriesFromXML"),
    to_xml("KQPushGetListEntryToXML", 14, "PushGetListEntryToXML"),
    with_init("KQPullGetListEntryFromXML", 12, "PullGetListEntryFromXML"),
    release("FreeKQXMLParsedStream", "FreeKQXMLParsedStreamInternal"),
    release("FreeKQXMLInputDoc", "FreeKQXMLInputDocInternal"),
    release("FreeKQXMLOutputDoc", "FreeKQXMLOutputDocInternal"),
    release("FreeKQXMLParserHandle", "FreeKQXMLParserHandleInternal", when="bound", handle=True),
]

# The companion functions the bridge itself calls, with their arguments.
PARSER_SET_UP = {
    "InitXMLParser": ("KQStatusList *",),
    "CreateXMLParserHandle": (PARSER_HANDLE, "KQStatusList *"),
}

# Every function of the companion library, in the order they are resolved.
# The library is bound only when all of them are found.
COMPANION_FUNCTIONS = [
    "InitXMLParser", "CreateXMLParserHandle", "ParseXMLDocument", "GetListXMLObjects",
    "GetSchemaFromXML", "GetImageFromXML", "GetFilterFromXML", "GetActiveLinkFromXML",
    "GetEscalationFromXML", "GetContainerFromXML", "GetMenuFromXML", "GetVUIFromXML",
    "GetDSOMappingFromXML", "GetDSOPoolFromXML", "GetFieldFromXML", "SetDocHeaderToXML",
    "SetDocFooterToXML", "SetImageToXML", "SetSchemaToXML", "SetFilterToXML",
    "SetActiveLinkToXML", "SetEscalationToXML", "SetContainerToXML", "SetMenuToXML",
    "SetVUIToXML", "SetDSOMappingToXML", "SetDSOPoolToXML", "SetFieldToXML",
    "GetComplexEntryCreateFromXML", "GetLockBlockFromXML", "GetSchemaDataFromXML",
    "FreeKQXMLInputDocInternal", "FreeKQXMLOutputDocInternal", "FreeKQXMLParsedStreamInternal",
    "FreeKQXMLParserHandleInternal", "PushDeleteEntryToXML", "PullDeleteEntryFromXML",
    "PushSetEntryToXML", "PullSetEntryFromXML", "PushCreateEntryToXML", "PullCreateEntryFromXML",
    "PushMergeEntryToXML", "PullMergeEntryFromXML", "PushGetEntryToXML", "PullGetEntryFromXML",
    "PushGetEntryBlobToXML", "PullGetEntryBlobFromXML", "PushGetListEntryWithFieldsToXML",
    "PullGetListEntryWithFieldsFromXML", "PushGetMultipleEntriesToXML",
    "PullGetMultipleEntriesFromXML", "PushGetListEntryToXML", "PullGetListEntryFromXML",
]
