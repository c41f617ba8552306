"""The wire schema as the version steps see it: which layouts share their
memory, and each struct's members as C members with a memory shape.

Two layouts share their memory when the C declarations that gen_wire.py makes
of them are alike member for member: the same forms, the same scalar sizes,
the same array lengths, the same shapes of pointers, lists and union arms.
Names, bounds and coding (a fixed name against a text, a bounded string
against an unbounded one) do not count: they change what a filter sends, not
what memory holds. A record read through the filter of another layout with
the same memory is read correctly, so a step may hand such a record on with
the other version's stub.
"""
import os
import sys
from collections import namedtuple

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(os.path.dirname(HERE), "schema"))

import wire_schema  # noqa: E402

TYPES = {t.name: t for t in wire_schema.TYPES}
PRIMITIVE = {"uint8": "b", "uint32": "w", "int32": "w"}  # list elements only
SCALAR = {"u32": "w", "i32": "w", "u8": "b", "f64": "d"}

# One C-level member of a struct or union arm.
#   name    the C member (a path such as 'u.buf' in layouts sharing another's memory)
#   shape   'w' 32-bit word, 'b' byte, 'd' double, ('chars', n), 'text' (char *),
#           'counted' (32-bit length + char *), 'ref' T, 'ptr' T, 'list' T
#           (32-bit count + T *), ('vector', T, n), ('hand', ctype)
#   type    the named type of ref, ptr, list and vector
#   count   the C member holding the count or length (counted, list)
#   bound   the most bytes a text may hold on the wire (text); None for others
Member = namedtuple("Member", "name shape type count bound", defaults=(None,))


def resolve(name):
    """A typedef is its target; other names stand as they are."""
    t = TYPES.get(name)
    while t is not None and t.form == "typedef":
        name = t.elem
        t = TYPES.get(name)
    return name


def c_root(name):
    """The type whose C declaration a layout uses."""
    name = resolve(name)
    t = TYPES.get(name)
    if t is not None and t.memory_of:
        return c_root(t.memory_of)
    return name


def member_of(m):
    """The Member of a schema member, or None for pseudo members."""
    kind = m.kind
    if kind in ("suspend", "resume"):
        return None
    if kind in SCALAR:
        return Member(m.name, SCALAR[kind], "", "")
    if kind in ("text", "rawtext", "cvec", "rawcvec"):
        return Member(m.name, ("chars", m.size), "", "")
    if kind == "string":
        return Member(m.name, "text", "", "", m.bound)
    if kind in ("counted", "bytes"):
        return Member(m.name, "counted", "", m.count)
    if kind == "ref":
        t = TYPES[resolve(m.type)]
        if t.form == "alias":
            return Member(m.name, SCALAR[t.scalar], "", "")
        if t.form == "fixed":
            return Member(m.name, ("chars", t.size), "", "")
        return Member(m.name, "ref", resolve(m.type), "")
    if kind == "ptr":
        return Member(m.name, "ptr", resolve(m.type), "")
    if kind == "carray":
        return Member(m.name, "list", m.type, m.count)
    if kind == "vector":
        return Member(m.name, ("vector", resolve(m.type)), resolve(m.type), str(m.size))
    if kind == "hand":
        return Member(m.name, ("hand", m.ctype), "", "")
    raise ValueError("member kind %s" % kind)


def members(name):
    """The C-level members of a struct layout, in order."""
    t = TYPES[resolve(name)]
    return [c for c in (member_of(m) for m in t.members) if c is not None]


def arms(name):
    """{code: Member or None} of a union layout."""
    t = TYPES[resolve(name)]
    out = {}
    for codes, m in t.arms:
        for code in codes:
            out[code] = member_of(m) if m is not None else None
    return out


def form(name):
    return TYPES[resolve(name)].form


def same_memory(a, b, assumed=None):
    """True when layouts a and b have the same C memory (see the module text).
    Recursive layouts compare coinductively: a pair met again is assumed
    alike."""
    assumed = set() if assumed is None else assumed
    a, b = c_root(a), c_root(b)
    if a == b:
        return True
    if a in PRIMITIVE or b in PRIMITIVE:
        return PRIMITIVE.get(a) == PRIMITIVE.get(b) and a in PRIMITIVE and b in PRIMITIVE
    if (a, b) in assumed:
        return True
    assumed.add((a, b))
    ta, tb = TYPES[a], TYPES[b]
    if ta.form != tb.form:
        return False
    if ta.form == "alias":
        return SCALAR[ta.scalar] == SCALAR[tb.scalar]
    if ta.form == "fixed":
        return ta.size == tb.size
    if ta.form == "list":
        return same_memory(ta.elem, tb.elem, assumed)
    if ta.form == "struct":
        ma, mb = members(a), members(b)
        return len(ma) == len(mb) and all(
            same_member(x, y, assumed) for x, y in zip(ma, mb))
    if ta.form == "union":
        if ta.hooked != tb.hooked:
            return False
        aa, ab = arms(a), arms(b)
        if set(aa) != set(ab):
            return False
        return all((aa[c] is None) == (ab[c] is None) and
                   (aa[c] is None or same_member(aa[c], ab[c], assumed)) for c in aa)
    return False


def same_member(x, y, assumed=None):
    assumed = set() if assumed is None else assumed
    if x.shape in ("ref", "ptr", "list") or y.shape in ("ref", "ptr", "list"):
        return x.shape == y.shape and same_memory(x.type, y.type, assumed)
    if isinstance(x.shape, tuple) and x.shape[0] == "vector":
        return (isinstance(y.shape, tuple) and y.shape[0] == "vector" and x.count == y.count
                and same_memory(x.type, y.type, assumed))
    return x.shape == y.shape


def owns_memory(member):
    """True when a member holds pointers that a release must follow."""
    if member.shape in ("text", "counted", "ptr", "list"):
        return True
    if member.shape == "ref" or (isinstance(member.shape, tuple) and member.shape[0] == "vector"):
        return type_owns_memory(member.type, set())
    return isinstance(member.shape, tuple) and member.shape[0] == "hand"


def type_owns_memory(name, seen):
    name = c_root(name)
    if name in PRIMITIVE or name in seen:
        return False
    seen.add(name)
    t = TYPES[name]
    if t.form in ("alias", "fixed"):
        return False
    if t.form == "list":
        return True
    if t.form == "struct":
        return any(owns_memory(m) for m in members(name))
    return any(m is not None and owns_memory(m) for m in arms(name).values())
