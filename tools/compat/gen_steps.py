#!/usr/bin/env python3
"""Generates the version steps' tables from the step table (step_table.py),
the procedure table and the wire schema:

  compat_steps.cpp   one row per stub and step (StepRow), the conversion
                     programs of every layout pair a step converts and their
                     operations (src/compat/step_tables.h)

Every stub of the steps' source versions gets exactly one row. A procedure
whose records differ at a step and that the step table does not convert, and
any difference between two layouts that PAIRS does not declare, stop the
generator with a message.

usage: gen_steps.py OUTPUT_DIR
"""
import os
import sys
from collections import namedtuple

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
sys.path.insert(0, os.path.join(os.path.dirname(HERE), "procedures"))
sys.path.insert(0, os.path.dirname(HERE))

import layouts  # noqa: E402
import stub_series  # noqa: E402
from generated_output import write_if_changed  # noqa: E402
from layouts import TYPES, c_root, resolve, same_member, same_memory  # noqa: E402
from procedure_table import PROCEDURES  # noqa: E402
from compose import Composer  # noqa: E402
from step_table import NOT_SUPPORTED_BY_SERVER, PAIRS, STEPS, pair  # noqa: E402

BY_CONSTANT = {p.constant: p for p in PROCEDURES}
BY_CONSTANT_NUMBER = {p.number: p for p in PROCEDURES}
# The control record of protocols 7 to 10, which carries the client string.
CONTROL_V7 = "RPCControlStructV7"
PRIMITIVE_C = {"uint8": "unsigned char", "uint32": "uint32_t", "int32": "int32_t"}

Program = namedtuple("Program", "form source target operations element items name")
# `reads` and `writes` name the members an operation reads and fills (None:
# the whole record, or none); `exact` is false where it fills only part of
# what it names. The composition of steps (compose.py) follows them; they are
# not emitted.
Operation = namedtuple("Operation",
                       "kind program tag source target size extent status hook fixup filter "
                       "reads writes exact")


def fail(message):
    sys.exit("gen_steps: " + message)


def operation(kind, program=0, tag=0, source="0", target="0", size="0", extent="0", status=0,
              hook=None, fixup=None, filter_=None, reads=None, writes=None, exact=True):
    return Operation(kind, program, tag, source, target, size, extent, status, hook, fixup,
                     filter_, reads, writes, exact)


# How a kUnset operation reads the part of a member it checks (UnsetForm).
UNSET_ZERO, UNSET_TEXT = "UnsetForm::kZero", "UnsetForm::kText"
_SCALAR_BYTES = {"w": "sizeof(uint32_t)", "b": "1", "d": "sizeof(double)"}


def unset_parts(name, m):
    """Where member m holds what the caller set, with its unset value: a list
    of (offset within m, bytes, form). A text is unset when it has no
    characters, a fixed name when it is empty, a number when it is zero, a
    union when its tag is 0 (none), a list when it counts no items, a struct
    when each of its members is."""
    shape = m.shape
    if shape in _SCALAR_BYTES:
        return [(None, _SCALAR_BYTES[shape], UNSET_ZERO)]
    if shape == "text":
        return [(None, "0", UNSET_TEXT)]
    if isinstance(shape, tuple) and shape[0] == "chars":
        return [(None, "1", UNSET_ZERO)]
    if shape == "ref":
        t = TYPES[resolve(m.type)]
        root = layouts.c_root(m.type)
        if t.form == "alias":
            return [(None, _SCALAR_BYTES[layouts.SCALAR[t.scalar]], UNSET_ZERO)]
        if t.form == "fixed":
            return [(None, "1", UNSET_ZERO)]
        if t.form == "union":
            return [("offsetof(%s, %s)" % (root, t.disc), "sizeof(uint32_t)", UNSET_ZERO)]
        if t.form == "list":
            return [("offsetof(%s, %s)" % (root, t.count_name), "sizeof(uint32_t)", UNSET_ZERO)]
        if t.form == "struct":
            parts = []
            for index, sub in enumerate(layouts.members(m.type)):
                # The first member is where the struct is.
                at = None if index == 0 else "offsetof(%s, %s)" % (root, sub.name)
                for within, size, form in unset_parts(name, sub):
                    if at is not None:
                        within = at if within is None else "%s + %s" % (at, within)
                    parts.append((within, size, form))
            return parts
    fail("%s: cannot tell whether member %s (%s) is unset" % (name, m.name, shape))


def c_type(name):
    return PRIMITIVE_C.get(name, name)



def filter_owner(name):
    t = TYPES[name]
    return filter_owner(t.elem) if t.form == "typedef" else name


