// The hand-written parts of the step between versions 8 and 7 for
// definitions, which the step table names (tools/compat/step_table.py):
// what no copying of members can express in forms, field limits and
// mappings, containers and export items.
//
// The contracts are those of conversion_hooks.h. Going down (requests) a
// hook never changes its source, which the caller's structures share, and
// builds what it gives the target from copies. Going up (replies) a hook
// takes over or releases what the older reply held in the converted member,
// leaving it empty there, since nothing else releases it; on failure it
// leaves the source as it was.
#ifndef KQ_COMPAT_DEFINITION_HOOKS_H
#define KQ_COMPAT_DEFINITION_HOOKS_H

namespace kq::compat {

// Arm hooks (whole union objects; the target owns nothing afterwards).
// A vendor form read from a version-7 server comes up as none.
int VendorFormToNone(const void *source, void *target);

// Enumerated and bitmask limits: version 7 holds the value names alone.
// Down, a name list whose every name fits 30 bytes (a name left out or cut
// would give the following values other numbers or other names: 288);
// names with numbers or a query: 8949. Up, the names widened into a name
// list.
int EnumLimits8To7(const void *source, void *target);
int EnumLimits7To8(const void *source, void *target);

// The oldest view form: table and key field name widened, its text dropped.
int ViewForm7To8(const void *source, void *target);

// An export or import item: its type and its name, which names the object
// exported or imported and so must fit 30 bytes (288); the selected
// elements are dropped.
int StructItem8To7(const void *source, void *target);

// Container owners. Version 7 holds one owner (a type and a 31-byte name).
// A container set or created there keeps its first owner when that is a
// form (type 2), else it has none (type 0); a listing asks for the first
// owner's type, and for a form its name. An owner form name longer than 30
// bytes is refused (288): cut, it would name another form. Down, the hooks
// take the whole request record and fill its owner member. Up, the single
// owner and a listing entry's owner become an owner list of one entry.
int SetContainerOwner8To7(const void *source, void *target);
int CreateContainerOwner8To7(const void *source, void *target);
int ListedContainerOwner8To7(const void *source, void *target);
int ContainerOwner7To8(const void *source, void *target);
int ContainerInfo7To8(const void *source, void *target);

}  // namespace kq::compat

#endif
