#include "script/code_node.h"

#include <cstddef>
#include <cstring>

#include "core/memory.h"
#include "script/calls.h"
#include "script/conversions.h"
#include "script/fast_forms.h"
#include "script/element_path.h"
#include "script/float_path.h"
#include "script/integer_path.h"
#include "script/interpreter.h"
#include "script/member_path.h"
#include "script/operators.h"
#include "script/run_site.h"
#include "script/variable_set.h"

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/asan_interface.h>
#else
#define ASAN_POISON_MEMORY_REGION(addr, size) ((void)(addr), (void)(size))
#define ASAN_UNPOISON_MEMORY_REGION(addr, size) ((void)(addr), (void)(size))
#endif

CodeNode* codeNodeNew(uint8_t kind) {
    CodeNode* node = static_cast<CodeNode*>(memHeapAllocZero(sizeof(CodeNode)));
    node->kind = kind;
    node->handler = nodeNone;
    return node;
}

// ---- node pools ----

// The nodes follow the header in the same heap block.
struct CodeNodeSlab {
    int32_t capacity;  // nodes
    int32_t used;      // nodes handed out
    int32_t live;      // handed out and not freed yet
    int32_t open;      // a pool still hands out its nodes
};
static_assert(sizeof(CodeNodeSlab) % alignof(CodeNode) == 0, "nodes must stay aligned");

// Every slab, in address order, so a node being freed finds its slab.
struct CodeNodeSlabs {
    CodeNodeSlab** sorted;
    int32_t count;
    int32_t capacity;
};
static CodeNodeSlabs codeNodeSlabs;

// Slabs start small, so a pool of a few nodes holds little, and double.
constexpr int32_t kFirstSlabNodes = 256;
constexpr int32_t kMostSlabNodes = 4096;

static CodeNode* slabNodes(CodeNodeSlab* slab) { return reinterpret_cast<CodeNode*>(slab + 1); }

static void slabRegister(CodeNodeSlab* slab) {
    CodeNodeSlabs& s = codeNodeSlabs;
    if (s.count == s.capacity) {
        s.capacity = s.capacity ? s.capacity * 2 : 16;
        s.sorted = static_cast<CodeNodeSlab**>(memHeapRealloc(s.sorted, size_t(s.capacity) * sizeof(CodeNodeSlab*)));
    }
    int32_t at = s.count;
    while (at > 0 && s.sorted[at - 1] > slab) {
        s.sorted[at] = s.sorted[at - 1];
        at--;
    }
    s.sorted[at] = slab;
    s.count++;
}

// The slab whose handed-out nodes include the node, or null for a heap node.
static CodeNodeSlab* slabOf(const CodeNode* node) {
    const CodeNodeSlabs& s = codeNodeSlabs;
    int32_t low = 0, high = s.count;  // the slab is below high
    while (low < high) {
        int32_t mid = (low + high) / 2;
        if (reinterpret_cast<const char*>(s.sorted[mid]) <= reinterpret_cast<const char*>(node)) low = mid + 1;
        else high = mid;
    }
    if (low == 0) return nullptr;
    CodeNodeSlab* slab = s.sorted[low - 1];
    return node < slabNodes(slab) + slab->used ? slab : nullptr;
}

static void slabFree(CodeNodeSlab* slab) {
    CodeNodeSlabs& s = codeNodeSlabs;
    int32_t at = 0;
    while (s.sorted[at] != slab) at++;
    for (; at + 1 < s.count; at++) s.sorted[at] = s.sorted[at + 1];
    if (--s.count == 0) {
        memHeapFree(s.sorted);
        s = CodeNodeSlabs{};
    }
    ASAN_UNPOISON_MEMORY_REGION(slabNodes(slab), size_t(slab->capacity) * sizeof(CodeNode));
    memHeapFree(slab);
}

CodeNode* codeNodeNewPooled(CodeNodePool* pool, uint8_t kind) {
    CodeNodeSlab* slab = pool->filling;
    if (!slab || slab->used == slab->capacity) {
        codeNodePoolClose(pool);
        int32_t n = pool->nextNodes ? pool->nextNodes : kFirstSlabNodes;
        pool->nextNodes = n < kMostSlabNodes ? n * 2 : kMostSlabNodes;
        slab = static_cast<CodeNodeSlab*>(memHeapAlloc(sizeof(CodeNodeSlab) + size_t(n) * sizeof(CodeNode)));
        *slab = CodeNodeSlab{n, 0, 0, 1};
        slabRegister(slab);
        pool->filling = slab;
    }
    CodeNode* node = slabNodes(slab) + slab->used++;
    slab->live++;
    memset(static_cast<void*>(node), 0, sizeof(CodeNode));
    node->kind = kind;
    node->handler = nodeNone;
    return node;
}

