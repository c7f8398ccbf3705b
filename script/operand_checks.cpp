#include "script/operand_checks.h"

#include <cmath>
#include <string>

#include "core/diagnostics.h"
#include "script/builtin_arg_kinds.h"
#include "script/code_node.h"
#include "script/operator_table.h"
#include "script/run_site.h"
#include "script/script_messages.h"

namespace {

// Values that hold no numbers: the vector and maths conversions read them
// as 1.0 or 0, whatever they hold.
bool holdsNoNumbers(uint32_t type) {
    switch (type) {
    case typeAtom:
    case typeReference:
    case typeInstance:
    case typeAtoms:
    case typeReferences:
    case typeInstances: return true;
    default: return false;
    }
}

bool isArrayOfNames(uint32_t type) { return type == typeAtoms || type == typeReferences || type == typeInstances; }
bool isNumber(uint32_t type) { return type == typeInteger || type == typeFloat; }

bool isScalar(uint32_t type) { return type >= typeInteger && type <= typeInstance; }


// What arithmetic on a left operand of the type gives, for the plain form;
// empty where the type has a rule of its own.
const char* arithmeticResult(uint32_t type) {
    switch (type) {
    case typeAtom: return "the empty atom";
    case typeReference:
    case typeInstance: return "null";
    case typeArray: return "an empty ARRAY";
    case typeAtoms: return "an empty ATOMS";
    case typeReferences: return "an empty REFERENCES";
    case typeInstances: return "an empty INSTANCES";
    default: return "";
    }
}

std::string textOf(const CodeNode* node) {
    std::string text = runSiteOperandText(node);
    return text.empty() ? "..." : text;
}

// The operand as named: a variable or literal as written, a cast by its
// type; empty for what the code tells no type of.
std::string namedOperand(const CodeNode* node, uint32_t type) {
    std::string text = runSiteOperandText(node);
    if (!text.empty() || type == typeNone) return text;
    std::string typeWord = typeWithArticle(type);
    if (node->kind == nodeKindConstruct) return typeWord.substr(typeWord.find(' ') + 1) + "{...}";
    return "...";
}

const char* spellingOf(uint16_t op) { return operatorTraits[op].spelling ? operatorTraits[op].spelling : ""; }

// "x + 1" on a left operand that takes no arithmetic: the plain form gives
// the type's zero, the compound one leaves the left as it is. "min" and
// "max" give an empty array of the array types and choose among scalars.
void checkArithmetic(const char* file, const CodeNode* node, const ArgKindsScope& scope) {
    uint16_t op = node->word;
    uint8_t family = operatorFamily(op);
    uint32_t type = argKindsTypeOf(node->childA, scope);
    const char* result = arithmeticResult(type);
    if (!*result || (family == ruleChoice && !(type == typeArray || isArrayOfNames(type)))) return;
    std::string left = namedOperand(node->childA, type), right = textOf(node->childB);
    if (left.empty()) return;
    if (family == ruleCompound) {
        std::string unchanged = left + " unchanged";
        diagWarning(file, node->sourceLine, ScriptMsg::arithmeticOfNoNumber, left, spellingOf(op), right, unchanged,
                    typeWithArticle(type));
    } else if (type == typeAtom && op == opIdAdd) {
        diagWarning(file, node->sourceLine, ScriptMsg::atomAddition, left, right);
    } else {
        diagWarning(file, node->sourceLine, ScriptMsg::arithmeticOfNoNumber, left, spellingOf(op), right, result,
                    typeWithArticle(type));
    }
}

// The vector products read both operands as vectors; a value that holds no
// numbers gives 1.0s or 0s, and two numbers are two parallel vectors.
void checkProduct(const char* file, const CodeNode* node, const ArgKindsScope& scope) {
    uint32_t left = argKindsTypeOf(node->childA, scope), right = argKindsTypeOf(node->childB, scope);
    std::string why;
    if (holdsNoNumbers(left)) why = std::string(typeWithArticle(left)) + " holds no numbers";
    else if (holdsNoNumbers(right)) why = std::string(typeWithArticle(right)) + " holds no numbers";
    else if (node->word == opIdCross && isNumber(left) && isNumber(right))
        why = "the cross product of two numbers is the zero vector";
    if (why.empty()) return;
    diagWarning(file, node->sourceLine, ScriptMsg::noProduct, textOf(node->childA), spellingOf(node->word),
                textOf(node->childB), why);
}

// What the container operators give a value of a type that holds no
// elements, or none they order or gather: the same whatever it holds;
// null where the type has a use.
const char* containerResult(uint16_t op, uint32_t type, const std::string& operand) {
    bool scalar = isScalar(type) && type != typeReference;
    switch (op) {
    case opIdCount: return scalar ? "0" : nullptr;
    case opIdFlip:
    case opIdLast: return scalar ? operand.c_str() : nullptr;
    case opIdCaret: return scalar || type == typeInstances ? "none" : nullptr;
    case opIdMinIn:
    case opIdMaxIn:
        return isScalar(type) || type == typeArray || type == typeAtoms || type == typeReferences ||
                       type == typeInstances
                   ? "none"
                   : nullptr;
    default: return nullptr;
    }
}

// The set operators give none for a left operand of engine objects; the
// searches give none for a right operand that is no array.
void checkSetOrSearch(const char* file, const CodeNode* node, const ArgKindsScope& scope) {
    uint16_t op = node->word;
    bool set = op == opIdCaretMul || op == opIdCaretSub || op == opIdCaretAdd;
    bool search = op == opIdIn || op == opIdNotIn || op == opIdScan || op == opIdNotScan;
    if (!set && !search) return;
    uint32_t type = argKindsTypeOf(set ? node->childA : node->childB, scope);
    if (set ? !(type == typeInstance || type == typeInstances) : !isScalar(type)) return;
    std::string expression = textOf(node->childA) + " " + spellingOf(op) + " " + textOf(node->childB);
    diagWarning(file, node->sourceLine, ScriptMsg::operatorFixed, expression, "none", typeWithArticle(type));
}

void checkUnary(const char* file, const CodeNode* node, const ArgKindsScope& scope) {
    uint16_t op = node->word;
    uint32_t type = argKindsTypeOf(node->childA, scope);
    std::string operand = namedOperand(node->childA, type);
    if (operand.empty()) return;
    if (op == opIdLen || op == opIdLenSqr) {
        if (!holdsNoNumbers(type)) return;
        std::string meant = isArrayOfNames(type) ? "count " + operand : "";
        diagWarning(file, node->sourceLine, ScriptMsg::noLength, spellingOf(op), operand, typeWithArticle(type), meant);
    } else if (operatorFamily(op) == ruleUnaryMath || op == opIdNegate) {
        if (!holdsNoNumbers(type) && type != typeArray) return;
        diagWarning(file, node->sourceLine, ScriptMsg::mathsUnchanged, spellingOf(op), operand, typeWithArticle(type));
    } else if (const char* result = containerResult(op, type, operand)) {
        diagWarning(file, node->sourceLine, ScriptMsg::operatorFixed, std::string(spellingOf(op)) + " " + operand,
                    result, typeWithArticle(type));
    }
}

// A constant number whose position, truncated as a subscript reads it, is
// below 1.
bool constantBelowFirst(const CodeNode* node, int32_t* position) {
    if (!node || node->kind != nodeKindConstant || !node->value.payload) return false;
    if (node->value.type == typeInteger) *position = *valueIntegerCell(node->value);
    else if (node->value.type == typeFloat && std::isfinite(*valueFloatCell(node->value)) &&
             std::fabs(*valueFloatCell(node->value)) < 1e9f)
        *position = int32_t(*valueFloatCell(node->value));
    else return false;
    return *position < 1;
}

// "count X - 1": the last position of a 0-based count.
const CodeNode* countLessOne(const CodeNode* node) {
    if (!node || node->kind != nodeKindBinary || node->word != opIdSub || !node->childA || !node->childB) return nullptr;
    const CodeNode* one = node->childB;
    if (one->kind != nodeKindConstant || one->value.type != typeInteger || !one->value.payload ||
        *valueIntegerCell(one->value) != 1)
        return nullptr;
    const CodeNode* counted = node->childA;
    return counted->kind == nodeKindUnary && counted->word == opIdCount && counted->childA ? counted->childA : nullptr;
}

Atom randAtom() {
    static const Atom rand = atomIntern("rand");
    return rand;
}

// rand(x) of a number draws from 0 to x; rand(lo, hi) between the two in
// either order, so a constant bound below 1 may be drawn.
bool randBelowFirst(const CodeNode* node, const ArgKindsScope& scope, int32_t* position) {
    if (node->kind != nodeKindBuiltin || (node->flags & nodeFlagEach) || node->value.type != typeAtom ||
        !node->value.payload || *valueAtomCell(node->value) != randAtom())
        return false;
    const CodeNode* lo = node->childB;
    const CodeNode* hi = lo ? lo->next : nullptr;
    if (!lo || (hi && hi->next)) return false;
    if (!isNumber(argKindsTypeOf(lo, scope)) && !(lo->kind == nodeKindUnary && lo->word == opIdCount)) return false;
    if (!hi) {
        *position = 0;
        return true;
    }
    return constantBelowFirst(lo, position) || constantBelowFirst(hi, position);
}

std::string argumentsText(const CodeNode* call) {
    std::string text;
    for (const CodeNode* a = call->childB; a; a = a->next) {
        std::string one = runSiteOperandText(a);
        text += (text.empty() ? "" : ", ") + (a->kind == nodeKindConstant && !one.empty() ? one : std::string("..."));
    }
    return text;
}

bool isSubscript(const CodeNode* node) {
    return node->kind == nodeKindBinary && (node->word == opIdSubscript || node->word == opIdSubscriptRefs) &&
           node->childA && node->childB;
}

bool readsLocal(const CodeNode* root, int32_t slot) {
    bool reads = false;
    codeTreeVisit(root, [&](const CodeNode* n) { reads = reads || (n->kind == nodeKindLocal && n->slot == slot); });
    return reads;
}

bool isLocal(const CodeNode* node, int32_t slot) {
    return node && (node->kind == nodeKindLocal || node->kind == nodeKindDeclareLocal) && node->slot == slot;
}

// Whether a condition reads the local other than as a position ("i > 0",
// not "x[i] > 0"): such a test may pass the first positions by.
bool comparesLocal(const CodeNode* condition, int32_t slot) {
    int32_t reads = 0, positions = 0;
    codeTreeVisit(condition, [&](const CodeNode* n) {
        if (isLocal(n, slot)) reads++;
        if (isSubscript(n) && isLocal(n->childB, slot)) positions++;
    });
    return reads > positions;
}

// The loop variable stays as the loop sets it: no assignment or step in
// the body changes it, and no condition tells its values apart (an if that
// passes the first position by).
bool loopVariablePlain(const CodeNode* body, int32_t slot) {
    bool plain = true;
    codeTreeVisit(body, [&](const CodeNode* n) {
        if (n->kind == nodeKindAssign && isLocal(n->childA, slot)) plain = false;
        if (n->kind == nodeKindAssignEach && readsLocal(n->childA, slot)) plain = false;
        if (n->kind == nodeKindBinary && (n->flags & nodeFlagStored) && isLocal(n->childA, slot)) plain = false;
        if ((n->kind == nodeKindIf || n->kind == nodeKindWhile) && n->link && comparesLocal(n->link, slot))
            plain = false;
        if (n->kind == nodeKindSwitch && readsLocal(n->childA, slot)) plain = false;
    });
    return plain;
}

}  // namespace