class Builder:
    """The conversion programs of the layout pairs the rows need."""

    def __init__(self):
        self.programs = []
        self.index = {}
        self.used_pairs = set()
        self.losing = {}  # program index -> lost members that hold memory, or lost arms
        # Program index -> what it checks is unset (members and arms an older
        # layout lacks); replies never do.
        self.checking = {}
        self.unwrapped = set()  # records whose client string a step unwraps
        # Requests whose names must fit the older bounds as they stand:
        # (source, target) -> {member: the most bytes the older one holds}.
        self.fitted = {}
        # Generated checks of mapped requests' names: function ->
        # (C record, {member: most bytes}, hand-written check run first).
        self.fit_checks = {}

    def rules(self, source, target):
        for key in ((source, target), (c_root(source), c_root(target))):
            if key in PAIRS:
                self.used_pairs.add(key)
                return PAIRS[key]
        return pair()

    def program(self, source, target):
        source, target = resolve(source), resolve(target)
        key = (source, target)
        if key in self.index:
            return self.index[key]
        number = len(self.programs)
        self.index[key] = number
        self.programs.append(None)
        self.programs[number] = self.build(number, source, target)
        return number

    def build(self, number, source, target):
        name = "%s>%s" % (source, target)
        rules = self.rules(source, target)
        form = layouts.form(source)
        if rules.embed:
            return self.embedded(number, name, source, target, rules)
        if rules.hook:
            # The whole pair by hand, also between layouts of different
            # forms; what it builds is released with the target's filter.
            return Program("kStruct", source, target, [operation(
                "kHook", size="sizeof(%s)" % target, hook=rules.hook,
                filter_="xdr_" + filter_owner(target))], 0, None, name)
        if form != layouts.form(target):
            fail("%s: a %s cannot become a %s" % (name, form, layouts.form(target)))
        if form == "fixed":
            # A fixed character array of another size (a list's items).
            return Program("kStruct", source, target, [operation(
                "kChars", size="sizeof(%s)" % target, extent="sizeof(%s)" % source)], 0, None,
                name)
        if same_memory(source, target) and not rules.cut and not rules.hooks:
            if form == "struct":
                for s, t in zip(layouts.members(source), layouts.members(target)):
                    self.check_bounds(name, s, t)
            if form not in ("struct", "union"):
                fail("%s: a list or pointer of the same memory needs no program" % name)
            operations = [operation("kCopy", size="sizeof(%s)" % target)]
            operations += self.finishing(name, target, rules)
            return Program("kStruct", source, target, operations, 0, None, name)
        if form == "list":
            st, tt = TYPES[source], TYPES[target]
            element = self.program(st.elem, tt.elem)
            items = ("offsetof(%s, %s)" % (source, st.items_name),
                     "offsetof(%s, %s)" % (target, tt.items_name))
            return Program("kList", c_type(st.elem), c_type(tt.elem), [], element, items, name)
        if form == "struct":
            return Program("kStruct", source, target, self.struct_operations(
                number, name, source, target, rules), 0, None, name)
        if form == "union":
            return Program("kUnion", source, target, self.union_operations(
                number, name, source, target, rules), 0, None, name)
        fail("%s: no conversion between layouts of form %s" % (name, form))

    def embedded(self, number, name, source, target, rules):
        """A list that the other layout holds as one member of a struct
        beside members of its own: the list's count and items go across as
        they stand, the struct's other members are gained or lost."""
        down = layouts.form(source) == "struct"
        holder, bare = (source, target) if down else (target, source)
        if layouts.form(bare) != "list" or layouts.form(holder) != "struct":
            fail("%s: embeds a list in a struct, but they are a %s and a %s" % (
                name, layouts.form(source), layouts.form(target)))
        members = {m.name: m for m in layouts.members(holder)}
        member = members.get(rules.embed)
        if member is None or member.shape != "ref" or not same_memory(member.type, bare):
            fail("%s: %s does not hold %s as member %s" % (name, holder, bare, rules.embed))
        others = [m for m in layouts.members(holder) if m.name != rules.embed]
        declared = rules.lost if down else rules.gained
        if {m.name for m in others} != set(declared):
            fail("%s %s %s; the step table declares %s" % (
                name, "loses" if down else "gains", [m.name for m in others], list(declared)))
        owning = [m.name for m in others if down and layouts.owns_memory(m)]
        if owning:
            self.losing[number] = "loses %s" % owning
        if not set(rules.unset) <= set(declared if down else ()):
            fail("%s checks %s unset, which it does not lose" % (
                name, sorted(set(rules.unset) - set(declared if down else ()))))
        checks = []
        for m in others:
            if m.name in rules.unset:
                checks += self.unset_checks(name, source, m)
        if checks:
            self.checking[number] = "loses %s unless they are unset" % list(rules.unset)
        at = "offsetof(%s, %s)" % (holder, rules.embed)
        return Program("kStruct", source, target, checks + [operation(
            "kCopy", source=at if down else "0", target="0" if down else at,
            size="sizeof(%s)" % bare, reads=rules.embed if down else None,
            writes=None if down else rules.embed, exact=False)], 0, None, name)

    def struct_operations(self, number, name, source, target, rules):
        by_name = {m.name: m for m in layouts.members(source)}
        consumed = set()
        gained, operations, checks = [], [], []
        for member in layouts.members(target):
            if member.name in rules.hooks:
                operations.append(self.member_hook(source, target, member, rules))
                if member.name in by_name:
                    consumed.add(member.name)
                continue
            origin = rules.rename.get(member.name, member.name)
            if origin not in by_name:
                gained.append(member.name)
                continue
            consumed.add(origin)
            if member.name in rules.first:
                operations.append(self.first_item(name, source, target, by_name[origin], member))
            else:
                operations += self.member(name, source, target, by_name[origin], member)
        lost = [m.name for m in layouts.members(source) if m.name not in consumed]
        if set(lost) != set(rules.lost):
            fail("%s loses %s; the step table declares %s" % (name, lost, list(rules.lost)))
        if set(gained) != set(rules.gained):
            fail("%s gains %s; the step table declares %s" % (name, gained, list(rules.gained)))
        if not set(rules.unset) <= set(lost):
            fail("%s checks %s unset, which it does not lose" % (
                name, sorted(set(rules.unset) - set(lost))))
        owning = [m for m in layouts.members(source) if m.name in lost and layouts.owns_memory(m)]
        if owning:
            self.losing[number] = "loses %s" % [m.name for m in owning]
        for m in layouts.members(source):
            if m.name in rules.unset:
                checks += self.unset_checks(name, source, m)
        if checks:
            self.checking[number] = "loses %s unless they are unset" % list(rules.unset)
        # Checked before anything is converted: a refused record allocates
        # nothing.
        return checks + operations + self.finishing(name, target, rules)

    @staticmethod
    def unset_checks(name, source, m):
        """A member the older layout lacks: the record goes down only while
        each part of the member holds its unset value (zero, empty), else
        288. A check of a part inside the member reads only that part: the
        composition of steps, which moves a check to where the member came
        from, leaves it alone."""
        return [operation("kUnset", source="offsetof(%s, %s)%s" % (
            source, m.name, "" if within is None else " + " + within), size=size, extent=form,
            reads=m.name, exact=within is None) for within, size, form in unset_parts(name, m)]

    @staticmethod
    def member_hook(source, target, member, rules):
        """A target member filled by hand from the whole source record; what
        the hook built is released with the filter named beside it."""
        hook, release = rules.hooks[member.name]
        return operation("kHook", source="0", target="offsetof(%s, %s)" % (target, member.name),
                         size="KQ_MEMBER_SIZE(%s, %s)" % (target, member.name), hook=hook,
                         filter_=release, writes=member.name)

    @staticmethod
    def first_item(name, source, target, s, t):
        """A 32-bit word that the other layout holds as the first item of a
        fixed vector of words: the first item goes down, the word goes up
        into the first item (the rest stays zero)."""
        def word_vector(m):
            if isinstance(m.shape, tuple) and m.shape[0] == "vector":
                item = TYPES.get(resolve(m.type))
                return item is not None and item.form == "alias" and item.scalar in ("u32", "i32")
            return isinstance(m.shape, tuple) and m.shape[0] == "hand" and m.shape[1] in (
                "int32_t", "uint32_t") and "[" in m.name
        if not ((s.shape == "w" and word_vector(t)) or (t.shape == "w" and word_vector(s))):
            fail("%s: %s and %s are not a word and a vector of words" % (name, s.name, t.name))
        return operation("kCopy", source="offsetof(%s, %s)" % (source, s.name.split("[")[0]),
                         target="offsetof(%s, %s)" % (target, t.name.split("[")[0]),
                         size="sizeof(uint32_t)", reads=s.name.split("[")[0],
                         writes=t.name.split("[")[0], exact=False)

    def finishing(self, name, target, rules):
        operations = []
        members = {m.name: m for m in layouts.members(target)}
        for filled, copied in rules.duplicate.items():
            member = members.get(filled)
            if member is None or members.get(copied) is None or member.shape != "ref":
                fail("%s: cannot fill %s from %s" % (name, filled, copied))
            # A list of items without pointers is copied as one block.
            listed = TYPES[resolve(member.type)]
            flat = listed.form == "list" and not layouts.type_owns_memory(listed.elem, set())
            operations.append(operation(
                "kDuplicate", source="offsetof(%s, %s)" % (target, copied),
                target="offsetof(%s, %s)" % (target, filled),
                size="sizeof(%s)" % c_type(resolve(listed.elem)) if flat else "0",
                filter_="xdr_" + filter_owner(member.type), writes=filled, exact=False))
        if rules.fixup:
            operations.append(operation("kFixup", fixup=rules.fixup))
        return operations

    def union_operations(self, number, name, source, target, rules):
        source_arms, target_arms = layouts.arms(source), layouts.arms(target)
        lost, operations = [], []
        for tag in sorted(source_arms):
            arm = source_arms[tag]
            if tag in rules.unset_arms:
                # The tag goes on alone while the arm's data is unset.
                if arm is None or tag not in target_arms or target_arms[tag] is not None:
                    fail("%s: tag %d does not lose its data alone" % (name, tag))
                checks = self.unset_checks(name, source, arm)
                if len(checks) != 1:
                    fail("%s: the data of tag %d is checked in one part only" % (name, tag))
                operations.append(checks[0]._replace(tag=tag))
                self.checking[number] = "loses the data of tag %d unless it is unset" % tag
                continue
            if tag in rules.arm_hooks:
                # Written by hand: a tag the target lacks, carries only on
                # one side, or must become another tag. What the source arm
                # holds is left where it is, which a reply may not do.
                if tag not in target_arms:
                    lost.append(tag)
                elif arm is not None and layouts.owns_memory(arm):
                    self.losing[number] = "drops what tag %d holds" % tag
                operations.append(operation("kArmHook", tag=tag, hook=rules.arm_hooks[tag]))
                continue
            if tag not in target_arms or tag in rules.lost_arms:
                # Also a tag the target holds in a form the step never
                # fills: sent as it is, it would mean something else.
                lost.append(tag)
                operations.append(operation("kRefuse", tag=tag, status=NOT_SUPPORTED_BY_SERVER))
                continue
            other = target_arms[tag]
            if arm is None and other is None:
                operations.append(operation("kNone", tag=tag))
                continue
            if arm is None or other is None:
                fail("%s: tag %d carries data on one side only" % (name, tag))
            operations += [op._replace(tag=tag)
                           for op in self.member(name, source, target, arm, other)]
        for tag in rules.arm_hooks:
            if tag not in source_arms:
                fail("%s: tag %d is hooked but the source has no such tag" % (name, tag))
        if set(lost) != set(rules.lost_arms):
            fail("%s loses tags %s; the step table declares %s" % (name, lost,
                                                                    list(rules.lost_arms)))
        if lost:
            self.losing[number] = "loses tags %s" % lost
        return operations

    @staticmethod
    def check_bounds(name, s, t):
        # An unbounded text narrows to any bound.
        if s.shape == t.shape == "text" and t.bound is not None and (
                s.bound is None or t.bound < s.bound):
            fail("%s: text %s narrows from %s to %s bytes; declare its cut" % (
                name, t.name, s.bound, t.bound))

    def member(self, name, source, target, s, t):
        """The operations that turn member s of source into member t of target."""
        operations = self.member_operations(name, source, target, s, t)
        if len(operations) == 2:  # a count, then the pointer it counts
            return [operations[0]._replace(reads=s.count, writes=t.count),
                    operations[1]._replace(reads=s.name, writes=t.name)]
        # A list held as a count and a pointer of the struct reads both.
        return [operations[0]._replace(reads=s.name, writes=t.name, exact=s.shape != "list")]

    def member_operations(self, name, source, target, s, t):
        so = "offsetof(%s, %s)" % (source, s.name)
        to = "offsetof(%s, %s)" % (target, t.name)
        most = self.fitted.get((source, target), {}).get(t.name)
        if most is not None:
            return [operation("kFitText", source=so, target=to, extent=str(most))]
        if s.shape == t.shape == "text" and t.name in self.rules(source, target).cut:
            bound = self.rules(source, target).cut[t.name]
            if t.bound is None or bound > t.bound:
                fail("%s: %s is cut to %d bytes, its bound is %s" % (name, t.name, bound, t.bound))
            return [operation("kCutText", source=so, target=to, extent=str(bound))]
        self.check_bounds(name, s, t)
        if (isinstance(s.shape, tuple) and isinstance(t.shape, tuple) and
                s.shape[0] == t.shape[0] == "chars" and s.shape[1] != t.shape[1]):
            return [operation("kChars", source=so, target=to, size=str(t.shape[1]),
                              extent=str(s.shape[1]))]
        # A struct of the same memory whose texts the older layout bounds
        # more tightly is converted by its own program (its pair's cuts).
        cut_inside = s.shape == t.shape == "ref" and self.rules(s.type, t.type).cut
        if same_member(s, t) and not cut_inside:
            if s.shape in ("counted", "list"):
                return [operation("kCopy", source="offsetof(%s, %s)" % (source, s.count),
                                  target="offsetof(%s, %s)" % (target, t.count),
                                  size="sizeof(uint32_t)"),
                        operation("kCopy", source=so, target=to, size="sizeof(void *)")]
            return [operation("kCopy", source=so, target=to,
                              size="KQ_MEMBER_SIZE(%s, %s)" % (target, t.name))]
        if s.shape == "b" and t.shape == "w":
            return [operation("kFlagWord", source=so, target=to)]
        if s.shape == t.shape == "ref":
            return [operation("kApply", program=self.program(s.type, t.type), source=so,
                              target=to)]
        if s.shape == t.shape == "ptr":
            return [operation("kApply", program=self.pointer(s.type, t.type), source=so,
                              target=to)]
        if s.shape == t.shape == "list":
            items = ("offsetof(%s, %s) - offsetof(%s, %s)" % (source, s.name, source, s.count),
                     "offsetof(%s, %s) - offsetof(%s, %s)" % (target, t.name, target, t.count))
            return [operation("kApply", program=self.carray(s.type, t.type, items),
                              source="offsetof(%s, %s)" % (source, s.count),
                              target="offsetof(%s, %s)" % (target, t.count))]
        fail("%s: member %s (%s) cannot become %s (%s)" % (name, s.name, s.shape, t.name,
                                                           t.shape))

    def pointer(self, source, target):
        key = ("*", resolve(source), resolve(target))
        if key not in self.index:
            number = len(self.programs)
            self.index[key] = number
            self.programs.append(None)
            element = self.program(source, target)
            self.programs[number] = Program("kPointer", resolve(source), resolve(target), [],
                                            element, None, "*%s>*%s" % key[1:])
        return self.index[key]

    def carray(self, source, target, items):
        key = ("[]", resolve(source), resolve(target), items)
        if key not in self.index:
            number = len(self.programs)
            self.index[key] = number
            self.programs.append(None)
            element = self.program(source, target)
            self.programs[number] = Program("kList", c_type(resolve(source)),
                                            c_type(resolve(target)), [], element, items,
                                            "[%s]>[%s]" % key[1:3])
        return self.index[key]

    def reachable(self, number, seen=None):
        seen = set() if seen is None else seen
        if number in seen:
            return seen
        seen.add(number)
        program = self.programs[number]
        if program.form in ("kList", "kPointer"):
            self.reachable(program.element, seen)
        for op in program.operations:
            if op.kind == "kApply":
                self.reachable(op.program, seen)
        return seen


