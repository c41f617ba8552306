"""Chains of version steps run as one conversion.

A call to a server several versions away crosses a step per version, and
every converting step would fill a record of its own, allocate new arrays
for its converted lists and release the previous step's. Where consecutive
steps can be expressed as one program from the first layout to the last,
the generator emits that program beside the steps' own (`ComposedStep`), and
a call whose steps run to their end converts once.

Two programs P (layout A to B) and Q (B to C) compose member by member: what
Q does with a member of B is applied to what P made it from. A member P
copies is read by Q's operation straight from A; a member Q copies takes
P's operation with Q's place in C; a member both convert gets the
composition of their programs. Lists and optional objects compose their
items, unions arm by arm. Anything else (a hand-written part that reads or
changes more than its member, a member P converts that Q then drops, an
operation that fills only part of what Q reads) does not compose: the chain
ends before that step and the call goes on step by step from there. A check
that a member is unset (kUnset) reads the first layout in P and, in Q, the
place in the first layout a copy came from (or nothing, where P left the
member zero). Two hand-written conversions of the whole record compose only
where HOOK_CHAINS names one that does both.
"""
from step_table import HOOK_CHAINS

# Operations that neither allocate nor fail: dropped freely when the next
# step loses their member, and harmless on a member left zero.
_PLAIN = ("kCopy", "kFlagWord", "kChars", "kNone")
_TAG_ALONE = "TagAlone"
# A check that a member the next layout lacks is unset: it reads and fills
# nothing else, holds nothing, and passes on a member that is all zero.
_UNSET = "kUnset"