const char* typeWithArticle(uint32_t type) {
    switch (type) {
    case typeInteger: return "an INTEGER";
    case typeFloat: return "a FLOAT";
    case typeVector: return "a VECTOR";
    case typeAtom: return "an ATOM";
    case typeReference: return "a REFERENCE";
    case typeInstance: return "an INSTANCE";
    case typeArray: return "an ARRAY";
    case typeAtoms: return "an ATOMS";
    case typeReferences: return "a REFERENCES";
    case typeInstances: return "an INSTANCES";
    default: return "";
    }
}

void operandKindsCheck(const char* file, const CodeNode* node, const ArgKindsScope& scope) {
    if (!node->childA || node->word >= operatorCount) return;
    if (node->kind == nodeKindUnary) {
        checkUnary(file, node, scope);
        return;
    }
    if (node->kind != nodeKindBinary || !node->childB) return;
    uint8_t family = operatorFamily(node->word);
    if (family == ruleArithmetic || family == ruleChoice ||
        (family == ruleCompound && operatorIsArithmetic(operatorStepsBy(node->word))))
        checkArithmetic(file, node, scope);
    else if (node->word == opIdCross || node->word == opIdDot || node->word == opIdOuter)
        checkProduct(file, node, scope);
    else
        checkSetOrSearch(file, node, scope);
}