Row = namedtuple("Row", "direction version stub_version action procedure program status check "
                 "unwrap rewrite target", defaults=(None, False, None, None))

SLOTS = {(stub.number, stub.version): stub.slot for stub in stub_series.stubs()}
STUB_NAMES = {(stub.number, stub.version): stub.name for stub in stub_series.stubs()}


def has(procedure, version):
    return procedure.first <= version <= procedure.last


def record(procedure, version, arguments):
    name = (stub_series.args_record if arguments else stub_series.result_record)(procedure,
                                                                                version)
    if name not in TYPES:
        fail("%s %d: record %s is not in the wire schema" % (procedure.constant, version, name))
    return name


def narrowed_names(source, target):
    """{member: most bytes} of the texts of a request that the older layout
    bounds more tightly: names, whose bound counts their terminator."""
    older = {m.name: m for m in layouts.members(target)}
    out = {}
    for m in layouts.members(source):
        t = older.get(m.name)
        if (t is not None and m.shape == t.shape == "text" and t.bound is not None and
                (m.bound is None or t.bound < m.bound)):
            out[m.name] = t.bound - 1
    return out


def build_rows(builder):
    rows, maps = [], set()
    for older, step in sorted(STEPS.items()):
        newer = older + 1
        named = set(step.args + step.results + step.recode_args + step.recode_results +
                    step.keep_results + step.structured_results + step.refuse_args +
                    step.refuse_results) | set(step.checks) | set(step.rewrite_args) | set(
                        step.emulate)
        for constant in named:
            if constant not in BY_CONSTANT:
                fail("step %d names no procedure %s" % (older, constant))
        for procedure in PROCEDURES:
            if has(procedure, newer):
                rows.append(argument_row(builder, maps, step, procedure, older, newer))
            # A procedure that the newer version dropped is never called
            # through it: its replies meet no step up.
            if has(procedure, older) and has(procedure, newer):
                rows.append(result_row(builder, maps, step, procedure, older, newer))
        for stub_version, constant, status in step.stale:
            rows.append(Row("kArguments", older, stub_version, "kRefuse",
                            BY_CONSTANT[constant].number, 0, status))
    return rows, maps


