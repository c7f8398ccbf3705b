#pragma once
// The generic twin of a compiled tree: every fast form the binder chose put
// back to its twin by the list of fast forms (script/fast_forms.h), so the
// differential tests and the fuzz target run the same code both ways; and
// the key they compare results by.
#include <bit>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

#include "script/code_node.h"
#include "script/fast_forms.h"
#include "script/operator_table.h"
#include "script/value.h"

// The operators of the families in id order, from the operator table: the
// lists the differential tests cross with their operands.
inline std::vector<uint16_t> operatorsOf(std::initializer_list<uint8_t> families) {
    std::vector<uint16_t> ops;
    for (const OperatorTraits& t : operatorTraits)
        for (uint8_t family : families)
            if (t.family == family) ops.push_back(t.id);
    return ops;
}

inline void stripFastForms(CodeNode* n) {
    for (; n; n = n->next) {
        fastFormsStrip(n);
        stripFastForms(n->link);
        stripFastForms(n->childA);
        stripFastForms(n->childB);
    }
}

// The bits of a float, a NaN's sign and payload included.
inline std::string floatBitsKey(float f) {
    uint32_t bits;
    memcpy(&bits, &f, 4);
    return std::to_string(bits);
}

// NaN operands of both signs, quiet and signalling, with and without a
// payload: every form of an operator passes on the same one.
inline constexpr float testNaNs[] = {std::bit_cast<float>(0x7fc00000u), std::bit_cast<float>(0xffc00000u),
                                     std::bit_cast<float>(0x7fd2b4c1u), std::bit_cast<float>(0xff800123u)};

// A scalar cell of the type: the four floats of a VECTOR, the float of a
// FLOAT, the word of any other.
inline std::string cellBitsKey(uint32_t type, const void* cell) {
    if (type == typeFloat || type == typeVector) {
        float f[4];
        memcpy(f, cell, type == typeVector ? 16 : 4);
        std::string s = floatBitsKey(f[0]);
        if (type == typeVector)
            for (int i = 1; i < 4; i++) s += "," + floatBitsKey(f[i]);
        return s;
    }
    uint32_t word;
    memcpy(&word, cell, 4);
    return std::to_string(word);
}

// The handler the binder installs where its fast form is fast: fast
// itself, or its twin where the environment turned the fast forms off
// (TOLMI_NO_FAST_FORMS=1 runs the whole suite on the twins).
inline NodeHandler installedForm(NodeHandler fast) {
    NodeHandler twin = fastFormTwin(fast);
    return fastFormsEnabled() || !twin ? fast : twin;
}

// Type and bits of a value, element by element for arrays.
inline std::string valueBitsKey(Value v, int depth = 0) {
    std::string s = std::to_string(v.type);
    if (!v.payload || !valueTypeValid(v.type) || v.type == typeNone) return s + " -";
    if (!valueIsArrayType(v.type)) return s + " " + cellBitsKey(v.type, v.payload);
    const ArrayCell* cell = valueArrayCell(v);
    s += "[";
    if (depth > 4) return s + "...]";
    for (int32_t i = 0; cell->data && i < cell->count; i++) {
        const char* at = static_cast<const char*>(cell->data) + size_t(i) * size_t(elementSizeByType[v.type]);
        if (v.type == typeArray) s += valueBitsKey(*reinterpret_cast<const Value*>(at), depth + 1) + ";";
        else s += cellBitsKey(elementTypeOf(v.type), at) + ";";
    }
    return s + "]";
}
