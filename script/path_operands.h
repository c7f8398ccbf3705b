#pragma once
// What the integer and float paths share: how an operator reads an operand,
// chosen at binding, and the pick of a handler instance for the kinds of
// both operands.
#include "script/interpreter.h"

namespace pathOperands {

// Locals and constants are read in place, anything else through its path.
enum OperandKind { operandLocal, operandConstant, operandPath };

// A local's value; false when the slot lies outside the frame's locals.
inline bool localOf(const CodeNode* node, const ExecFrame* frame, Value* out) {
    int32_t slot = node->slot;
    if (!frameHasLocal(frame, slot)) return false;
    *out = frame->locals.data[slot];
    return true;
}

// pick.template operator()<left, right>() for the two kinds known at binding.
template <typename Pick>
auto operandsPick(OperandKind left, OperandKind right, Pick pick) {
    auto withLeft = [&]<OperandKind l>() {
        switch (right) {
        case operandLocal: return pick.template operator()<l, operandLocal>();
        case operandConstant: return pick.template operator()<l, operandConstant>();
        default: return pick.template operator()<l, operandPath>();
        }
    };
    switch (left) {
    case operandLocal: return withLeft.template operator()<operandLocal>();
    case operandConstant: return withLeft.template operator()<operandConstant>();
    default: return withLeft.template operator()<operandPath>();
    }
}

}  // namespace pathOperands