def argument_row(builder, maps, step, procedure, older, newer):
    constant = procedure.constant
    base = Row("kArguments", older, newer, None, procedure.number, 0, 0)
    in_lists = [name for name, listed in (("converted", step.args),
                                          ("recoded", step.recode_args)) if constant in listed]
    row = argument_action(builder, maps, step, procedure, older, newer, base, in_lists)
    if step.unwrap_client_string and row.action != "kRefuse":
        source = record(procedure, newer, True)
        first = layouts.members(source)[0]
        if first.type == CONTROL_V7:
            builder.unwrapped.add(source)
            row = row._replace(unwrap=True)
    return row


def argument_action(builder, maps, step, procedure, older, newer, base, in_lists):
    constant = procedure.constant
    if constant in step.emulate:
        if has(procedure, older) or in_lists:
            fail("step %d: %s is emulated but version %d has it" % (older, constant, older))
        return base._replace(action="kEmulate", target=step.emulate[constant][0])
    if not has(procedure, older):
        if in_lists:
            fail("step %d: %s is %s but version %d lacks it" % (older, constant, in_lists[0],
                                                               older))
        return base._replace(action="kRefuse", status=NOT_SUPPORTED_BY_SERVER)
    source, target = record(procedure, newer, True), record(procedure, older, True)
    if constant in step.refuse_args:
        return base._replace(action="kRefuse", status=NOT_SUPPORTED_BY_SERVER)
    fits = narrowed_names(source, target) if step.fit_names else {}
    if fits and same_memory(source, target):
        # Checked where they stand: a name longer than the older bound
        # refuses the call (generated below).
        check = "FitNames%d_%s" % (older, constant)
        builder.fit_checks[check] = (c_root(source), fits, step.checks.get(constant))
        return base._replace(action="kCheck", check=check)
    if fits:
        builder.fitted[(resolve(source), resolve(target))] = fits
    if constant in step.checks and same_memory(source, target):
        return base._replace(action="kCheck", check=step.checks[constant])
    if constant in step.rewrite_args:
        if in_lists or not same_memory(source, target):
            fail("step %d: %s is rewritten, which needs one layout in both versions" % (
                older, constant))
        # The copy the rewrite works on.
        return base._replace(action="kRewrite", program=builder.program(source, target),
                             rewrite=step.rewrite_args[constant])
    # A converted record is checked before its conversion.
    return classified(builder, maps, base, constant, source, target, step.args, step.recode_args,
                      older, step.convert_changed)._replace(check=step.checks.get(constant))


