/*
 * Fills in the call record for script methods, either with a result or by writing into a variable
 * the script passed as an out-argument.
 */
#include "objects/engine_classes.h"

#include "core/object_table.h"
#include "script/call_record.h"
#include "script/value.h"
#include "script/engine_kinds.h"

void engineClassObjClass(void*, CallRecord* record) { callResultAtom(record, 0); }

void engineClassNothing(void*, CallRecord*) {}

void engineObjectResult(CallRecord* record, void* object) {
    callResultInstance(record, object ? engineObjectKeep(object, objectTableAdd(object)) : 0);
}

void engineOutInteger(const CallRecord* record, int32_t i, int32_t value) {
    Value v = callArg(i, record);
    if (!v.payload) return;
    if (v.type == typeInteger) {
        *valueIntegerCell(v) = value;
    } else if (v.type == typeIntegers) {
        SharedArray<int32_t>* a = valueTypedCell<int32_t>(v);
        if (!a->data || a->count < 1) return;
        // Without this, the write would also show in other holders of the same data.
        arrayMakeUnique(*a);
        a->data[0] = value;
    }
}
