/*
 * Creates, links, searches and frees script modules, and hands out the constant cells their code
 * trees point to. A module owns its branch and eval chains and two arenas, and joins moduleList
 * when modulesInstallBatch chains it in front. Once listed it is refused by moduleFree. One table
 * of named-constant notes, keyed by cell address, is shared between modules, so freeing a module
 * also has to take its entries out.
 */
#include "script/module.h"

#include <cstring>
#include <unordered_map>

#include "core/memory.h"
#include "script/variable_set.h"

ModuleList moduleList = {};

// Constant pools have 512-byte chunks: no heap block per literal.
static constexpr int32_t modulePoolShift = 9;

void moduleInit(ScriptModule* module) {
    *module = ScriptModule{};
    module->scalarPool = arenaCreate(modulePoolShift);
    module->arrayPool = arenaCreate(modulePoolShift);
}

ScriptModule* moduleNew() {
    ScriptModule* module = static_cast<ScriptModule*>(memHeapAllocZero(sizeof(ScriptModule)));
    moduleInit(module);
    return module;
}

// With B, A listed, installing D, C gives D, C, B, A and leaves the mark on B, so modulesSave then
// writes D and C. After an empty batch the mark equals the head and modulesSave writes a count of
// 0.
void modulesInstallBatch(ScriptModule* batch) {
    ScriptModule* previous = moduleList.head;
    if (batch) {
        ScriptModule* tail = batch;
        while (tail->next) tail = tail->next;
        tail->next = previous;
        moduleList.head = batch;
    }
    moduleList.batchMark = previous;
}

// The scan starts at the newest module, so of two modules with the same qualified name the later
// installed one is found.
ScriptModule* moduleFind(Atom qualifiedName) {
    for (ScriptModule* m = moduleList.head; m; m = m->next)
        if (m->qualifiedName == qualifiedName) return m;
    return nullptr;
}

ScriptModule* moduleFindInZone(Atom name, Atom zone) {
    for (ScriptModule* m = moduleList.head; m; m = m->next)
        if (m->name == name && m->zone == zone) return m;
    return nullptr;
}

void moduleIndexBuild() {
    SharedArray<ScriptModule*>& index = moduleList.index;
    // Emptied first, since the loop appends: a second build would otherwise list each module
    // twice. The index is a snapshot and does not follow later installs.
    arrayRelease(index);
    for (ScriptModule* m = moduleList.head; m; m = m->next) *arrayGrow(index, 1) = m;
}

void moduleSetCatchAll(ScriptModule* module) {
    Atom any = atomIntern("?");
    // Cleared before the search, so a module that has no "?" branch ends with null and not with an
    // earlier result.
    module->catchAll = nullptr;
    for (Branch* b = module->firstBranch; b; b = b->next) {
        if (b->name == any) {
            module->catchAll = b;
            return;
        }
    }
}

static bool moduleListed(const ScriptModule* module) {
    for (const ScriptModule* m = moduleList.head; m; m = m->next)
        if (m == module) return true;
    return false;
}

namespace {

struct ConstantUse {
    const ScriptModule* module;
    Atom constant;
};

std::unordered_map<const void*, ConstantUse>& constantUses() {
    static std::unordered_map<const void*, ConstantUse> uses;
    return uses;
}

}  // namespace

void moduleConstantUseNote(const ScriptModule* module, const void* cell, Atom constant) {
    if (cell && constant) constantUses()[cell] = ConstantUse{module, constant};
}

Atom moduleConstantUseOf(const void* cell) {
    auto at = constantUses().find(cell);
    return at == constantUses().end() ? 0 : at->second.constant;
}

bool moduleFree(ScriptModule* module) {
    if (!module || moduleListed(module)) return false;
    // Done while the module's cells still exist. A note left behind would name a freed address,
    // and a later cell placed there would be reported as this constant.
    std::erase_if(constantUses(), [module](const auto& use) { return use.second.module == module; });
    branchFree(module->firstBranch);
    evalFree(module->firstEval);
    // The array headers live inside the arena but their elements do not go with it, so they are
    // released before the arena holding the headers is destroyed.
    poolReleaseArrays(module->arrayPool);
    arenaDestroy(module->arrayPool);
    arenaDestroy(module->scalarPool);
    memHeapFree(module);
    return true;
}

Branch* branchNew() { return static_cast<Branch*>(memHeapAllocZero(sizeof(Branch))); }

void branchParamsNote(Branch* branch) {
    // Both counts are tested so that data[0] exists. One INTEGER parameter gives typeInteger; two
    // INTEGER parameters, or one untyped, give 0.
    bool one = branch->paramNames.count == 1 && branch->paramTypes.count == 1;
    uint32_t type = one ? uint32_t(branch->paramTypes.data[0]) : 0;
    branch->soleNumberType = type == typeInteger || type == typeFloat ? type : 0;
}

EvalProgram* evalNew() { return static_cast<EvalProgram*>(memHeapAllocZero(sizeof(EvalProgram))); }

void branchFree(Branch* branch) {
    while (branch) {
        Branch* next = branch->next;
        codeNodeFree(branch->body);
        arrayRelease(branch->paramNames);
        arrayRelease(branch->paramTypes);
        // Releases the list of defaults; the cells it points to belong to the module's pools and
        // go with them.
        arrayRelease(branch->paramDefaults);
        memHeapFree(branch);
        branch = next;
    }
}

void evalFree(EvalProgram* eval) {
    while (eval) {
        EvalProgram* next = eval->next;
        codeNodeFree(eval->expression);
        arrayRelease(eval->paramNames);
        memHeapFree(eval);
        eval = next;
    }
}

void evalClearCode(EvalProgram* eval) {
    codeNodeFree(eval->expression);
    eval->expression = nullptr;
    eval->localCount = 0;
    eval->merge = 0;
}

Value moduleConstCell(ScriptModule* module, uint32_t type) {
    if (type == typeNone || !valueTypeValid(type)) return Value{typeNone, nullptr};
    // Array headers get a pool of their own because moduleFree hands that whole pool to
    // poolReleaseArrays, which must not meet plain scalar cells.
    Arena* pool = valueIsArrayType(type) ? module->arrayPool : module->scalarPool;
    int32_t size = valueSizeByType[type];
    void* cell = arenaAlloc(pool, size);
    memset(cell, 0, size_t(size));
    return Value{type, cell};
}

Value moduleConstInteger(ScriptModule* module, int32_t v) {
    Value c = moduleConstCell(module, typeInteger);
    *valueIntegerCell(c) = v;
    return c;
}

Value moduleConstFloat(ScriptModule* module, float v) {
    Value c = moduleConstCell(module, typeFloat);
    *valueFloatCell(c) = v;
    return c;
}

Value moduleConstAtom(ScriptModule* module, Atom v) {
    Value c = moduleConstCell(module, typeAtom);
    *valueAtomCell(c) = v;
    return c;
}

Value moduleConstVector(ScriptModule* module, Vector4 v) {
    Value c = moduleConstCell(module, typeVector);
    *valueVectorCell(c) = v;
    return c;
}
