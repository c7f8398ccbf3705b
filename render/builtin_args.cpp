/*
 * Turns script arguments into the renderer's objects, integer cells and keywords, on top of the
 * call record's own accessors. The object and out-argument readers give null when nothing usable
 * was passed, while callArgKeyword returns the atom it read even when it warns.
 */
#include "render/builtin_args.h"

#include <algorithm>
#include <vector>

#include "render/area.h"
#include "render/brush.h"
#include "render/texture.h"
#include "script/call_record.h"
#include "script/engine_kinds.h"
#include "script/run_warnings.h"

Texture* callArgTexture(int32_t i, const CallRecord* record) {
    return static_cast<Texture*>(callArgInstanceOfKind(i, record, kindTexture));
}

// Any object other than a brush counts as none.
Brush* callArgBrush(int32_t i, const CallRecord* record) {
    Brush* brush = brushFromHandle(callArgInstanceHandle(i, record));
    if (!brush) callArgWarnKind(i, record, kindBrush);
    return brush;
}

Area* callArgArea(int32_t i, const CallRecord* record) {
    Area* area = areaFromHandle(callArgInstanceHandle(i, record));
    if (!area) callArgWarnWanted(i, record, "an area");
    return area;
}

int32_t* callArgIntegerOut(int32_t i, const CallRecord* record) {
    Value v = callArg(i, record);
    if (v.type == typeInteger && v.payload) return valueIntegerCell(v);
    if (v.type != typeIntegers || !v.payload) return nullptr;
    SharedArray<int32_t>* a = valueTypedCell<int32_t>(v);
    // An empty array is refused before it is touched. The pointer is read only after
    // arrayMakeUnique, because giving a shared array its own block changes data.
    if (!a->data || a->count < 1) return nullptr;
    arrayMakeUnique(*a);
    return a->data;
}

Atom callArgKeyword(int32_t i, const CallRecord* record, const BrushKeywordList& list) {
    Atom keyword = callArgAtom(i, record);
    if (!brushKeywordKnown(list, keyword)) callArgWarnName(i, record, list.what, list.words);
    return keyword;
}
