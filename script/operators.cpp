#include "script/operators.h"

#include <cstring>

#include "script/interpreter.h"

const NodeHandler operatorHandlers[operatorHandlerCount] = {
    opNew,        // 0 new
    opNot,        // 1 not
    opNegate,     // 2 -
    opDistinct,   // 3 ^
    opLength,     // 4 len
    opLengthSquared,  // 5 lensqr
    opCount,      // 6 count
    opFlip,       // 7 flip
    opAbs,        // 8 abs
    opSin,        // 9 sin
    opCos,        // 10 cos
    opTan,        // 11 tan
    opAsin,       // 12 asin
    opAcos,       // 13 acos
    opAtan,       // 14 atan
    opExp,        // 15 exp
    opRad,        // 16 rad
    opDeg,        // 17 deg
    opDegClp,     // 18 degclp
    opSgn,        // 19 sgn
    opSqr,        // 20 sqr
    opSqrt,       // 21 sqrt
    opMinIndex,   // 22 minin
    opMaxIndex,   // 23 maxin
    opLast,       // 24 last
    opBool,       // 25 bool
    opSub,        // 26 -
    opAdd,        // 27 +
    opMul,        // 28 *
    opDiv,        // 29 /
    opMod,        // 30 %
    opMin,        // 31 min
    opMax,        // 32 max
    opLog,        // 33 log
    opPow,        // 34 pow
    opLess,       // 35 <
    opGreater,    // 36 >
    opEqual,      // 37 ==
    opNotEqual,   // 38 <>
    opLessEqual,  // 39 <=
    opGreaterEqual,  // 40 >=
    opAnd,        // 41 and
    opAndNot,     // 42 (no token)
    opOr,         // 43 or
    opXor,        // 44 xor
    opAndThen,    // 45 andf
    opOrElse,     // 46 orf
    opSemicolon,  // 47 ;
    opCross,      // 48 cross
    opDot4,       // 49 **
    opDot3,       // 50 dot
    opIn,         // 51 in
    opScan,       // 52 scan
    opNotIn,      // 53 nin
    opNotScan,    // 54 nscan
    opAppend,     // 55 ++ append
    opSubscript,  // 56 subscript
    opSubscriptRefs,  // 57 subscript, element views
    opIntersect,  // 58 ^*
    opDifference, // 59 ^-
    opUnion,      // 60 ^+
    opAddAssign,  // 61 +=
    opSubAssign,  // 62 -=
    opMulAssign,  // 63 *=
    opDivAssign,  // 64 /=
    nodeNone,     // 65 no operation
    nodeNone,     // 66 no operation
    opModAssign,  // 67 %=
    opRange,      // 68 ..
    opTransfer,   // 69 <<
    opSlice,      // 70 slice a .. b
    opSliceRefs,  // 71 slice a .. b, element views
    opSlice,      // 72 slice seqi
    opSliceRefs,  // 73 slice seqi, element views
};

// ---- equality and searches ----

bool valueEquals(Value a, Value b) {
    if (a.type != b.type) return false;
    if (a.type == typeNone) return true;
    if (!valueTypeValid(a.type) || !a.payload || !b.payload) return a.payload == b.payload;
    if (a.type == typeVector) return vectorEquals(*valueVectorCell(a), *valueVectorCell(b));
    // Arrays are equal only when they hold one and the same block.
    if (valueIsArrayType(a.type)) return valueArrayCell(a)->data == valueArrayCell(b)->data;
    uint32_t wa, wb;
    memcpy(&wa, a.payload, 4);
    memcpy(&wb, b.payload, 4);
    // A handle whose object is gone compares as null.
    if (a.type == typeReference || a.type == typeInstance) return handleLive(wa) == handleLive(wb);
    return wa == wb;
}

int32_t arrayFindIntNotEqual(const ArrayCell* array, uint32_t word) {
    const uint32_t* data = static_cast<const uint32_t*>(array->data);
    for (int32_t i = 0; data && i < array->count; i++)
        if (data[i] != word) return i;
    return -1;
}

int32_t arrayFindFloatNotEqual(const SharedArray<float>* array, float f) {
    for (int32_t i = 0; array->data && i < array->count; i++)
        if (!(array->data[i] == f)) return i;
    return -1;
}

int32_t arrayFindVectorNotEqual(const SharedArray<Vector4>* array, Vector4 v) {
    for (int32_t i = 0; array->data && i < array->count; i++)
        if (!vectorEquals(array->data[i], v)) return i;
    return -1;
}

int32_t arrayFindValueEqual(const SharedArray<Value>* array, Value v) {
    for (int32_t i = 0; array->data && i < array->count; i++)
        if (valueEquals(v, array->data[i])) return i;
    return -1;
}

int32_t arrayFindValueNotEqual(const SharedArray<Value>* array, Value v) {
    for (int32_t i = 0; array->data && i < array->count; i++)
        if (!valueEquals(v, array->data[i])) return i;
    return -1;
}

void arrayCopyVectors(const SharedArray<Vector4>* source, SharedArray<Vector4>* target) {
    arrayCopy(*target, *source);
}

void arrayAllocInts(ArrayCell* header, int32_t n) {
    SharedArray<int32_t>* a = reinterpret_cast<SharedArray<int32_t>*>(header);
    arrayRelease(*a);
    arrayInit(*a, n);
}
