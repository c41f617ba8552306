#!/usr/bin/env python3
"""Generates the wire layer from the schema (wire_schema.py):

  kq/codes.h             the named codes and mask bits of the public types
  kq/wire_types.h        public C declarations of the wire types (KQ...)
  wire/wire_records.h    C declarations of the protocol's own records
  wire/wire_filters.h    the xdr_ filter of every type (internal)
  wire_filters.cpp       their bodies
  wire_registry.cpp      every layout: name, filter, size, sample builder

usage: gen_wire.py OUTPUT_DIR
"""
import os
import sys
import textwrap

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
from generated_output import write_if_changed  # noqa: E402
from wire_model import NO_BOUND  # noqa: E402
import wire_schema  # noqa: E402

TYPES = {t.name: t for t in wire_schema.TYPES}
SCALAR_C = {'u32': 'uint32_t', 'i32': 'int32_t', 'u8': 'uint8_t', 'f64': 'double'}
ELEM_C = {'uint8': 'unsigned char', 'uint32': 'uint32_t', 'int32': 'int32_t', 'string': 'char'}
ELEM_FILTER = {'uint8': 'xdr_u_char', 'uint32': 'xdr_u_int', 'int32': 'xdr_int'}
SAMPLE_DEPTH = 3


def fail(msg):
    sys.exit('gen_wire: ' + msg)


def is_array_type(name):
    """True for types declared as C arrays (passed as char *)."""
    t = TYPES.get(name)
    return t is not None and (t.form == 'fixed' or (t.form == 'typedef' and is_array_type(t.elem)))


def c_elem(name):
    return ELEM_C.get(name, name)


def elem_filter(name):
    return ELEM_FILTER.get(name) or 'xdr_' + filter_owner(name)


def filter_owner(name):
    """The type whose filter codes `name` (typedefs share their target's)."""
    t = TYPES.get(name)
    if t is None:
        fail('unknown type ' + name)
    return filter_owner(t.elem) if t.form == 'typedef' else name


def leaf(path):
    return path.split('.')[-1]


# ---------------------------------------------------------------- C types
def member_decls(m):
    n = leaf(m.name)
    k = m.kind
    if k in SCALAR_C:
        return ['%s %s;' % (SCALAR_C[k], n)]
    if k in ('text', 'rawtext', 'cvec', 'rawcvec'):
        return ['char %s[%d];' % (n, m.size)]
    if k == 'string':
        return ['char *%s;' % n]
    if k in ('counted', 'bytes'):
        return ['uint32_t %s;' % m.count, 'char *%s;' % n]
    if k == 'ref':
        return ['%s %s;' % (m.type, n)]
    if k == 'ptr':
        return ['%s *%s;' % (m.type, n)]
    if k == 'vector':
        return ['%s %s[%d];' % (m.type, n, m.size)]
    if k == 'carray':
        return ['uint32_t %s;' % m.count, '%s *%s;' % (c_elem(m.type), n)]
    if k == 'hand':
        return ['%s %s;' % (m.ctype, n)]
    if k in ('suspend', 'resume'):
        return []
    fail('no C form for member kind ' + k)


def inline_deps(t):
    """Types that must be complete before t's definition."""
    ms = t.members if t.form == 'struct' else [m for _, m in t.arms if m]
    deps = [m.type for m in ms if m.kind in ('ref', 'vector')]
    deps += [m.ctype for m in ms if m.kind == 'hand' and m.ctype in TYPES]
    # A layout that shares another type's memory is complete only once that
    # type is.
    return [c_root(d) if d in TYPES else d for d in deps]


def c_root(name):
    """The type whose C declaration `name` shares."""
    t = TYPES[name]
    if t.form == 'typedef':
        return c_root(t.elem)
    return c_root(t.memory_of) if t.memory_of else name


def owns_c_decl(t):
    return not t.external and not t.memory_of and t.form != 'typedef'