void codeNodePoolClose(CodeNodePool* pool) {
    CodeNodeSlab* slab = pool->filling;
    pool->filling = nullptr;
    if (!slab) return;
    slab->open = 0;
    if (slab->live == 0) slabFree(slab);
}

int32_t codeNodeSlabCount() { return codeNodeSlabs.count; }

// One node's memory back: to the heap, or to its slab, which goes back to
// the heap with its last node. A freed pooled node is poisoned for the
// address checker, as a freed heap block is.
static void codeNodeRelease(CodeNode* node) {
    runSiteForget(node);
    CodeNodeSlab* slab = codeNodeSlabs.count ? slabOf(node) : nullptr;
    if (!slab) {
        memHeapFree(node);
        return;
    }
    ASAN_POISON_MEMORY_REGION(node, sizeof(CodeNode));
    if (--slab->live == 0 && !slab->open) slabFree(slab);
}

void codeNodePlanDrop(CodeNode* node) {
    if (node->kind != nodeKindCall) return;
    memHeapFree(node->plan);
    node->plan = nullptr;
    node->planSignature = 0;
}

// The module call's two words cover all that one kind alone keeps.
static_assert(offsetof(CodeNode, sourceLine) - offsetof(CodeNode, cachedModule) == 2 * sizeof(void*));

