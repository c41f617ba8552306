// The recorders whose lines are not a plain row of line forms: a line that
// depends on another argument, a list written from a pointer list, a call
// that is not recorded at all for some arguments. Each writes a call's
// lines after its header (the recorder table of
// tools/procedures/recorders.py names them) and returns false when the call
// is not to be recorded.
#ifndef KQ_RECORDING_IRREGULAR_RECORDERS_H
#define KQ_RECORDING_IRREGULAR_RECORDERS_H

#include "recording/call_recorders.h"

namespace kq::recording::irregular {

// The schema lists: the form type (and its hidden flag) and, for the types
// that name a form, that form.
bool ListSchema(Cmd &out, const CallArguments &arguments);
bool ListSchemaWithAlias(Cmd &out, const CallArguments &arguments);
bool MultipleSchemas(Cmd &out, const CallArguments &arguments);
// A user or role name, with a placeholder for its password.
bool ListGroup(Cmd &out, const CallArguments &arguments);
bool ListRole(Cmd &out, const CallArguments &arguments);
bool Export(Cmd &out, const CallArguments &arguments);
bool ListImage(Cmd &out, const CallArguments &arguments);
bool OverlayFromObject(Cmd &out, const CallArguments &arguments);
bool SetContainer(Cmd &out, const CallArguments &arguments);
bool SetField(Cmd &out, const CallArguments &arguments);
bool CreateField(Cmd &out, const CallArguments &arguments);
// Not recorded for an empty qualifier text.
bool LoadQualifier(Cmd &out, const CallArguments &arguments);
// Not recorded for the server's own clean-up processes.
bool ExecuteProcessForActiveLink(Cmd &out, const CallArguments &arguments);
bool AlertMessageText(Cmd &out, const CallArguments &arguments);

}  // namespace kq::recording::irregular

#endif