def c_comment(text, indent=''):
    """A C comment of `text`, wrapped to the header's width."""
    lines = textwrap.wrap(text, 76 - len(indent))
    if len(lines) == 1:
        return [indent + '/* %s */' % lines[0]]
    return ([indent + '/* ' + lines[0]] + [indent + ' * ' + line for line in lines[1:-1]] +
            [indent + ' * %s */' % lines[-1]])


def noted_decls(m, indent):
    """The declarations of a member, its note above them."""
    return (c_comment(m.note, indent) if m.note else []) + [indent + d for d in member_decls(m)]


def c_declaration(t):
    out = []
    if t.doc:
        out += c_comment(t.doc)
    if t.form == 'alias':
        out.append('typedef %s %s;' % (SCALAR_C[t.scalar], t.name))
    elif t.form == 'fixed':
        out.append('typedef char %s[%d];' % (t.name, t.size))
    elif t.form == 'list':
        out += ['struct %s {' % t.name, '  uint32_t %s;' % t.count_name,
                '  %s *%s;' % (c_elem(t.elem), t.items_name), '};']
    elif t.form == 'ptrlist':
        out += ['struct %s {' % t.name, '  uint32_t %s;' % t.count_name,
                '  %s **%s;' % (c_elem(t.elem), t.items_name), '};']
    elif t.form == 'struct':
        out.append('struct %s {' % t.name)
        for m in t.members:
            out += noted_decls(m, '  ')
        out.append('};')
    elif t.form == 'union':
        out += ['struct %s {' % t.name, '  uint32_t %s;' % t.disc, '  union {']
        seen = set()
        for _, m in t.arms:
            if m is None or m.name in seen:
                continue
            seen.add(m.name)
            if len(member_decls(m)) != 1:
                fail('%s: union arm %s needs one C member' % (t.name, m.name))
            out += noted_decls(m, '    ')
        out += ['  } u;', '};']
    return out


def is_public(t):
    """Public types carry the KQ prefix; records of the protocol stay inside."""
    return t.name.startswith('KQ')


def declarations(types, done):
    """C declarations of `types` in dependency order; `done` names the
    types already complete."""
    out = []
    done = set(done)
    pending = []
    for t in types:
        root = c_root(t.name)
        if TYPES[root].form in ('struct', 'union', 'list', 'ptrlist'):
            # Struct tags first, so that pointers and lists may name any record.
            out.append('typedef struct %s %s;' % (root, t.name))
            if root != t.name:
                done.add(t.name)
                continue
        pending.append(t)
    while pending:
        progress = []
        for t in pending:
            if t.form == 'typedef' or t.memory_of:
                target = t.elem if t.form == 'typedef' else t.memory_of
                if target in done:
                    out.append('typedef %s %s;' % (target, t.name))
                    progress.append(t)
            elif all(d in done for d in inline_deps(t)):
                out.append('')
                out += c_declaration(t)
                progress.append(t)
        if not progress:
            fail('cyclic or missing inline types: ' + ', '.join(t.name for t in pending))
        done |= {t.name for t in progress}
        pending = [t for t in pending if t not in progress]
    return out


def check_union_codes():
    """Every tag of a public union has a name, unless the union lists it as
    one whose role is not shown."""
    for t in wire_schema.TYPES:
        if t.form != 'union' or not is_public(t):
            continue
        if t.codes is None:
            fail('%s: its tags have no names (codes=)' % t.name)
        tags = {code for arm_codes, _ in t.arms for code in arm_codes}
        missing = tags - set(t.codes.names.values()) - set(t.unnamed)
        if missing:
            fail('%s: tags %s have no name among %s' % (t.name, sorted(missing), t.codes.prefix))


