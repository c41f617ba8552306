"""Reference encodings of view, server-administration, support-file and
user and group records, written with Python's xdrlib straight from the
protocol's member tables (not from the library's schema). Prints one line
per case: "layout:name hex". records_shared_admin_test.cpp decodes each
with that layout, encodes it back and compares, and builds some in C."""
import os
import sys
import xdrlib

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from golden_prelude import (  # noqa: E402
    fixed, name_v8, access, control, statuses, value_int, prop_list, uints, emit)


# ---- views

def set_vui_help_only(p):       # only the help text given: mask 0x4
    control(p, 'V12')
    p.pack_string(b'Form')
    p.pack_uint(536870912)
    p.pack_string(b'')          # new name
    p.pack_string(b'')          # locale
    p.pack_uint(0)              # type
    p.pack_uint(0x4)
    prop_list(p, [])
    prop_list(p, [])
    p.pack_string(b'Help')
    p.pack_string(b'')          # owner
    p.pack_string(b'')          # diary


def create_vui_v7(p):           # no locale, no type
    control(p, 'V7')
    p.pack_string(b'Form')
    p.pack_uint(536870913)
    p.pack_string(b'Main')
    prop_list(p, [(20, 5)])
    p.pack_string(b'h')
    p.pack_string(b'Bob')
    p.pack_string(b'')


def get_vui_full(p):
    control(p, 'V12')
    name_v8(p, b'Default')
    fixed(p, 65, b'fr_FR')
    p.pack_uint(1)
    prop_list(p, [(20, 5), (21, -1)])
    p.pack_string(b'Help text')   # counted text
    p.pack_int(1700000000)
    name_v8(p, b'Owner')
    name_v8(p, b'Changer')
    p.pack_string(b'Diary')
    prop_list(p, [(60000, 7)])
    statuses(p)


def get_vui_v7(p):              # 31-byte name, no locale, no type
    control(p, 'V7')
    access(p, b'Default')
    prop_list(p, [(20, 5)])
    p.pack_string(b'')
    p.pack_int(86400)
    access(p, b'Owner')
    access(p, b'')
    p.pack_string(b'')
    statuses(p)


def get_vui_v11(p):             # a 16-byte locale, 31-byte owner names
    control(p, 'V11')
    name_v8(p, b'Default')
    fixed(p, 16, b'de_DE')
    p.pack_uint(2)
    prop_list(p, [])
    p.pack_string(b'h')
    p.pack_int(86400)
    access(p, b'Owner')
    access(p, b'Changer')
    p.pack_string(b'')
    statuses(p)


def get_multiple_vuis_v11(p):   # fixed names; 16-byte locales; 31-byte owners
    control(p, 'V11')
    uints(p, [1])
    uints(p, [536870912])
    p.pack_uint(1)
    name_v8(p, b'Default')
    p.pack_uint(1)
    fixed(p, 16, b'de_DE')
    uints(p, [2])
    p.pack_uint(1)
    prop_list(p, [(20, 5)])
    p.pack_uint(1)
    p.pack_string(b'h')
    p.pack_uint(1)
    p.pack_int(86400)
    p.pack_uint(1)
    access(p, b'Owner')
    p.pack_uint(1)
    access(p, b'Changer')
    p.pack_uint(0)
    statuses(p)


def get_multiple_vuis_v15(p):   # names asked for, help texts not: count 0
    control(p, 'V12')
    uints(p, [1, 0])            # exists: one byte each, sent as four
    uints(p, [536870912, 0])
    p.pack_uint(2)
    p.pack_string(b'Default')
    p.pack_string(b'')
    p.pack_uint(1)
    fixed(p, 65, b'en_US')
    uints(p, [])                # types
    p.pack_uint(1)              # display property lists
    prop_list(p, [(20, 5)])
    p.pack_uint(0)              # help texts
    p.pack_uint(2)
    p.pack_int(10)
    p.pack_int(20)
    p.pack_uint(0)              # owners
    p.pack_uint(1)
    p.pack_string(b'Changer')
    p.pack_uint(0)              # diaries
    statuses(p)


