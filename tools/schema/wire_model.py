"""Vocabulary of the wire schema: member kinds and type kinds.

A record is a list of members; each member has one coding kind and the name
of its C member(s). Types are structs, unions, lists, scalar aliases and
fixed character arrays. An older layout is declared with `variant`, which
copies the newest layout and applies the differences, or with `memory_of`,
which gives another type's memory a second filter.

Nothing here knows C; gen_wire.py turns these objects into code.
"""
from dataclasses import dataclass, field, replace
from typing import Optional

NO_BOUND = 0xFFFFFFFF


@dataclass(frozen=True)
class Member:
    kind: str                  # see KINDS below
    name: str = ''             # C member (or path, e.g. 'u.buf', in memory_of layouts)
    type: str = ''             # named type for ref/ptr/vector/carray elements
    size: int = 0              # fixed size (text, vectors)
    bound: int = NO_BOUND      # bound of strings and byte texts
    count: str = ''            # C member holding the count/length (counted kinds)
    hand: str = ''             # hand-written coder for kind 'hand'; for
                               # 'counted' and 'string', a coder in place of
                               # the usual one
    ctype: str = ''            # C declaration of a 'hand' member
    note: str = ''             # what a caller must know of it, written beside it
                               # in the public header (the argument checks' rules)


# Member kinds. Scalars: u32, i32 (coded through the 32-bit long wrappers),
# u8 (one byte sent as four), f64. Text: text (fixed char[n], converted
# opaque), rawtext (fixed char[n], never converted), string (converted,
# bounded), counted (converted byte text: length + pointer), bytes (raw
# xdr_bytes: length + pointer), cvec / rawcvec (char[n] sent as n xdr_char),
# named (KQNameType-style bounded buffer). Composites: ref (inline named
# type), ptr (optional pointer), vector (T[n]), carray (count + pointer to
# T, counted array inline in a record). Pseudo: suspend, resume. Escape:
# hand (a hand-written member coder).
KINDS = {'u32', 'i32', 'u8', 'f64', 'text', 'rawtext', 'string', 'counted',
         'bytes', 'cvec', 'rawcvec', 'named', 'ref', 'ptr', 'vector',
         'carray', 'suspend', 'resume', 'hand'}


def u32(name): return Member('u32', name)
def i32(name): return Member('i32', name)
def u8(name): return Member('u8', name)
def f64(name): return Member('f64', name)
def text(name, n): return Member('text', name, size=n)
def rawtext(name, n): return Member('rawtext', name, size=n)
def string(name, bound=NO_BOUND): return Member('string', name, bound=bound)
def counted(name, length, bound=NO_BOUND): return Member('counted', name, count=length, bound=bound)
def bytes_(name, length, bound=NO_BOUND): return Member('bytes', name, count=length, bound=bound)
def cvec(name, n): return Member('cvec', name, size=n)
def rawcvec(name, n): return Member('rawcvec', name, size=n)
def ref(name, type_): return Member('ref', name, type=type_)
def ptr(name, type_): return Member('ptr', name, type=type_)
def vector(name, type_, n): return Member('vector', name, type=type_, size=n)
def carray(name, count, type_): return Member('carray', name, type=type_, count=count)
def hand(name, ctype, coder): return Member('hand', name, ctype=ctype, hand=coder)
def noted(member, note):
    """The member with a note the public header writes above it."""
    return replace(member, note=note)


SUSPEND = Member('suspend')
RESUME = Member('resume')


def raw_counted(name, length, bound=NO_BOUND):
    """Counted bytes coded with conversion suspended: they keep their exact
    bytes and length. Splice into a member list with *."""
    return [SUSPEND, counted(name, length, bound), RESUME]


def gathered_counted(name, length, bound=NO_BOUND):
    """raw_counted bytes that a transfer may take straight where it gathers
    them as they are decoded (kq::xdr::GatheredBytes)."""
    return [SUSPEND, replace(counted(name, length, bound), hand='kq::xdr::GatheredBytes'), RESUME]