def gen_codes_header():
    """Every named code and mask bit of the schema, a group per code set."""
    check_union_codes()
    out = ['/* Generated by tools/schema/gen_wire.py from the wire schema. Do not edit. */', '',
           '/* The named codes of the public structures: the tags of their unions,',
           ' * their operations and kinds, and the mask bits of the definition',
           ' * calls. */',
           '#ifndef KQ_CODES_H', '#define KQ_CODES_H']
    defined = {}

    def define(name, value, note=''):
        if name in defined:
            fail('%s is defined twice' % name)
        defined[name] = value
        out.append('#define %s %du' % (name, value) + (' /* %s */' % note if note else ''))

    def comment(text):
        lines = textwrap.wrap(text, 74)
        out.append('')
        if len(lines) == 1:
            out.append('/* %s */' % lines[0])
            return
        out.append('/* ' + lines[0])
        out.extend(' * ' + line for line in lines[1:-1])
        out.append(' * %s */' % lines[-1])

    for module in wire_schema.MODULES:
        for code_set in getattr(module, 'CODES', []):
            comment(code_set.doc)
            for name, value in code_set.constants:
                define(name, value, code_set.note(name))
        masks = getattr(module, 'CONSTANTS', [])
        if masks:
            comment(module.CONSTANTS_DOC)
            for name, value in masks:
                define(name, value)
    out += ['', '#endif', '']
    return '\n'.join(out)


def gen_types_header():
    out = ['/* Generated by tools/schema/gen_wire.py from the wire schema. Do not edit. */', '',
           '/* The public structures. A note beside a member says what the calls that',
           ' * take the structure demand of it before they send anything, and in',
           ' * parentheses the message number of the error they give otherwise',
           ' * (kq/message_numbers.h); lengths are bytes in the server\'s character set. */',
           '#ifndef KQ_WIRE_TYPES_H', '#define KQ_WIRE_TYPES_H', '',
           '#include <stdint.h>', '#include "kq/codes.h"', '#include "kq/core_types.h"', '',
           'KQ_BEGIN_DECLS', '']
    external = {t.name for t in wire_schema.TYPES if t.external}
    out += declarations([t for t in wire_schema.TYPES if is_public(t) and not t.external], external)
    out += ['', 'KQ_END_DECLS', '', '#endif', '']
    return '\n'.join(out)


def gen_records_header():
    out = ['// Generated by tools/schema/gen_wire.py from the wire schema. Do not edit.',
           '// The records of the protocol that callers never see.', '#pragma once', '',
           '#include "kq/wire_types.h"', '']
    public = {t.name for t in wire_schema.TYPES if is_public(t)}
    out += declarations([t for t in wire_schema.TYPES if not is_public(t)], public)
    return '\n'.join(out) + '\n'


# ---------------------------------------------------------------- filters
def filter_param(name):
    return 'char *objp' if is_array_type(name) else '%s *objp' % name


