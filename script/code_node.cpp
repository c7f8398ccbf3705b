#include "script/code_node.h"

#include "core/memory.h"
#include "script/conversions.h"
#include "script/integer_path.h"
#include "script/interpreter.h"
#include "script/operators.h"
#include "script/variable_set.h"

CodeNode* codeNodeNew(uint8_t kind) {
    CodeNode* node = static_cast<CodeNode*>(memHeapAllocZero(sizeof(CodeNode)));
    node->kind = kind;
    node->handler = nodeNone;
    return node;
}

int32_t codeNodeChainLength(const CodeNode* first) {
    int32_t n = 0;
    for (; first; first = first->next) n++;
    return n;
}

// A plain self node is the frame's own object: a call on it is a call on self.
static bool isPlainSelf(const CodeNode* node) {
    return node->kind == nodeKindSelf && !(node->flags & nodeFlagCaller);
}

static NodeHandler callHandler(const CodeNode* node) {
    bool each = (node->flags & nodeFlagEach) != 0;
    switch (node->kind) {
    case nodeKindCall:
        if (node->link && !isPlainSelf(node->link)) return each ? nodeCallOtherEach : nodeCallOther;
        return each ? nodeCallSelfEach : nodeCallSelf;
    case nodeKindBuiltin:
        // A built-in the running program does not register has no handler to call.
        if (!node->builtin) return nodeNone;
        return each ? nodeCallBuiltinEach : nodeCallBuiltin;
    default:
        return each ? nodeCallModuleEach : nodeCallModule;
    }
}

static NodeHandler unaryHandler(const CodeNode* node) {
    if (!node->childA || node->word >= operatorUnaryCount) return nodeNone;
    return operatorHandlers[node->word];
}

static NodeHandler binaryHandler(const CodeNode* node) {
    uint16_t id = node->word;
    if (!node->childA || !node->childB) return nodeNone;
    if (id < operatorUnaryCount || id >= operatorHandlerCount) return nodeNone;
    // Slices take their first operand from the link.
    if (id >= operatorSliceFirst && !node->link) return nodeNone;
    return operatorHandlers[id];
}

// Nodes come from the compiler and from packed files alike: every id, type
// and operand that a handler relies on is checked here, so a handler never
// meets a node it cannot run.
static NodeHandler bindHandler(CodeNode* node) {
    switch (node->kind) {
    case nodeKindAssign:
        if (!node->childA || !node->childB) return nodeNone;
        if (node->childA->kind == nodeKindLocal) return nodeAssignLocal;
        if (node->childA->kind == nodeKindBinary && node->childA->word == opIdSubscript) return nodeAssignElement;
        return nodeAssign;
    case nodeKindAssignEach:
        return node->childA && node->childB ? nodeAssignEach : nodeNone;
    case nodeKindCall:
    case nodeKindBuiltin:
    case nodeKindModuleCall: {
        int32_t count = codeNodeChainLength(node->childB);
        if (count > 0xffff) return nodeNone;
        node->word = uint16_t(count);
        return callHandler(node);
    }
    case nodeKindDeclareMember:
    case nodeKindDeclareLocal:
        return valueTypeValid(node->word) ? nodeKindHandlers[node->kind] : nodeNone;
    case nodeKindIf:
        return node->link ? nodeIf : nodeNone;
    case nodeKindFor:
        return node->link && node->word <= forModeSequence ? nodeFor : nodeNone;
    case nodeKindUnary:
        return unaryHandler(node);
    case nodeKindBinary:
        return binaryHandler(node);
    case nodeKindComponent:
    case nodeKindQuery:
        return node->childA ? nodeKindHandlers[node->kind] : nodeNone;
    case nodeKindConstruct:
        return node->childB && valueTypeValid(node->word) ? constructorHandlers[node->word] : nodeNone;
    default:
        return node->kind < nodeKindCount ? nodeKindHandlers[node->kind] : nodeNone;
    }
}

void codeNodeBind(CodeNode* node) {
    node->handler = bindHandler(node);
    node->intPath = intPathChoose(node);
}

// ---- freeing ----

static void codeNodeFreeChain(CodeNode* first);

static void codeNodeFreeOperands(CodeNode* node) {
    codeNodeFreeChain(node->link);
    codeNodeFreeChain(node->childA);
    codeNodeFreeChain(node->childB);
    node->link = node->childA = node->childB = nullptr;
}

// Sibling chains are walked, not recursed into: a long statement list costs
// no stack.
static void codeNodeFreeChain(CodeNode* first) {
    while (first) {
        CodeNode* next = first->next;
        codeNodeFreeOperands(first);
        memHeapFree(first);
        first = next;
    }
}

void codeNodeFreeTree(CodeNode* node) {
    if (!node) return;
    codeNodeFreeChain(node->next);
    node->next = nullptr;
    codeNodeFreeOperands(node);
}

void codeNodeFree(CodeNode* node) {
    if (!node) return;
    codeNodeFreeTree(node);
    memHeapFree(node);
}

// ---- copying ----

static CodeNode* codeChainCopy(const VariableSet* binding, const CodeNode* first);

// A self-member read of a name the binding set holds becomes a constant on
// the member's own cell, so the copy reads and writes it without a lookup.
static CodeNode* boundMemberNode(const VariableSet* binding, const CodeNode* node) {
    if (!binding || node->kind != nodeKindSelfMember) return nullptr;
    Atom name = node->value.type == typeAtom && node->value.payload ? *valueAtomCell(node->value)
                                                                    : valueToAtom(node->value);
    int32_t i = variableSetFind(binding, name);
    if (i < 0 || binding->values.data[i].type == typeNone) return nullptr;
    CodeNode* copy = codeNodeNew(nodeKindConstant);
    copy->value = binding->values.data[i];
    return copy;
}

static CodeNode* codeNodeCopyOne(const VariableSet* binding, const CodeNode* node) {
    CodeNode* copy = boundMemberNode(binding, node);
    if (!copy) {
        copy = codeNodeNew(node->kind);
        *copy = *node;
        copy->next = nullptr;
        copy->cachedModule = nullptr;
        copy->cachedBranch = nullptr;
        copy->link = codeChainCopy(binding, node->link);
        copy->childA = codeChainCopy(binding, node->childA);
        copy->childB = codeChainCopy(binding, node->childB);
    }
    codeNodeBind(copy);
    return copy;
}

static CodeNode* codeChainCopy(const VariableSet* binding, const CodeNode* first) {
    CodeNode* head = nullptr;
    CodeNode** tail = &head;
    for (; first; first = first->next) {
        *tail = codeNodeCopyOne(binding, first);
        tail = &(*tail)->next;
    }
    return head;
}

CodeNode* codeTreeCopy(const VariableSet* binding, const CodeNode* node) { return codeChainCopy(binding, node); }
