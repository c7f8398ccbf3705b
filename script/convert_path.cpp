#include "script/convert_path.h"

#include "core/int_math.h"
#include "script/interpreter.h"

namespace {

// A constructor of the type still bound to its own handler, its operand
// with a path of either kind.
bool convertsNumber(const CodeNode* node, uint32_t type) {
    const CodeNode* operand = node->childB;
    return node->kind == nodeKindConstruct && node->word == type && operand &&
           node->handler == constructorHandlers[type] && (operand->intPath || operand->floatPath);
}

IntPathResult intPathConvert(ExecFrame* frame, CodeNode* node) {
    CodeNode* operand = node->childB;
    if (IntPathHandler path = operand->intPath) {
        IntPathResult r = path(frame, operand);
        if (r.ok) return r;
    }
    if (FloatPathHandler path = operand->floatPath) {
        FloatPathResult r = path(frame, operand);
        if (r.ok) return {floatToInt(r.value), true};
    }
    return {0, false};
}

FloatPathResult floatPathConvert(ExecFrame* frame, CodeNode* node) {
    CodeNode* operand = node->childB;
    if (FloatPathHandler path = operand->floatPath) {
        FloatPathResult r = path(frame, operand);
        if (r.ok) return r;
    }
    if (IntPathHandler path = operand->intPath) {
        IntPathResult r = path(frame, operand);
        if (r.ok) return {float(r.value), true};
    }
    return {0.0f, false};
}

}  // namespace

IntPathHandler convertIntPathChoose(const CodeNode* node) {
    return convertsNumber(node, typeInteger) ? intPathConvert : nullptr;
}

FloatPathHandler convertFloatPathChoose(const CodeNode* node) {
    return convertsNumber(node, typeFloat) ? floatPathConvert : nullptr;
}
