#include "objects/engine_classes.h"

#include <cstring>

#include "core/object_table.h"
#include "script/call_record.h"

void engineClassObjClass(void*, CallRecord* record) { callResultAtom(record, 0); }

MethodHandler engineMethodFind(const EngineMethod* methods, int32_t count, const char* name) {
    for (int32_t i = 0; i < count; i++) {
        if (strcmp(methods[i].name, name) == 0) return methods[i].handler;
    }
    return nullptr;
}

void engineObjectResult(CallRecord* record, void* object) {
    callResultInstance(record, object ? objectTableAdd(object) : 0);
}
