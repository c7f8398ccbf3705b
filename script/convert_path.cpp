#include "script/convert_path.h"

#include "core/int_math.h"
#include "script/float_path.h"
#include "script/integer_path.h"
#include "script/interpreter.h"
#include "script/operator_rules.h"

namespace {

// A constructor of the type still bound to its own handler, its operand
// with a path of either kind.
bool convertsNumber(const CodeNode* node, uint32_t type) {
    const CodeNode* operand = node->childB;
    return node->kind == nodeKindConstruct && node->word == type && operand &&
           node->handler == constructorHandlers[type] && (operand->intPath || operand->floatPath);
}

// The operand's path of the other number type is tried first; one that
// fails is dropped, as its own handler would drop it, so an operand of the
// other type goes straight to the path that takes it from then on.
IntPathResult intPathConvert(ExecFrame* frame, CodeNode* node) {
    CodeNode* operand = node->childB;
    int32_t n;
    if (intPathTry(operand, frame, &n)) return {n, true};
    float f;
    if (floatPathTry(operand, frame, &f)) return {floatToInt(f), true};
    return {0, false};
}

FloatPathResult floatPathConvert(ExecFrame* frame, CodeNode* node) {
    CodeNode* operand = node->childB;
    float f;
    if (floatPathTry(operand, frame, &f)) return {f, true};
    int32_t n;
    if (intPathTry(operand, frame, &n)) return {numberAsFloat(n), true};
    return {0.0f, false};
}

}  // namespace

IntPathHandler convertIntPathChoose(const CodeNode* node) {
    return convertsNumber(node, typeInteger) ? intPathConvert : nullptr;
}

FloatPathHandler convertFloatPathChoose(const CodeNode* node) {
    return convertsNumber(node, typeFloat) ? floatPathConvert : nullptr;
}
