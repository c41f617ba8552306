// Printers of server information and statistics, full-text settings, the
// group, role and user lists and the object change times. Their indentation
// is fixed: they take the list alone.
#ifndef KQ_RECORDING_PRINT_ADMIN_H
#define KQ_RECORDING_PRINT_ADMIN_H

#include "kqapi.h"
#include "recording/print_scalars.h"

namespace kq::recording {

// The name of a server-information or server-statistics tag, or null.
const char *ServerInfoName(uint32_t tag);
const char *ServerStatisticName(uint32_t tag);

void PrintServerInfoStruct(Out &out, const KQServerInfoStruct *item);
void PrintServerInfoList(Out &out, const KQServerInfoList *list);
void PrintServerStatisticsStruct(Out &out, const KQServerInfoStruct *item);
void PrintServerStatisticsList(Out &out, const KQServerInfoList *list);
void PrintFullTextInfoStruct(Out &out, const KQFullTextInfoStruct *item);
void PrintFullTextInfoList(Out &out, const KQFullTextInfoList *list);
void PrintGroupInfoStruct(Out &out, const KQGroupInfoStruct *group);
void PrintGroupInfoList(Out &out, const KQGroupInfoList *list);
void PrintRoleInfoList(Out &out, const KQRoleInfoList *list);
void PrintUserInfoStruct(Out &out, const KQUserInfoStruct *user);
void PrintUserInfoList(Out &out, const KQUserInfoList *list);
void PrintObjectChangeTimesList(Out &out, const KQObjectChangeTimesList *list);

}  // namespace kq::recording

#endif