def result_row(builder, maps, step, procedure, older, newer):
    base = Row("kResults", newer, older, None, procedure.number, 0, 0)
    source, target = record(procedure, older, False), record(procedure, newer, False)
    if procedure.constant in step.keep_results:
        if not same_memory(source, target):
            fail("step %d: the reply of %s is kept but %s and %s differ" % (
                older, procedure.constant, source, target))
        return base._replace(action="kKeep")
    if procedure.constant in step.structured_results:
        return base._replace(action="kKeepStructured")
    if procedure.constant in step.refuse_results:
        return base._replace(action="kRefuse", status=NOT_SUPPORTED_BY_SERVER)
    row = classified(builder, maps, base, procedure.constant, source, target, step.results,
                     step.recode_results, older, step.convert_changed)
    if row.action not in ("kMap", "kKeep", "kKeepStructured"):
        for number in builder.reachable(row.program):
            for why in (builder.losing, builder.checking):
                if number in why:
                    fail("step %d: the reply of %s %s" % (older, procedure.constant, why[number]))
    return row


def classified(builder, maps, base, constant, source, target, converted, recoded, older,
               convert_changed):
    alike = same_memory(source, target)
    if constant in converted or (convert_changed and not alike):
        return base._replace(action="kConvert", program=builder.program(source, target))
    if constant in recoded:
        if alike:
            fail("step %d: %s is recoded but %s and %s share their memory" % (
                older, constant, source, target))
        return base._replace(action="kRecode", program=builder.program(source, target))
    if not alike:
        fail("step %d: %s changes from %s to %s, which the step table does not convert" % (
            older, constant, source, target))
    if c_root(source) != c_root(target):
        maps.add((source, target))
    return base._replace(action="kMap")