void codeNodeKindSet(CodeNode* node, uint8_t kind) {
    codeNodePlanDrop(node);
    node->cachedModule = nullptr;
    node->cachedBranch = nullptr;
    node->kind = kind;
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

// "x = x + e" or "x = x - e" on a local x.
static bool stepsLocal(const CodeNode* node) {
    const CodeNode* b = node->childB;
    if (b->kind != nodeKindBinary || !operatorHas(b->word, formLocalStep)) return false;
    return b->childA && b->childB && b->childA->kind == nodeKindLocal && b->childA->slot == node->childA->slot;
}

// Nodes come from the compiler and from packed files alike: every id, type
// and operand that a handler relies on is checked here, so a handler never
// meets a node it cannot run.
static NodeHandler bindHandler(CodeNode* node) {
    switch (node->kind) {
    case nodeKindAssign:
        return node->childA && node->childB ? nodeAssign : nodeNone;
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

// A call by a constant name, not a super call.
static bool calledByConstant(const CodeNode* node) {
    return node->value.type == typeAtom && node->value.payload && !node->childA && !(node->flags & nodeFlagSuper);
}

// "x op= e" on a local; only an operand on a path can step it in place.
static NodeHandler compoundLocalChoose(const CodeNode* node, NodeHandler generic) {
    uint16_t op = node->word;
    bool compound = node->kind == nodeKindBinary && op < operatorCount && generic == operatorHandlers[op] &&
                    compoundLocalForms[op];
    if (!compound || node->childA->handler != nodeLocal || !(node->childB->intPath || node->childB->floatPath))
        return nullptr;
    return compoundLocalForms[op];
}

// The fast handler of an assignment, an if, a call or a member read with a
// bound generic handler, from its operands' paths; the generic one where
// none fits.
static NodeHandler fastHandler(const CodeNode* node, NodeHandler generic) {
    if (generic == nodeIf) return ifHandlerChoose(node);
    if (generic == nodeCallSelf) {
        if (!node->selfByConstant) return generic;
        if (argumentsRunNoScript(node)) return nodeCallSelfDirect;
        return argumentsListable(node, 2) ? nodeCallSelfListed : generic;
    }
    if (generic == nodeCallOther) {
        if (!calledByConstant(node)) return generic;
        if (argumentsRunNoScript(node)) return nodeCallOtherDirect;
        return argumentsListable(node, 1) ? nodeCallOtherListed : generic;
    }
    if (NodeHandler logic = opLogicChoose(node)) return logic;
    if (NodeHandler step = compoundLocalChoose(node, generic)) return step;
    if (NodeHandler step = opStepChoose(node)) return step;
    if (generic == nodeMember) {
        if (!memberReadable(node)) return generic;
        return node->link->handler == nodeLocal ? nodeMemberOfLocal : nodeMemberOfElement;
    }
    if (generic != nodeAssign) return generic;
    if (node->childA->kind == nodeKindLocal) {
        if (!stepsLocal(node)) return node->resultUnread ? nodeAssignLocalUnread : nodeAssignLocal;
        return node->childB->word == opIdAdd ? nodeAssignLocalAdd : nodeAssignLocalSub;
    }
    if (node->childA->kind == nodeKindBinary && node->childA->word == opIdSubscript) {
        if (!node->resultUnread) return nodeAssignElement;
        if (NodeHandler step = opAssignElementStepChoose(node)) return step;
        const CodeNode* a = node->childA;
        const CodeNode* b = node->childB;
        if (elementPathReads(a) && elementPathReads(b)) return nodeAssignElementCopy;
        bool locals = a->childA && a->childA->handler == nodeLocal && a->childB && a->childB->handler == nodeLocal &&
                      b && (b->handler == nodeLocal || b->handler == nodeConstant);
        return locals ? nodeAssignElementLocals : nodeAssignElementUnread;
    }
    uint16_t declared = node->childA->word;
    bool word = declared == typeAtom || declared == typeReference || declared == typeInstance;
    if (node->childA->kind == nodeKindDeclareLocal) {
        NodeHandler from = node->childB->handler;
        bool leaf = from == nodeConstant || from == nodeLocal;
        if (declared == typeInteger) return leaf ? nodeAssignDeclaredIntegerLeaf : nodeAssignDeclaredInteger;
        if (declared == typeFloat) return leaf ? nodeAssignDeclaredFloatLeaf : nodeAssignDeclaredFloat;
        if (word && elementPathReads(node->childB)) return nodeAssignDeclared;
    }
    // A member set from a path of its number type, or of one word from a
    // value read in place: the value goes into the cell in place.
    if (memberPathHas(node->childA) && node->childB->floatPath)
        return node->childA->handler == nodeMemberOfElement ? nodeAssignMemberOfElement : nodeAssignMember;
    return generic;
}

// The generic handler first; the paths, argument forms and fast handlers
// chosen from it and the operands' own, unless fast forms are off.
void codeNodeBind(CodeNode* node) {
    NodeHandler generic = bindHandler(node);
    node->handler = generic;
    fastFormsStrip(node);
    if (!fastFormsEnabled()) return;
    node->selfByConstant = generic == nodeCallSelf && calledByConstant(node);
    node->intPath = intPathChoose(node);
    node->floatPath = floatPathChoose(node);
    node->pathKept = elementPathReads(node) || (node->childA && node->childA->pathKept) ||
                     (node->childB && node->childB->pathKept);
    node->argumentForm = argumentFormChoose(node);
    node->handler = fastFormAccept(fastHandler(node, generic), generic);
}

void codeStatementsBind(CodeNode* first) {
    for (CodeNode* s = first; s; s = s->next) {
        switch (s->kind) {
        case nodeKindAssign:
            s->resultUnread = 1;
            codeNodeBind(s);
            break;
        case nodeKindBinary:
            // A compound step as a statement.
            if (operatorFamily(s->word) == ruleCompound) {
                s->resultUnread = 1;
                codeNodeBind(s);
            }
            break;
        case nodeKindIf:
            codeStatementsBind(s->childA);
            codeStatementsBind(s->childB);
            break;
        case nodeKindWhile:
        case nodeKindFor:
            codeStatementsBind(s->childA);
            break;
        default:
            break;
        }
    }
}

// ---- freeing ----

static void codeNodeFreeChain(CodeNode* first);

static void codeNodeFreeOperands(CodeNode* node) {
    codeNodeFreeChain(node->link);
    codeNodeFreeChain(node->childA);
    codeNodeFreeChain(node->childB);
    node->link = node->childA = node->childB = nullptr;
    // A call's plan names its arguments.
    codeNodePlanDrop(node);
}

// Sibling chains are walked, not recursed into: a long statement list costs
// no stack.
static void codeNodeFreeChain(CodeNode* first) {
    while (first) {
        CodeNode* next = first->next;
        codeNodeFreeOperands(first);
        codeNodeRelease(first);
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
    codeNodeRelease(node);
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
        // The plan and the module caches stay the original's.
        if (copy->kind == nodeKindCall || copy->kind == nodeKindModuleCall) {
            copy->cachedModule = nullptr;
            copy->cachedBranch = nullptr;
        }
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