def get_list_vui(p):            # the word stands before the property list
    control(p, 'V12')
    p.pack_string(b'Form')
    p.pack_int(0)
    p.pack_uint(0)
    prop_list(p, [(60001, 1)])


def get_list_workflow_no_form(p):  # the word follows the property list
    control(p, 'V12')
    p.pack_string(b'')
    p.pack_int(5)
    prop_list(p, [])
    p.pack_uint(0)


def uint_triple(p):
    control(p, 'V12')
    p.pack_uint(0x101)
    p.pack_uint(0x1)
    p.pack_uint(0x301)
    statuses(p)


# ---- server administration, export and import

def struct_item(p, kind, name):  # the newest export item: no element names here
    p.pack_uint(kind)
    name_v8(p, name)
    p.pack_uint(0)


def import_args(p):             # raw bytes; the last text is null (empty)
    control(p, 'V12')
    p.pack_uint(1)
    struct_item(p, 2, b'Form')
    p.pack_bytes(b'\x00\xff\x01text')
    p.pack_uint(4)
    p.pack_string(b'caller')
    p.pack_string(b'')


def import_args_v7(p):          # items of type and a 31-byte name
    control(p, 'V7')
    p.pack_uint(1)
    p.pack_uint(2)
    access(p, b'Form')
    p.pack_bytes(b'\x00\xfe')
    p.pack_uint(1)


def export_args(p):             # no export record: 0 and an empty text
    control(p, 'V12')
    p.pack_uint(1)
    struct_item(p, 5, b'Filter A')
    p.pack_string(b'')
    p.pack_uint(0)
    p.pack_int(0)
    access(p)
    p.pack_uint(2)


def export_args_v7(p):
    control(p, 'V7')
    p.pack_uint(1)
    p.pack_uint(5)
    access(p, b'Filter A')
    p.pack_string(b'Tag')


def execute_al_result(p):
    control(p, 'V12')
    p.pack_int(-3)
    p.pack_string(b'output')
    p.pack_string(b'PERFORM-ACTION-GET')
    statuses(p)


def end_session(p):             # a 255-byte user name and the session id
    control(p, 'V12')
    name_v8(p, b'Demo')
    p.pack_int(0)


def end_session_v7(p):          # a 31-byte user name
    control(p, 'V7')
    access(p, b'Demo')
    p.pack_int(-12345)


def execute_al_args(p):         # the name is fixed in every layout; no row limit
    control(p, 'V12')
    name_v8(p, b'AL:Run')
    p.pack_uint(1)
    p.pack_int(-2)
    p.pack_int(-3)
    p.pack_int(1700000000)
    prop_list(p, [(536870913, 4)])
    prop_list(p, [])
    p.pack_uint(0x3)


def proc26_result_v7(p):
    control(p, 'V7')
    uints(p, [1, 2])
    p.pack_string(b'first')     # counted texts
    p.pack_string(b'')
    p.pack_int(7)
    access(p, b'Owner')
    access(p, b'')
    p.pack_string(b'diary')
    statuses(p)


def proc58_args_v7(p):          # the name has the bound 31 here
    control(p, 'V7')
    p.pack_uint(1)
    p.pack_uint(2)
    p.pack_string(b'Form')
    p.pack_uint(536870912)
    p.pack_string(b'text')


def verify_user_v7(p):          # three one-byte flags, four bytes each
    control(p, 'V7')
    p.pack_uint(1)
    p.pack_uint(0)
    p.pack_uint(1)
    statuses(p)


def full_text_v11(p):           # a union by tag: 4 carries a value, 0 nothing
    control(p, 'V11')
    p.pack_uint(2)
    p.pack_uint(4)
    value_int(p, 1)
    p.pack_uint(0)
    statuses(p)


