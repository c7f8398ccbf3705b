#include "script/run_warnings.h"

#include <cstring>
#include <strings.h>

#include "core/diagnostics.h"
#include "core/name_distance.h"
#include "script/call_record.h"
#include "script/code_node.h"
#include "script/engine_kinds.h"
#include "script/name_args.h"
#include "script/object_services.h"
#include "script/run_site.h"
#include "script/script_messages.h"
#include "script/variable_set.h"

namespace {

// "an" before a vowel sound; "fx" is read letter by letter.
std::string withArticle(const char* noun) {
    bool vowel = noun[0] != 0 && strchr("aeiouAEIOU", noun[0]) != nullptr;
    if (noun[0] == 'f' && noun[1] == 'x' && noun[2] == 0) vowel = true;
    return std::string(vowel ? "an " : "a ") + noun;
}

// The first name the type table gives the id.
const char* typeName(uint32_t type) {
    const ValueSystem& v = valueSystem;
    for (int32_t i = 0; i < v.typeNames.count && i < v.typeIds.count; i++)
        if (uint32_t(v.typeIds.data[i]) == type) return atomName(v.typeNames.data[i]);
    return "value";
}

Atom kindName(int32_t kind) { return kind > 0 && kind < kEngineKindCount ? engineKinds.kindClassNames[kind] : 0; }

// What a live handle of the type is: the class of a script object, the
// kind of an engine object.
std::string objectText(uint32_t handle, uint32_t type) {
    if (type == typeReference) {
        ObjectClassInfo info = {};
        if (objectServices.classInfo(handle, &info) && info.name) return atomName(info.name);
        return "REFERENCE";
    }
    Atom kind = kindName(objectKindOf(engineObjectGet(handle)));
    return kind ? atomName(kind) : "INSTANCE";
}

const CodeNode* argumentNode(const CodeNode* call, int32_t i) {
    const CodeNode* a = call ? call->childB : nullptr;
    for (; a && i > 0; i--) a = a->next;
    return a;
}

// None, a missing argument, a null or destroyed object and the INTEGER 0 (the
// null handle, as in sprite.setSprite(0)) read as none by design.
bool readsAsNone(Value v) {
    if (v.type == typeNone || !v.payload) return true;
    if (v.type == typeInteger) return *valueIntegerCell(v) == 0;
    return v.type == typeInstance && !handleLive(*valueHandleCell(v));
}

// "argument 1 of rendSetBrush (t) is a texture, not a brush"
void warnArgumentIs(int32_t i, Value v, const char* wanted) {
    const CodeNode* call = runSiteCurrent();
    Atom name = runSiteCalledName(call);
    runWarnAt(call, ScriptMsg::argumentKind, i + 1, name ? atomName(name) : "", runSiteArgumentText(call, i),
              runValueText(v), wanted);
}

}  // namespace

void runWarnText(const CodeNode* node, const DiagText& text) {
    DiagSite site{nullptr, 0};
    if (!runSiteOf(node, &site)) site = DiagSite{nullptr, 0};
    diagRaise(DiagLevel::warning, site.file, site.line, text);
}

void runWarnUnanswered(const CodeNode* call, uint32_t handle, uint32_t type, Atom name) {
    if (!handle || !name || (call->flags & nodeFlagSuper)) return;
    // " (in ball.flip)" for a call on a named operand.
    std::string target = runSiteOperandText(call->link);
    if (!handleLive(handle)) {
        runWarnAt(call, ScriptMsg::calledDestroyed, atomName(name), target);
        return;
    }
    // A name nothing in the game answers was named when the game was bound.
    if (call->namedAtBind) return;
    runWarnAt(call, ScriptMsg::noMethod, atomName(name), objectText(handle, type), target);
}

void runWarnNoMember(const CodeNode* member, Value target, const VariableSet* members, Atom name) {
    const char* text = atomName(name);
    if (!text) return;
    // Members named by position at run time may be any the code made.
    if (target.type == typeReference && target.payload && objectServices.positional(*valueHandleCell(target))) return;
    const char* near = "";
    for (int32_t i = 0; members && i < members->names.count; i++) {
        const char* other = atomName(members->names.data[i]);
        if (other && !strcasecmp(other, text)) near = other;
    }
    std::string place = runSiteOperandText(member);
    if (place.empty()) place = std::string(".") + text;
    runWarnAt(member, ScriptMsg::noMember, place, runValueText(target), text, near);
}

std::string runValueText(Value v) {
    if (v.type == typeNone || !v.payload) return "none";
    if ((v.type == typeInstance || v.type == typeReference) && handleLive(*valueHandleCell(v)))
        return withArticle(objectText(*valueHandleCell(v), v.type).c_str());
    return withArticle(typeName(v.type));
}

std::string runSiteArgumentText(const CodeNode* call, int32_t i) {
    return runSiteOperandText(argumentNode(call, i));
}

void callArgWarnWanted(int32_t i, const CallRecord* record, const char* wanted) {
    Value v = callArg(i, record);
    if (!readsAsNone(v)) warnArgumentIs(i, v, wanted);
}

void callArgWarnNumber(int32_t i, const CallRecord* record, const char* wanted) {
    Value v = callArg(i, record);
    if (v.type != typeNone && v.payload && v.type != typeInteger && v.type != typeFloat) warnArgumentIs(i, v, wanted);
}

void callArgWarnKind(int32_t i, const CallRecord* record, int32_t kind) {
    Atom name = kindName(kind);
    callArgWarnWanted(i, record, name ? withArticle(atomName(name)).c_str() : "an engine object");
}

void callArgWarnName(int32_t i, const CallRecord* record, const char* what, std::span<const char* const> names) {
    const CodeNode* call = runSiteCurrent();
    const CodeNode* literal = argumentNode(call, i);
    if (!literal || literal->kind != nodeKindConstant || literal->value.type != typeAtom) return;
    Value v = callArg(i, record);
    if (v.type != typeAtom || !v.payload || !*valueAtomCell(v)) return;
    Atom called = runSiteCalledName(call);
    runWarnText(call, nameArgText(atomName(*valueAtomCell(v)), what, called ? atomName(called) : "?", names));
}
