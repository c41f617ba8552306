// The hand-written parts of the version steps, which the step table names
// (tools/compat/step_table.py): what no copying of members can express.
//
// Arm hooks take the whole source and target union objects; fixups the whole
// target record after its members are in place. Both run on the call's
// thread with the session current and return 0 or a status. Neither leaves
// memory that the target owns: an arm hook writes a tag whose data both
// layouts hold alike.
#ifndef KQ_COMPAT_CONVERSION_HOOKS_H
#define KQ_COMPAT_CONVERSION_HOOKS_H

namespace kq::compat {

// Version 12 has no service action (active-link action 18): it becomes a
// warning message action, number 96, whose text is the catalogue's (set 1,
// number 96) or a built-in one, kept by the session for the call.
int ServiceActionToMessage(const void *source, void *target);

// Version 20 gave each group of a group list a word that older servers do
// not send: all bits set for a server of version 18 or 19, all but the
// lowest for an older one.
int MarkGroupsByServerVersion(void *target);

}  // namespace kq::compat

#endif
