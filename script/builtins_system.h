#pragma once
// The built-ins that give scripts the runtime's own services: saved states
// and the save folder's settings, zones and class selections, the settings
// store, ownership of engine objects, the timed-call queue and factory
// handles. A wrong or missing argument gives no effect and no result.
#include "script/call_record.h"

void builtinSysSnapshot(CallRecord* record);
void builtinSysExport(CallRecord* record);
void builtinSysImport(CallRecord* record);
void builtinSysDelete(CallRecord* record);
void builtinSysVersion(CallRecord* record);
void builtinSysGroup(CallRecord* record);
void builtinSysDirectory(CallRecord* record);
void builtinSysSelect(CallRecord* record);
void builtinSysZones(CallRecord* record);
void builtinSysCaps(CallRecord* record);
// The current zone as it was on entry; with an argument the zone changes.
void builtinZone(CallRecord* record);
void builtinFullname(CallRecord* record);
void builtinIniRead(CallRecord* record);
void builtinContain(CallRecord* record);
void builtinOwn(CallRecord* record);
void builtinFactory(CallRecord* record);
void builtinQueue(CallRecord* record);
void builtinUnqueue(CallRecord* record);
void builtinPause(CallRecord* record);
void builtinUnpause(CallRecord* record);
