// The run-time compile that "e:compile" makes of a list of values: any
// integers, floats, vectors, atoms (words, punctuation, names with colons)
// and arrays of them, with up to three parameter names, become one eval
// expression without a fault, a hang or unbounded memory. The program is
// compiled twice over, as a script recompiles an eval, then freed with
// its literals.
#include <cstdint>
#include <cstring>
#include <string>

#include "script/compiler_setup.h"
#include "script/conversions.h"
#include "script/module.h"
#include "script/statement_compiler.h"
#include "script/temporaries.h"
#include "script/value.h"
#include "script/variable_set.h"

namespace {

// Turns the input into parameter names and values, then compiles them. Bytes is the cursor that
// all decoding shares, so the order of reads decides what each byte means. Past the end it yields
// zeros, which lets a value cut short still be completed. valueFrom builds one value per call, and
// the entry point gathers these until the input runs out.
struct Bytes {
    const uint8_t* data;
    size_t size;
    size_t at = 0;
    bool more() const { return at < size; }
    uint8_t byte() { return at < size ? data[at++] : 0; }
    uint32_t word() {
        uint32_t w = 0;
        for (int i = 0; i < 4; i++) w |= uint32_t(byte()) << (8 * i);
        return w;
    }
    float real() {
        uint32_t w = word();
        float f;
        memcpy(&f, &w, sizeof f);
        return f;
    }
    Atom name() {
        size_t n = byte() % 12;
        std::string text;
        for (size_t i = 0; i < n && more(); i++) text += char(byte());
        return atomIntern(text.c_str());
    }
};

Value valueFrom(Bytes& in) {
    uint8_t kind = in.byte() % 9;
    // Indexed by the same kind as the switch below, so the two must stay in step; typeAtom stands
    // twice, for a name (3) and for a single character (4).
    uint32_t types[] = {typeInteger, typeFloat, typeVector, typeAtom, typeAtom,
                        typeIntegers, typeVectors, typeAtoms, typeFloats};
    Value v = tempOfType(types[kind]);
    switch (kind) {
    case 0: *valueIntegerCell(v) = int32_t(in.word()); break;
    case 1: *valueFloatCell(v) = in.real(); break;
    case 2: valueSetVector(v, in.real(), in.real(), in.real(), in.real()); break;
    case 3: *valueAtomCell(v) = in.name(); break;
    case 4: {
        char punct[2] = {char(in.byte()), 0};
        *valueAtomCell(v) = atomIntern(punct);
        break;
    }
    default: {
        // Arrays hold 0 to 5 elements, so the empty array is covered too.
        int32_t n = in.byte() % 6;
        ArrayCell* cell = valueArrayCell(v);
        // Only vectors are wider than 4 bytes: element 3 of an integer array starts at byte 12.
        int32_t width = kind == 6 ? int32_t(sizeof(Vector4)) : 4;
        arrayCellPrepare(cell, n, width);
        for (int32_t i = 0; i < n; i++) {
            char* slot = static_cast<char*>(cell->data) + size_t(i) * size_t(width);
            if (kind == 5) *reinterpret_cast<int32_t*>(slot) = int32_t(in.word());
            else if (kind == 6) *reinterpret_cast<Vector4*>(slot) = Vector4{in.real(), in.real(), in.real(), in.real()};
            else if (kind == 7) *reinterpret_cast<Atom*>(slot) = in.name();
            else *reinterpret_cast<float*>(slot) = in.real();
        }
        break;
    }
    }
    return v;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    valueSystemInit();
    compilerInit();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Bytes in{data, size};
    SharedArray<Atom> params;
    int32_t paramCount = in.byte() % 4;
    for (int32_t i = 0; i < paramCount; i++) *arrayGrow(params, 1) = in.name();
    // Each value uses up at least its kind byte, so the loop below ends with the input, or at 4096
    // values.
    SharedArray<Value> values;
    while (in.more() && values.count < 4096) *arrayGrow(values, 1) = valueFrom(in);
    EvalProgram* program = evalNew();
    compileEvalFromValues(program, params, values.data, values.count);
    evalFree(program);
    // The second compile gets a new program but the same params and values, so the first compile
    // and free must leave both usable.
    program = evalNew();
    compileEvalFromValues(program, params, values.data, values.count);
    evalFree(program);
    compileRuntimeConstantsFree();
    arrayRelease(values);
    arrayRelease(params);
    // The values' cells come from tempOfType, so the temporaries are reset only after both
    // compiles have read them.
    tempReset();
    return 0;
}