# One chain of steps run as one conversion (ComposedStep).
Chain = namedtuple("Chain", "program until unwrap")


def next_row(by_step, row):
    down = row.direction == "kArguments"
    version = row.version - 1 if down else row.version + 1
    return by_step.get((row.direction, row.procedure, row.version, version))


def passes(row):
    """A step that leaves the record as it is."""
    if row.direction == "kArguments":
        return row.action == "kMap" and row.check is None
    return row.action in ("kMap", "kCheck")


def met_on_the_way(by_step, row, until):
    """True when the stub a chain ends with has a row of its own at a step
    the chain passes (a rerun's stale stub, refused there)."""
    down = row.direction == "kArguments"
    passed = range(until + 1, row.version + 1) if down else range(row.version, until + 1)
    return any((row.direction, row.procedure, until, version) in by_step for version in passed)


def chains_of(builder, composer, by_step, row):
    """The chains that start with a converting row: for requests one per
    version a call may stop at, for replies the longest."""
    chains, program, unwrap, composed = [], row.program, False, False
    step = next_row(by_step, row)
    while step is not None:
        if step.action in ("kConvert", "kRecode") and step.check is None:
            program = composer.compose(program, step.program)
            if program is None:
                break
            composed = True
        elif not passes(step):
            break
        if step.unwrap:
            # Unwrapped in the record the chain ends with, which leads with
            # the control record it unwraps.
            last = record(BY_CONSTANT_NUMBER[step.procedure], step.version, True)
            if layouts.members(last)[0].type != CONTROL_V7:
                break
            builder.unwrapped.add(last)
            unwrap = True
        if composed and not met_on_the_way(by_step, row, step.version):
            chains.append(Chain(program, step.version, unwrap))
        step = next_row(by_step, step)
    return chains if row.direction == "kArguments" else chains[-1:]