def coder(m):
    """C++ expression coding member m of *objp; true on success."""
    p = 'objp->' + m.name
    k = m.kind
    bound = '0xFFFFFFFFu' if m.bound == NO_BOUND else '%du' % m.bound
    if k == 'u32':
        return 'xdr_u_int(xdrs, &%s)' % p
    if k == 'i32':
        return 'xdr_int(xdrs, &%s)' % p
    if k == 'u8':
        return 'xdr_u_char(xdrs, &%s)' % p
    if k == 'f64':
        return 'xdr_double(xdrs, &%s)' % p
    if k == 'text':
        return 'xdr_ConvertedOpaque(xdrs, %s, %d)' % (p, m.size)
    if k == 'rawtext':
        return 'xdr_opaque(xdrs, %s, %d)' % (p, m.size)
    if k == 'string':
        return '%s(xdrs, &%s, %s)' % (m.hand or 'xdr_ConvertedString', p, bound)
    if k == 'counted':
        coder = m.hand or 'xdr_ConvertedBytes'
        return '%s(xdrs, &%s, &objp->%s, %s)' % (coder, p, m.count, bound)
    if k == 'bytes':
        return 'kq::xdr::Bytes(xdrs, &%s, &objp->%s, %s)' % (p, m.count, bound)
    if k == 'cvec':
        return 'xdr_ConvertedCharVector(xdrs, %s, %d)' % (p, m.size)
    if k == 'rawcvec':
        return 'xdr_vector(xdrs, %s, %d, 1, (xdrproc_t)xdr_char)' % (p, m.size)
    if k == 'ref':
        amp = '' if is_array_type(m.type) else '&'
        return 'xdr_%s(xdrs, %s%s)' % (filter_owner(m.type), amp, p)
    if k == 'ptr':
        return ('kq::xdr::Pointer(xdrs, reinterpret_cast<void **>(&%s), sizeof(%s), '
                '(xdrproc_t)xdr_%s)' % (p, m.type, filter_owner(m.type)))
    if k == 'vector':
        return ('xdr_vector(xdrs, reinterpret_cast<char *>(%s), %d, sizeof(%s), (xdrproc_t)%s)'
                % (p, m.size, m.type, elem_filter(m.type)))
    if k == 'carray':
        return ('kq::xdr::Array(xdrs, reinterpret_cast<void **>(&%s), &objp->%s, '
                'kq::xdr::kUnbounded, sizeof(%s), (xdrproc_t)%s)'
                % (p, m.count, c_elem(m.type), elem_filter(m.type)))
    if k == 'hand':
        amp = '' if is_array_type(m.ctype) else '&'
        return '%s(xdrs, %s%s)' % (m.hand, amp, p)
    if k == 'suspend':
        return 'xdr_SuspendConversion(xdrs, nullptr)'
    if k == 'resume':
        return 'xdr_ResumeConversion(xdrs, nullptr)'
    fail('no coder for member kind ' + k)


def struct_body(t):
    out = []
    suspended = False
    for m in t.members:
        fail_stmt = 'return FALSE;'
        if suspended and m.kind != 'resume':
            # A failure inside a suspended stretch lifts the suspension first.
            fail_stmt = '{ xdr_ResumeConversion(xdrs, nullptr); return FALSE; }'
        out.append('  if (!%s) %s' % (coder(m), fail_stmt))
        if m.kind == 'suspend':
            suspended = True
        elif m.kind == 'resume':
            suspended = False
    if suspended:
        fail('%s: suspension without resumption' % t.name)
    out.append('  return TRUE;')
    return out


def union_body(t):
    out = []
    if t.hooked:
        # Memory holds only the first hooked tag; the others are wire tags.
        out += ['  if (xdrs->x_op != XDR_DECODE && objp->%s == %du) return %s(xdrs, objp);'
                % (t.disc, t.hooked[0], t.hook)]
    out += ['  if (!xdr_u_int(xdrs, &objp->%s)) return FALSE;' % t.disc]
    out.append('  switch (objp->%s) {' % t.disc)
    if t.hooked:
        # A decoded hooked tag goes to the hook from the switch, which costs
        # the other tags nothing; memory never holds the wire-only tags.
        labels = ' '.join('case %du:' % c for c in t.hooked)
        out.append('    %s return xdrs->x_op == XDR_DECODE && %s(xdrs, objp);' % (labels, t.hook))
    for codes, m in t.arms:
        codes = [c for c in codes if c not in t.hooked]
        if not codes:
            continue
        labels = ' '.join('case %du:' % c for c in codes)
        out.append('    %s return %s;' % (labels, coder(m) if m else 'TRUE'))
    out += ['    default: return kq::xdr::UnknownTag(xdrs);', '  }']
    return out