@dataclass
class Type:
    name: str
    form: str                     # struct, union, list, ptrlist, alias, fixed, typedef
    members: list = field(default_factory=list)   # struct members
    # union: discriminant C member and arms [(codes, Member or None)]
    disc: str = ''
    arms: list = field(default_factory=list)
    hooked: tuple = ()            # union tags coded by a hand-written hook; memory
                                  # holds the first, the others occur on the wire only
    hook: str = ''
    elem: str = ''                # list element type ('string' in a ptrlist: texts)
    scalar: str = ''              # alias: u32/i32/u8
    size: int = 0                 # fixed: array length
    filter: str = ''              # fixed: text | rawtext | named
    memory_of: str = ''           # shares the C type of another declaration
    external: bool = False        # C declaration hand-written elsewhere
    hand_filter: bool = False     # filter hand-written (declared, not defined)
    count_name: str = 'numItems'  # list members
    items_name: str = 'items'
    doc: str = ''
    # union: the named codes of the discriminant, and the tags whose role the
    # protocol does not show (they stay unnamed). Every other tag must have a
    # name among the codes.
    codes: Optional['Codes'] = None
    unnamed: tuple = ()


class Codes:
    """Named codes of one member of the public structures (a union's tag, an
    operation, a kind), declared once: the public header names each as
    prefix + NAME, and a union that takes them names its tags by them
    (QUALIFIER.AND). `notes` may give a name a note the header writes
    beside it."""

    def __init__(self, prefix, doc, names, notes=None):
        self.prefix = prefix
        self.doc = doc
        self.names = dict(names)
        self.notes = dict(notes or {})

    def __getattr__(self, name):
        try:
            return self.__dict__['names'][name]
        except KeyError:
            raise AttributeError(name) from None

    @property
    def constants(self):
        return [(self.prefix + name, value) for name, value in self.names.items()]

    def note(self, name):
        """The note beside prefix + name, or ''."""
        return self.notes.get(name[len(self.prefix):], '')


def codes(prefix, doc, **names):
    return Codes(prefix, doc, names)


def struct(name, members, doc='', **kw):
    return Type(name, 'struct', members=list(members), doc=doc, **kw)


def union(name, disc, arms, doc='', **kw):
    return Type(name, 'union', disc=disc, arms=list(arms), doc=doc, **kw)


def list_of(name, elem, doc='', **kw):
    return Type(name, 'list', elem=elem, doc=doc, **kw)


def ptr_list_of(name, elem, doc='', **kw):
    """A count and an array of pointers to separately allocated elements; a
    null element is one not given. On the wire each element is optional."""
    return Type(name, 'ptrlist', elem=elem, doc=doc, **kw)


def alias(name, scalar, doc='', **kw):
    return Type(name, 'alias', scalar=scalar, doc=doc, **kw)


def fixed(name, size, filt='text', doc='', **kw):
    return Type(name, 'fixed', size=size, filter=filt, doc=doc, **kw)


def typedef(name, target, doc=''):
    """Another name for a type of the same layout, coded by its filter."""
    return Type(name, 'typedef', elem=target, doc=doc)


def variant(base, name, replace_members=None, drop=(), append=(), memory_of=''):
    """An older layout: the base's members with some replaced by name,
    some dropped and some appended. Its own C type unless memory_of."""
    replace_members = replace_members or {}
    members = []
    for m in base.members:
        if m.name in drop:
            continue
        members.append(replace_members.get(m.name, m))
    members.extend(append)
    return replace(base, name=name, members=members, memory_of=memory_of,
                   external=False, hand_filter=False)


def with_control(base, name, control):
    """A procedure record's older layout that differs only in its control
    record (the first member, named 'control')."""
    return variant(base, name, {'control': ref('control', control)})


def variant_union(base, name, arms_map=None, drop_codes=(), memory_of=''):
    """An older union layout: arms replaced by tag and some tags failing."""
    arms_map = arms_map or {}
    arms = []
    for codes, m in base.arms:
        kept = tuple(c for c in codes if c not in drop_codes)
        if kept:
            arms.append((kept, arms_map.get(codes[0], m)))
    return replace(base, name=name, arms=arms, memory_of=memory_of,
                   external=False, hand_filter=False)