def compose_chains(builder, rows):
    """Each converting row's chains: the list of them and, per row, where its
    own begin and how many there are."""
    composer = Composer(builder, Program)
    by_step = {(r.direction, r.procedure, r.stub_version, r.version): r for r in rows}
    chains, placed = [], []
    for row in rows:
        found = (chains_of(builder, composer, by_step, row)
                 if row.action in ("kConvert", "kRecode") else [])
        placed.append((len(chains), len(found)))
        chains += [(row, chain) for chain in found]
    return chains, placed


def generate():
    builder = Builder()
    rows, maps = build_rows(builder)
    unused = sorted(set(PAIRS) - builder.used_pairs)
    if unused:
        fail("pairs the steps never meet: %s" % unused)
    # By direction and stub, so that a stub's rows are found through its
    # slot; a stub may meet several steps (a rerun's stale stubs).
    rows.sort(key=lambda r: (r.direction != "kArguments", SLOTS[(r.procedure, r.stub_version)],
                             r.version))
    chains, placed = compose_chains(builder, rows)
    slot_count = len(SLOTS)
    first = {"kArguments": [0] * (slot_count + 1), "kResults": [0] * (slot_count + 1)}
    for direction in first:
        position = 0 if direction == "kArguments" else sum(
            1 for r in rows if r.direction == "kArguments")
        for slot in range(slot_count + 1):
            first[direction][slot] = position
            while (position < len(rows) and rows[position].direction == direction
                   and SLOTS[(rows[position].procedure, rows[position].stub_version)] == slot):
                position += 1

    out = ["// Generated by tools/compat/gen_steps.py from the step table. Do not edit.",
           "#include <cstddef>", "#include <cstdint>", "",
           '#include "compat/conversion_hooks.h"', '#include "compat/definition_hooks.h"',
           '#include "compat/step_tables.h"',
           '#include "compat/text_cuts.h"',
           '#include "stubs/client_stub.h"', '#include "stubs/client_stubs.h"',
           '#include "wire/wire_filters.h"', '#include "wire/wire_records.h"', "",
           "#define KQ_MEMBER_SIZE(type, member) sizeof(((type *)nullptr)->member)", "",
           "namespace kq::compat {", "",
           "// Records mapped from one version to the next share their memory."]
    for source, target in sorted(maps):
        out.append("static_assert(sizeof(%s) == sizeof(%s));" % (source, target))
    out.append("// Control records whose client string a step unwraps lead their record.")
    for name in sorted(builder.unwrapped):
        out.append("static_assert(offsetof(%s, control) == 0);" % name)
    out.append("// Lists copied as one block hold their items right behind the count.")
    flat_lists = sorted({op.filter[4:] for p in builder.programs for op in p.operations
                         if op.kind == "kDuplicate" and op.size != "0"})
    for name in flat_lists:
        out.append("static_assert(offsetof(%s, %s) == sizeof(void *));" % (
            name, TYPES[resolve(name)].items_name))
    out += ["", "namespace {", ""]
    for check, (record_type, fits, hand) in sorted(builder.fit_checks.items()):
        out += ["// A name longer than the older layout holds would reach another object.",
                "int %s(const void *record) {" % check]
        if hand:
            out += ["  if (const int status = %s(record); status != 0) return status;" % hand]
        out += ["  const auto *r = static_cast<const %s *>(record);" % record_type]
        for member, most in sorted(fits.items()):
            out += ["  if (!TextFits(r->%s, %d)) return %d;" % (member, most,
                                                              NOT_SUPPORTED_BY_SERVER)]
        out += ["  return 0;", "}", ""]
    out += ["const ConversionOperation kOperations[] = {"]
    starts, total = [], 0
    for program in builder.programs:
        starts.append(total)
        total += len(program.operations)
        for op in program.operations:
            out.append("    {OperationKind::%s, %d, %du, static_cast<uint32_t>(%s), "
                       "static_cast<uint32_t>(%s), static_cast<uint32_t>(%s), "
                       "static_cast<uint32_t>(%s), %d, %s, %s, %s}," % (
                           op.kind, op.program, op.tag, op.source, op.target, op.size, op.extent,
                           op.status, op.hook or "nullptr", op.fixup or "nullptr",
                           "(xdrproc_t)" + op.filter if op.filter else "nullptr"))
    if not any(p.operations for p in builder.programs):
        out.append("    {},")
    out += ["};", "", "const ConversionProgram kPrograms[] = {"]
    for number, program in enumerate(builder.programs):
        items = program.items or ("0", "0")
        out.append("    {ProgramForm::%s, sizeof(%s), sizeof(%s), %d, %d, %d, "
                   "static_cast<uint32_t>(%s), static_cast<uint32_t>(%s), \"%s\"}," % (
                       program.form, program.source, program.target, starts[number],
                       len(program.operations), program.element, items[0], items[1],
                       program.name))
    if not builder.programs:
        out.append("    {},")
    out += ["};", "", "const ComposedStep kComposed[] = {"]
    for row, chain in chains:
        out.append("    {%d, %d, %s, %s}," % (chain.program, chain.until,
                                            "true" if chain.unwrap else "false",
                                            STUB_NAMES[(row.procedure, chain.until)]))
    if not chains:
        out.append("    {},")
    out += ["};", "", "const StepRow kRows[] = {"]
    for row, (first_chain, chain_count) in zip(rows, placed):
        target = row.target or (STUB_NAMES.get((row.procedure, row.version))
                                if row.action not in ("kRefuse", "kKeep") else None)
        out.append("    {Direction::%s, %d, %d, RowAction::%s, %d, %d, %d, %s, %s, %s, %s, "
                   "%d, %d}," % (
                       row[:7] + (target or "nullptr", row.check or "nullptr",
                                  "true" if row.unwrap else "false",
                                  "&" + row.rewrite if row.rewrite else "nullptr",
                                  first_chain, chain_count)))
    out += ["};", "", "const Emulation kEmulations[] = {"]
    emulations = [(older, constant, stand_in, finish) for older, step in sorted(STEPS.items())
                  for constant, (stand_in, finish) in sorted(step.emulate.items())]
    for older, constant, stand_in, finish in emulations:
        procedure = BY_CONSTANT[constant]
        out.append("    {%s, %d, %d, %s, %s}," % (stand_in, procedure.number, older + 1,
                                                 STUB_NAMES[(procedure.number, older + 1)],
                                                 finish))
    if not emulations:
        out.append("    {},")
    out += ["};", "",
            "constexpr int32_t kSlots = %d;" % slot_count, "",
            "// The first row of each stub slot, by direction; a slot's rows end",
            "// where the next slot's begin."]
    for direction in ("kArguments", "kResults"):
        out.append("const uint16_t kFirstRow%s[] = {" % direction[1:])
        values = first[direction]
        for start in range(0, len(values), 16):
            out.append("    " + ", ".join(str(v) for v in values[start:start + 16]) + ",")
        out.append("};")
    out += ["", "}  // namespace", "",
            "const StepRow *FindStepRow(Direction direction, int32_t version, const StubInfo &stub) {",
            "  if (stub.slot < 0 || stub.slot >= kSlots) return nullptr;",
            "  const uint16_t *first =",
            "      direction == Direction::kArguments ? kFirstRowArguments : kFirstRowResults;",
            "  for (uint16_t i = first[stub.slot]; i < first[stub.slot + 1]; ++i)",
            "    if (kRows[i].version == version) return &kRows[i];",
            "  return nullptr;", "}", "",
            "const ComposedStep *FindComposedStep(const StepRow &row, int32_t last) {",
            "  if (last == 0) return nullptr;",
            "  // Each chain of a row goes one step further than the one before.",
            "  const ComposedStep *found = nullptr;",
            "  for (uint32_t i = row.firstComposed; i < row.firstComposed + row.composedCount; ++i) {",
            "    const ComposedStep &chain = kComposed[i];",
            "    if (row.direction == Direction::kArguments ? chain.until >= last : chain.until <= last)",
            "      found = &chain;",
            "  }",
            "  return found;", "}", "",
            "const Emulation *FindEmulation(ClientStub stub) {",
            "  if (stub == nullptr) return nullptr;",
            "  for (const Emulation &emulation : kEmulations)",
            "    if (emulation.stub == stub) return &emulation;",
            "  return nullptr;", "}", "",
            "const ComposedStep *ComposedSteps(std::size_t *count) {",
            "  if (count != nullptr) *count = %d;" % len(chains), "  return kComposed;", "}", "",
            "const StepRow *StepRows(std::size_t *count) {",
            "  if (count != nullptr) *count = %d;" % len(rows), "  return kRows;", "}", "",
            "const ConversionProgram *ConversionPrograms(std::size_t *count) {",
            "  if (count != nullptr) *count = %d;" % len(builder.programs),
            "  return kPrograms;", "}", "",
            "const ConversionOperation *ConversionOperations(std::size_t *count) {",
            "  if (count != nullptr) *count = %d;" % sum(len(p.operations)
                                                         for p in builder.programs),
            "  return kOperations;", "}", "",
            "bool StepHasTable(Direction direction, int32_t version) {",
            "  const int32_t older = direction == Direction::kArguments ? version : version - 1;",
            "  switch (older) {"]
    out += ["    case %d:" % older for older in sorted(STEPS)]
    out += ["      return true;", "    default:", "      return false;", "  }", "}", "",
            "}  // namespace kq::compat", ""]
    return "\n".join(out)


def main():
    if len(sys.argv) != 2:
        sys.exit("usage: gen_steps.py OUTPUT_DIR")
    write_if_changed(os.path.join(sys.argv[1], "compat_steps.cpp"), generate())


if __name__ == "__main__":
    main()