def ptr_item_filter(t):
    """The static filter of one element of a pointer list: an optional
    element (presence flag 0 or 1, then the element)."""
    head = 'static bool_t xdr_%s_item(XDR *xdrs, %s **item) {' % (t.name, c_elem(t.elem))
    if t.elem == 'string':
        body = ['  uint32_t present = *item != nullptr ? 1u : 0u;',
                '  if (!xdr_u_int(xdrs, &present) || present > 1u) return FALSE;',
                '  return present == 0u || xdr_ConvertedString(xdrs, item, 0xFFFFFFFFu);']
    else:
        body = ['  return kq::xdr::Pointer(xdrs, reinterpret_cast<void **>(item), sizeof(%s), '
                '(xdrproc_t)%s);' % (c_elem(t.elem), elem_filter(t.elem))]
    return [head] + body + ['}', '']


def filter_def(t):
    head = 'bool_t xdr_%s(XDR *xdrs, %s) {' % (t.name, filter_param(t.name))
    if t.form == 'alias':
        body = ['  return %s(xdrs, objp);' % {'u32': 'xdr_u_int', 'i32': 'xdr_int',
                                              'u8': 'xdr_u_char'}[t.scalar]]
    elif t.form == 'fixed':
        if t.filter == 'named':
            body = ['  char scratch[%d];' % (3 * (t.size + 1)),
                    '  return xdr_ConvertedBoundedString(xdrs, objp, %d, scratch, sizeof scratch);'
                    % t.size]
        elif t.filter == 'rawtext':
            body = ['  return xdr_opaque(xdrs, objp, %d);' % t.size]
        else:
            body = ['  return xdr_ConvertedOpaque(xdrs, objp, %d);' % t.size]
    elif t.form == 'list':
        body = ['  return kq::xdr::Array(xdrs, reinterpret_cast<void **>(&objp->%s), &objp->%s, '
                'kq::xdr::kUnbounded, sizeof(%s), (xdrproc_t)%s);'
                % (t.items_name, t.count_name, c_elem(t.elem), elem_filter(t.elem))]
    elif t.form == 'ptrlist':
        body = ['  return kq::xdr::Array(xdrs, reinterpret_cast<void **>(&objp->%s), &objp->%s, '
                'kq::xdr::kUnbounded, sizeof(%s *), (xdrproc_t)xdr_%s_item);'
                % (t.items_name, t.count_name, c_elem(t.elem), t.name)]
        return ptr_item_filter(t) + [head] + body + ['}', '']
    elif t.form == 'struct':
        body = struct_body(t)
    else:
        body = union_body(t)
    return [head] + body + ['}', '']


def filtered_types():
    return [t for t in wire_schema.TYPES if t.form != 'typedef']


def gen_filters_header():
    out = ['// Generated by tools/schema/gen_wire.py from the wire schema. Do not edit.',
           '// One filter per wire layout: encodes, decodes and frees (RFC 4506).',
           '#pragma once', '', '#include <rpc/rpc.h>', '', '#include "wire/wire_records.h"', '']
    for t in filtered_types():
        out.append('bool_t xdr_%s(XDR *xdrs, %s);' % (t.name, filter_param(t.name)))
    hooks = sorted({t.hook for t in wire_schema.TYPES if t.hook})
    out += ['', '// Hand-written coders the generated filters call.']
    for t in wire_schema.TYPES:
        if t.hook:
            out.append('bool_t %s(XDR *xdrs, %s *objp);' % (t.hook, t.name))
    assert hooks is not None
    return '\n'.join(out) + '\n'


def gen_filters_source():
    out = ['// Generated by tools/schema/gen_wire.py from the wire schema. Do not edit.',
           '#include "wire/wire_filters.h"', '', '#include "platform/xdr_runtime.h"',
           '#include "wire/status_text.h"', '#include "wire/xdr_text.h"', '']
    for t in wire_schema.TYPES:
        if t.form == 'fixed' and not t.external:
            out.append('static_assert(sizeof(%s) == %d);' % (t.name, t.size))
        if t.form == 'union' and t.name == 'KQValueStruct':
            out.append('static_assert(sizeof(KQValueStruct{}.u) == 8, "the value is an eight-byte union");')
    out.append('')
    for t in filtered_types():
        if not t.hand_filter:
            out += filter_def(t)
    return '\n'.join(out)