class Composer:
    def __init__(self, builder, program_type):
        self.builder = builder
        self.Program = program_type
        self.done = {}
        self.depth = 0

    def compose(self, p, q):
        """The program doing P then Q, or None where they do not compose."""
        if self.depth == 0:
            # Whatever a failed composition built is dropped with it.
            programs, done = len(self.builder.programs), dict(self.done)
        self.depth += 1
        try:
            number = self.nested(p, q)
        finally:
            self.depth -= 1
        if number is None and self.depth == 0:
            del self.builder.programs[programs:]
            self.done = done
            self.done[(p, q)] = None
        return number

    def nested(self, p, q):
        key = (p, q)
        if key in self.done:
            # A recursive layout met again refers to the program being built.
            return self.done[key]
        reserved = len(self.builder.programs)
        self.builder.programs.append(None)
        self.done[key] = reserved
        built = self.build(p, q)
        if built is None:
            return None
        self.builder.programs[reserved] = built
        return reserved

    def program(self, number):
        return self.builder.programs[number]

    @staticmethod
    def whole_copy(program):
        ops = program.operations
        return (program.form == "kStruct" and len(ops) == 1 and ops[0].kind == "kCopy"
                and ops[0].reads is None and ops[0].exact)

    @staticmethod
    def whole_hook(program):
        ops = program.operations
        return (program.form == "kStruct" and len(ops) == 1 and ops[0].kind == "kHook"
                and ops[0].reads is None and ops[0].writes is None)


    def build(self, p, q):
        P, Q = self.program(p), self.program(q)
        name = "%s>%s" % (P.name.split(">")[0], Q.name.split(">")[1])
        # Layouts alike in memory: the other program reads or fills them as
        # they stand.
        if self.whole_copy(P):
            return Q._replace(source=P.source, name=name)
        if self.whole_copy(Q):
            return P._replace(target=Q.target, name=name)
        if self.whole_hook(P) and self.whole_hook(Q):
            chained = HOOK_CHAINS.get((P.operations[0].hook, Q.operations[0].hook))
            if chained is None:
                return None
            return self.Program("kStruct", P.source, Q.target, [
                Q.operations[0]._replace(hook=chained)], 0, None, name)
        embedded = self.embedded(p, q)
        if embedded is not None:
            return embedded._replace(name=name)
        if P.form != Q.form or self.whole_hook(P) or self.whole_hook(Q):
            return None
        if P.form in ("kList", "kPointer"):
            element = self.compose(P.element, Q.element)
            if element is None:
                return None
            items = (P.items[0], Q.items[1]) if P.form == "kList" else None
            return self.Program(P.form, P.source, Q.target, [], element, items, name)
        if P.form == "kStruct":
            operations = self.struct(P.operations, Q.operations)
        else:
            operations = self.union(P.operations, Q.operations)
        if operations is None:
            return None
        return self.Program(P.form, P.source, Q.target, operations, 0, None, name)

    def struct(self, first, then):
        if any(op.kind == "kFixup" for op in first):
            return None
        made = {}
        # P's checks read the first layout, as the composition does.
        out = [op for op in first if op.kind == _UNSET]
        for op in first:
            if op.kind == _UNSET:
                continue
            if op.writes is None or op.writes in made:
                return None
            made[op.writes] = op
        read = set()
        for q in then:
            if q.kind in ("kFixup", "kDuplicate"):
                out.append(q)  # on the last layout's own members
                continue
            if q.reads is None:
                return None
            read.add(q.reads)
            composed = self.member(made.get(q.reads), q)
            if composed is False:
                return None
            if composed is not None:
                out.append(composed)
        for member, op in made.items():
            if member not in read and op.kind not in _PLAIN:
                return None
        return out

    def union(self, first, then):
        arms = {op.tag: op for op in then}
        out = []
        for p in first:
            q = arms.get(p.tag)
            if p.kind == "kRefuse":
                out.append(p)
            elif q is None:
                return None
            elif q.kind == "kRefuse":
                if p.kind not in _PLAIN + (_UNSET,):
                    return None
                out.append(q)
            elif p.kind == "kNone":
                if q.kind not in ("kNone",) and not self.tag_alone(q):
                    return None
                out.append(q)
            elif self.tag_alone(p) or p.kind == _UNSET:
                # The tag goes on without data (checked unset first): the
                # next step meets a zero arm.
                if not self.zero_safe(q):
                    return None
                out.append(p)
            elif self.tag_alone(q):
                if p.kind not in _PLAIN:
                    return None
                out.append(q)
            else:
                if q.kind == "kArmHook" or p.kind == "kArmHook" or q.reads != p.writes:
                    return None
                composed = self.member(p, q)
                if composed is False or composed is None:
                    return None
                out.append(composed._replace(tag=p.tag))
        return out

    @staticmethod
    def tag_alone(op):
        return op.kind == "kArmHook" and op.hook == _TAG_ALONE

    def zero_safe(self, op):
        """True when the operation does nothing on a member that is all zero."""
        if op.kind in _PLAIN + ("kCutText", _UNSET) or self.tag_alone(op):
            return True
        if op.kind != "kApply":
            return False
        program = self.program(op.program)
        if program.form in ("kList", "kPointer"):
            return True
        return program.form == "kStruct" and not self.whole_hook(program) and all(
            self.zero_safe(o) for o in program.operations if o.kind != "kDuplicate")

    @staticmethod
    def holds_whole(program, side):
        """The one operation of a program that takes its whole source
        (side "source") or fills its whole target ("target") from or into
        one member: a list embedded in a struct, as it stands or converted."""
        ops = program.operations
        if program.form != "kStruct" or len(ops) != 1 or ops[0].kind not in ("kCopy", "kApply"):
            return None
        op = ops[0]
        if side == "target" and op.target == "0" and op.writes is None and op.reads is not None:
            return op
        if side == "source" and op.source == "0" and op.reads is None and op.writes is not None:
            return op
        return None

    def embedded(self, p, q):
        """A list taken out of a struct member (P) or put into one (Q), with
        the other step's conversion of the list itself. P's checks that the
        struct's other members are unset stay first."""
        P, Q = self.program(p), self.program(q)
        checks = [op for op in P.operations if op.kind == _UNSET]
        out = self.holds_whole(P._replace(operations=P.operations[len(checks):]), "target")
        if out is not None and self.holds_whole(Q, "source") is None:
            if out.kind == "kCopy":
                if Q.form != "kList":
                    return None
                return P._replace(target=Q.target, operations=checks + [out._replace(
                    kind="kApply", program=q, size="0", exact=True)])
            program = self.compose(out.program, q)
            if program is None:
                return None
            return P._replace(target=Q.target,
                              operations=checks + [out._replace(program=program)])
        into = self.holds_whole(Q, "source")
        if into is not None and out is None:
            if into.kind == "kCopy":
                if P.form != "kList":
                    return None
                return Q._replace(source=P.source, operations=[into._replace(
                    kind="kApply", program=p, size="0", exact=True)])
            program = self.compose(p, into.program)
            if program is None:
                return None
            return Q._replace(source=P.source, operations=[into._replace(program=program)])
        return None

    def member(self, p, q):
        """What Q's operation q becomes when its member of B was made by p:
        an operation, None (nothing to do), or False (does not compose)."""
        if not q.exact or (p is not None and not p.exact):
            return False
        if p is None:
            # A member P gained, zero in B.
            return None if self.zero_safe(q) else False
        if p.kind == "kCopy":
            return q._replace(source=p.source, reads=p.reads)
        if q.kind == "kCopy":
            return p._replace(target=q.target, writes=q.writes)
        if p.kind == q.kind == "kApply":
            program = self.compose(p.program, q.program)
            if program is None:
                return False
            return q._replace(program=program, source=p.source, reads=p.reads)
        return False