void positionBelowFirstCheck(const char* file, const CodeNode* node, const ArgKindsScope& scope) {
    if (!isSubscript(node)) return;
    const CodeNode* index = node->childB;
    std::string container = textOf(node->childA);
    int32_t position = 0;
    if (constantBelowFirst(index, &position)) {
        diagWarning(file, node->sourceLine, ScriptMsg::positionBelowFirst, container + "[" + textOf(index) + "]");
    } else if (randBelowFirst(index, scope, &position)) {
        std::string drawn = "rand(" + argumentsText(index) + ")";
        const CodeNode* counted = index->childB->next ? countLessOne(index->childB->next) : nullptr;
        std::string meant = counted && position == 0 ? "rand(1, count " + textOf(counted) + ")" : "";
        diagWarning(file, node->sourceLine, ScriptMsg::positionMayBeBelowFirst, container + "[" + drawn + "]", drawn,
                    position, meant);
    }
}

void loopPositionBelowFirstCheck(const char* file, const CodeNode* loop) {
    const CodeNode* variable = loop->link;
    const CodeNode* from = loop->childB;
    if (!variable || !from || !(variable->kind == nodeKindLocal || variable->kind == nodeKindDeclareLocal)) return;
    int32_t position = 0;
    bool below = false;
    if (loop->word == forModeRange) below = constantBelowFirst(from, &position) || constantBelowFirst(from->next, &position);
    else if (loop->word == forModeSequence) below = constantBelowFirst(from, &position);
    if (!below || !loopVariablePlain(loop->childA, variable->slot)) return;
    codeTreeVisit(loop->childA, [&](const CodeNode* n) {
        if (!isSubscript(n) || !isLocal(n->childB, variable->slot) || n->sourceLine <= 0 ||
            diagErrorAt(file, n->sourceLine))
            return;
        std::string index = textOf(n->childB);
        diagWarning(file, n->sourceLine, ScriptMsg::positionMayBeBelowFirst, textOf(n->childA) + "[" + index + "]",
                    index, position, "");
    });
}