# ---------------------------------------------------------------- registry
def sample_stmts(t, m, index):
    p = 'objp->' + m.name
    k = m.kind
    v = '(seed + %du)' % index
    if k == 'u32':
        return ['%s = %s;' % (p, v)]
    if k == 'i32':
        return ['%s = -static_cast<int32_t>%s;' % (p, v)]
    if k == 'u8':
        return ['%s = static_cast<uint8_t>(%s & 1u);' % (p, v)]
    if k == 'f64':
        return ['%s = %s + 0.25;' % (p, v)]
    if k in ('text', 'rawtext', 'cvec', 'rawcvec'):
        return ['SampleFixedText(%s, %d, %s);' % (p, m.size, v)]
    if k == 'string':
        return ['%s = SampleText(%s);' % (p, v)]
    if k in ('counted', 'bytes'):
        return ['%s = SampleText(%s);' % (p, v), 'objp->%s = static_cast<uint32_t>(strlen(%s));' % (m.count, p)]
    if k == 'ref':
        if is_array_type(m.type):
            return ['sample_%s(%s, %s, depth);' % (filter_owner(m.type), p, v)]
        return ['sample_%s(&%s, %s, depth);' % (filter_owner(m.type), p, v)]
    if k == 'ptr':
        return ['if (depth > 0) {',
                '  %s = static_cast<%s *>(kq::rpc::AllocateZeroed(sizeof(%s)));' % (p, m.type, m.type),
                '  if (%s) sample_%s(%s, %s, depth - 1);' % (p, filter_owner(m.type), p, v), '}']
    if k == 'vector':
        amp = '' if is_array_type(m.type) else '&'
        return ['for (uint32_t i = 0; i < %d; ++i) sample_%s(%s%s[i], %s + i, depth);'
                % (m.size, filter_owner(m.type), amp, p, v)]
    if k == 'carray':
        # The memory may name the element type differently (char for bytes).
        return ['%s = static_cast<std::remove_reference_t<decltype(%s)>>(kq::rpc::AllocateZeroed(2 * sizeof(%s)));'
                % (p, p, c_elem(m.type)),
                'if (%s) { objp->%s = 2; %s[0] = 1; %s[1] = static_cast<std::remove_reference_t<decltype(%s[1])>>(%s); }'
                % (p, m.count, p, p, p, v)]
    if k == 'hand':
        if is_array_type(m.ctype):
            return ['sample_%s(%s, %s, depth);' % (filter_owner(m.ctype), p, v)]
        return []
    return []


def sample_elem(elem, target, seed):
    if elem in ELEM_C:
        return '%s = static_cast<%s>(%s);' % (target, ELEM_C[elem], seed)
    amp = '' if is_array_type(elem) else '&'
    return 'sample_%s(%s%s, %s, depth - 1);' % (filter_owner(elem), amp, target, seed)