def expand_char_menu_result(p):  # the match count stands before the statuses
    control(p, 'V12')
    p.pack_uint(1)
    p.pack_string(b'Label')     # KQNameType: a string in the newest layout
    p.pack_uint(1)              # item data: the value text
    p.pack_string(b'Value')
    p.pack_uint(17)
    statuses(p)


# ---- support files, users and groups

def get_support_file_result(p):
    control(p, 'V12')
    p.pack_int(1234)
    p.pack_bytes(b'\x00\x01\xff\xfeend')
    statuses(p)


def support_file_args_v7(p):
    control(p, 'V7')
    p.pack_uint(1)
    p.pack_string(b'Form')
    p.pack_uint(3)
    p.pack_uint(9)
    p.pack_bytes(b'\x00')


def create_group(p):            # no control record: the host name first
    p.pack_string(b'client-host')
    p.pack_string(b'x')
    p.pack_string(b'Group')
    p.pack_uint(1000)
    p.pack_uint(2)
    p.pack_uint(3)
    p.pack_string(b'text8')
    p.pack_uint(9)
    p.pack_uint(10)
    p.pack_string(b'text11')
    p.pack_uint(12)
    p.pack_uint(13)


def create_group_v7(p):         # ends after the group type
    p.pack_string(b'client-host')
    p.pack_string(b'')
    p.pack_string(b'Group')
    p.pack_uint(1000)
    p.pack_uint(1)


def get_list_group_result(p):
    control(p, 'V12')
    p.pack_uint(1)
    p.pack_uint(1000)
    p.pack_uint(2)
    p.pack_uint(2)
    p.pack_string(b'Group')
    p.pack_string(b'Alias')
    p.pack_uint(0)
    p.pack_uint(0)
    p.pack_uint(7)
    statuses(p)


def get_list_group_args_v7(p):  # no password
    control(p, 'V7')
    access(p, b'Bob')


emit('SetVUIArgs:help_only', set_vui_help_only)
emit('CreateVUIArgsV7:oldest', create_vui_v7)
emit('GetVUIResult:full', get_vui_full)
emit('GetVUIResultV7:oldest', get_vui_v7)
emit('GetMultipleVUIsResultV15:partial', get_multiple_vuis_v15)
emit('GetVUIResultV11:old_names', get_vui_v11)
emit('GetMultipleVUIsResultV11:old_names', get_multiple_vuis_v11)
emit('GetListVUIArgs:properties', get_list_vui)
emit('GetListWorkflowArgs:no_form', get_list_workflow_no_form)
emit('UintTripleResult:flags', uint_triple)
emit('ImportArgs:raw', import_args)
emit('ImportArgsV7:oldest', import_args_v7)
emit('ExportArgs:no_record', export_args)
emit('ExportArgsV7:oldest', export_args_v7)
emit('ExecuteProcessForActiveLinkResult:output', execute_al_result)
emit('EndSessionArgs:named', end_session)
emit('EndSessionArgsV7:oldest', end_session_v7)
emit('ExecuteProcessForActiveLinkArgs:values', execute_al_args)
emit('Proc26ResultV7:shape', proc26_result_v7)
emit('Proc58ArgsV7:oldest', proc58_args_v7)
emit('VerifyUserResultV7:flags', verify_user_v7)
emit('GetFullTextInfoResultV11:union', full_text_v11)
emit('ExpandCharMenuResult:one_item', expand_char_menu_result)
emit('GetSupportFileResult:raw', get_support_file_result)
emit('SupportFileArgsV7:oldest', support_file_args_v7)
emit('CreateGroupArgs:all', create_group)
emit('CreateGroupArgsV7:oldest', create_group_v7)
emit('GetListGroupResult:one', get_list_group_result)
emit('GetListGroupArgsV7:no_password', get_list_group_args_v7)