def sample_def(t):
    out = ['[[maybe_unused]] void sample_%s(%s, uint32_t seed, int depth) {' % (t.name, filter_param(t.name))]
    if t.form == 'alias':
        out.append('  *objp = static_cast<%s>(seed * 7u + 1u);' % t.name)
    elif t.form == 'fixed':
        out.append('  SampleFixedText(objp, %d, seed);' % t.size)
    elif t.form == 'list':
        out += ['  uint32_t n = depth > 0 ? 2u : 0u;',
                '  if (n == 0) return;',
                '  objp->%s = static_cast<%s *>(kq::rpc::AllocateZeroed(n * sizeof(%s)));' % (t.items_name, c_elem(t.elem), c_elem(t.elem)),
                '  if (!objp->%s) return;' % t.items_name,
                '  objp->%s = n;' % t.count_name,
                '  for (uint32_t i = 0; i < n; ++i) %s' % sample_elem(t.elem, 'objp->%s[i]' % t.items_name, 'seed + i')]
    elif t.form == 'ptrlist':
        # The second element stays null: an element not given.
        e = c_elem(t.elem)
        out += ['  if (depth <= 0) return;',
                '  objp->%s = static_cast<%s **>(kq::rpc::AllocateZeroed(2 * sizeof(%s *)));' % (t.items_name, e, e),
                '  if (!objp->%s) return;' % t.items_name,
                '  objp->%s = 2;' % t.count_name]
        if t.elem == 'string':
            out.append('  objp->%s[0] = SampleText(seed);' % t.items_name)
        else:
            out += ['  objp->%s[0] = static_cast<%s *>(kq::rpc::AllocateZeroed(sizeof(%s)));' % (t.items_name, e, e),
                    '  if (objp->%s[0]) %s' % (t.items_name,
                                               sample_elem(t.elem, '*objp->%s[0]' % t.items_name, 'seed'))]
    elif t.form == 'struct':
        for i, m in enumerate(t.members):
            out += ['  ' + s for s in sample_stmts(t, m, i)]
    else:
        arms = [(c, m) for c, m in t.arms if not (set(c) & set(t.hooked))]
        empties = [i for i, (_, m) in enumerate(arms) if m is None]
        out.append('  uint32_t arm = seed %% %du;' % len(arms))
        if empties:
            out.append('  if (depth <= 0) arm = %du;' % empties[0])
        out.append('  switch (arm) {')
        for i, (codes, m) in enumerate(arms):
            out.append('    case %du:' % i)
            out.append('      objp->%s = %du;' % (t.disc, codes[-1] if m is None else codes[0]))
            if m:
                out += ['      ' + s for s in sample_stmts(t, m, 0)]
            out.append('      break;')
        out += ['  }']
    out += ['}', '']
    return out


def gen_registry():
    out = ['// Generated by tools/schema/gen_wire.py from the wire schema. Do not edit.',
           '#include <cstdlib>', '#include <cstring>', '#include <type_traits>', '',
           '#include "platform/rpc_runtime.h"', '#include "wire/layout_registry.h"',
           '#include "wire/wire_filters.h"', '',
           'namespace kq::wire {', 'namespace {', '']
    for t in filtered_types():
        out.append('void sample_%s(%s, uint32_t seed, int depth);' % (t.name, filter_param(t.name)))
    out.append('')
    for t in filtered_types():
        out += sample_def(t)
    out += ['}  // namespace', '', 'const LayoutInfo kLayouts[] = {']
    for t in filtered_types():
        cast = 'static_cast<char *>(p)' if is_array_type(t.name) else 'static_cast<%s *>(p)' % t.name
        out.append('  {"%s", (xdrproc_t)xdr_%s, sizeof(%s), [](void *p, uint32_t seed) { sample_%s(%s, seed, %d); }},'
                   % (t.name, t.name, t.name, t.name, cast, SAMPLE_DEPTH))
    out += ['};', 'const size_t kLayoutCount = sizeof kLayouts / sizeof kLayouts[0];', '',
            '}  // namespace kq::wire', '']
    return '\n'.join(out)


def main():
    if len(sys.argv) != 2:
        fail('usage: gen_wire.py OUTPUT_DIR')
    out = sys.argv[1]
    write_if_changed(os.path.join(out, 'kq', 'codes.h'), gen_codes_header())
    write_if_changed(os.path.join(out, 'kq', 'wire_types.h'), gen_types_header())
    write_if_changed(os.path.join(out, 'wire', 'wire_records.h'), gen_records_header())
    write_if_changed(os.path.join(out, 'wire', 'wire_filters.h'), gen_filters_header())
    write_if_changed(os.path.join(out, 'wire_filters.cpp'), gen_filters_source())
    write_if_changed(os.path.join(out, 'wire_registry.cpp'), gen_registry())


if __name__ == '__main__':
    main()
