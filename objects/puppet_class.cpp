// The script class "puppet": joints, controls and groups numbered from 1, a
// parent or link number 0 for the pelvis, angles and speeds in degrees.
// Numbers outside their tables make getters answer their default and setters
// do nothing.

#include "objects/puppet_class.h"

#include "objects/engine_classes.h"
#include "objects/puppet.h"
#include "script/call_record.h"
#include "script/engine_kinds.h"

namespace {

// The cast is unchecked, so these functions may only be given a puppet's own block.
Puppet* self(void* object) { return static_cast<Puppet*>(object); }

// A missing number means number 1 (index 0).
int32_t indexArg(const CallRecord* r, int32_t i) { return callArgIndex(i, r); }
// A parent or link number: missing means the pelvis (-1).
int32_t parentArg(const CallRecord* r, int32_t i) {
    // An absent number is told by the argument count. A script that passes 0 arrives at the same
    // -1 through the subtraction below.
    if (i >= r->args.count) return -1;
    // The subtraction runs in 64 bits because the lowest 32-bit number has no predecessor:
    // -2147483648 becomes -2147483649, which is clamped back to -2147483648. It stays negative and
    // so cannot wrap round to a large index. An ordinary 3 becomes index 2.
    int64_t n = int64_t(callArgInteger(i, r)) - 1;
    return n < INT32_MIN ? INT32_MIN : int32_t(n);
}

// Null for a number outside the joints, which is how the getters below fall back to a default and
// the setters do nothing. The pointer leads into the joints vector, so it must not be kept across
// a call that adds or removes joints.
PuppetJoint* jointArg(void* o, const CallRecord* r) {
    int32_t j = indexArg(r, 0);
    return puppetJointValid(self(o), j) ? &self(o)->joints[size_t(j)] : nullptr;
}

void resultVector(CallRecord* r, const Vector4& v) { callResultVector(r, v.x, v.y, v.z, v.w); }

// Answers three numbers: the last joint made as the result, and the joints at the two points
// through arguments 2 and 3. Adding 1 turns index 0 into number 1 and the pelvis, -1, into 0.
void mAddJointPair(void* o, CallRecord* r) {
    int32_t a = -1, b = -1;
    int32_t made = puppetAddJointPair(self(o), callArgVector(0, r), callArgVector(1, r), &a, &b);
    engineOutInteger(r, 2, a + 1);
    engineOutInteger(r, 3, b + 1);
    callResultInteger(r, made + 1);
}

void mSetRenderFlag(void*, CallRecord* r) { callArgInteger(1, r); }
void mGetRenderFlag(void*, CallRecord* r) {
    callArgAtom(0, r);
    callResultInteger(r, 0);
}
// Slot 0 exists even with no joints, since positions holds one slot more than joints, so no number
// has to be checked.
void mGetPelvis(void* o, CallRecord* r) { resultVector(r, self(o)->positions[0]); }
// Writes slot 0 alone; the slots of the joints are left as they are by this call.
void mSetPelvis(void* o, CallRecord* r) { self(o)->positions[0] = callArgVector(0, r); }
void mJointsInit(void* o, CallRecord* r) { puppetSetJointCount(self(o), callArgInteger(0, r)); }
void mJoints(void* o, CallRecord* r) { callResultInteger(r, int32_t(self(o)->joints.size())); }
// The point comes first and the parent second. A call with the point alone hangs the joint from
// the pelvis, because parentArg then answers -1.
void mAddJoint(void* o, CallRecord* r) {
    callResultInteger(r, puppetAddJoint(self(o), parentArg(r, 1), callArgVector(0, r)) + 1);
}
void mAddJointRel(void*, CallRecord* r) {
    for (int32_t i = 0; i < 4; i++) callArg(i, r);
    callResultInteger(r, 1);
}
void mResetJoint(void*, CallRecord* r) { callArgInteger(0, r); }

// The slot lies one past the joint index because the pelvis takes slot 0: script number 3 is index
// 2 and reads slot 3. A number outside the joints answers a zero vector.
void mJointPos(void* o, CallRecord* r) {
    int32_t j = indexArg(r, 0);
    resultVector(r, puppetJointValid(self(o), j) ? self(o)->positions[size_t(j) + 1] : Vector4{0, 0, 0, 0});
}
void mJointLength(void* o, CallRecord* r) {
    PuppetJoint* j = jointArg(o, r);
    callResultFloat(r, j ? j->length : 0.0f);
}
void mJointDir(void* o, CallRecord* r) {
    PuppetJoint* j = jointArg(o, r);
    resultVector(r, j ? j->direction : Vector4{0, 0, 0, 0});
}
// Puts the one angle in all four parts of a vector, where jointOriXZ answers a plain number. An
// angle of 1024 units comes back as 90 in each part.
void mJointOriY(void* o, CallRecord* r) {
    PuppetJoint* j = jointArg(o, r);
    float d = j ? float(puppetUnitsToDegrees(j->oriY)) : 0.0f;
    callResultVector(r, d, d, d, d);
}
void mJointOriXZ(void* o, CallRecord* r) {
    PuppetJoint* j = jointArg(o, r);
    callResultFloat(r, j ? float(puppetUnitsToDegrees(j->oriXZ)) : 0.0f);
}
void mJointColor(void* o, CallRecord* r) {
    PuppetJoint* j = jointArg(o, r);
    callResultInteger(r, j ? int32_t(j->colour) : 0);
}
// The answer 0 has two meanings: the joint hangs from the pelvis, or the number names no joint.
void mJointParent(void* o, CallRecord* r) {
    PuppetJoint* j = jointArg(o, r);
    callResultInteger(r, j ? j->parent + 1 : 0);
}
// Bits above 15 are cut off, so scripts never see kJointLinked in the answer.
void mJointMask(void* o, CallRecord* r) {
    PuppetJoint* j = jointArg(o, r);
    callResultInteger(r, j ? int32_t(j->mask & 0xffff) : 0);
}
void mJointWidth(void* o, CallRecord* r) {
    PuppetJoint* j = jointArg(o, r);
    callResultInteger(r, j ? j->width : 0);
}
void mJointFlag(void*, CallRecord* r) {
    callArgInteger(0, r);
    callArgAtom(1, r);
    callResultInteger(r, 0);
}
// linkOrControl holds a linked joint's number or a control's index, and kJointLinked tells which.
// Without the bit the answer is 0, so a control index is not mistaken for a link. A link to the
// pelvis also answers 0.
void mJointLink(void* o, CallRecord* r) {
    PuppetJoint* j = jointArg(o, r);
    callResultInteger(r, j && (j->mask & kJointLinked) ? j->linkOrControl + 1 : 0);
}

// Only the position slot changes; the joint's length, direction and parent keep their values.
void mJointSetPos(void* o, CallRecord* r) {
    int32_t j = indexArg(r, 0);
    if (puppetJointValid(self(o), j)) self(o)->positions[size_t(j) + 1] = callArgVector(1, r);
}
void mJointSetLength(void* o, CallRecord* r) {
    if (PuppetJoint* j = jointArg(o, r)) {
        j->length = callArgFloat(1, r);
        // A joint is placed by its length and direction, so changing either marks the puppet
        // dirty. The position slots themselves are not recomputed here.
        self(o)->flags |= puppetDirty;
    }
}
void mJointSetDir(void* o, CallRecord* r) {
    if (PuppetJoint* j = jointArg(o, r)) {
        j->direction = callArgVector(1, r);
        self(o)->flags |= puppetDirty;
    }
}
// The angle is stored within one turn: 450 degrees is 5120 units and is kept as 1024. The
// direction vector is not derived from it here.
void mJointSetOriY(void* o, CallRecord* r) {
    if (PuppetJoint* j = jointArg(o, r)) j->oriY = puppetDegreesToUnitsReduced(callArgFloat(1, r));
}
void mJointSetOriXZ(void* o, CallRecord* r) {
    if (PuppetJoint* j = jointArg(o, r)) j->oriXZ = puppetDegreesToUnitsReduced(callArgFloat(1, r));
}
void mJointSetColor(void* o, CallRecord* r) {
    if (PuppetJoint* j = jointArg(o, r)) j->colour = uint32_t(callArgInteger(1, r));
}
// Parents outside the skeleton are not taken.
void mJointSetParent(void* o, CallRecord* r) {
    PuppetJoint* j = jointArg(o, r);
    // A missing parent number is read as the pelvis, so a call with the joint alone hangs that
    // joint from the pelvis.
    int32_t parent = parentArg(r, 1);
    if (j && (parent == -1 || puppetJointValid(self(o), parent))) j->parent = parent;
}
void mJointSetMask(void* o, CallRecord* r) {
    // Only the low 16 bits are replaced, because kJointLinked lives in the same word. A mask of
    // 0x40000003 given 0x10005 becomes 0x40000005: the link bit stays and the script's bit 16 is
    // dropped.
    if (PuppetJoint* j = jointArg(o, r)) j->mask = (j->mask & ~0xffffu) | (uint32_t(callArgInteger(1, r)) & 0xffff);
}
void mJointSetWidth(void* o, CallRecord* r) {
    if (PuppetJoint* j = jointArg(o, r)) j->width = callArgInteger(1, r);
}
void mJointSetFlag(void*, CallRecord* r) {
    callArgInteger(0, r);
    callArgAtom(1, r);
    callArgInteger(2, r);
}
void mJointSetLink(void* o, CallRecord* r) {
    PuppetJoint* j = jointArg(o, r);
    int32_t link = parentArg(r, 1);
    // A link of -1, the pelvis, is accepted along with the joints; other numbers leave the joint
    // unchanged.
    if (!j || !(link == -1 || puppetJointValid(self(o), link))) return;
    // A joint without the link bit but with a valid index in linkOrControl is driven by a control.
    // Linking it would overwrite that index, so the call is refused. A joint that is already
    // linked may be linked anew.
    bool controlled = !(j->mask & kJointLinked) && puppetControlValid(self(o), j->linkOrControl);
    if (controlled) return;
    // The bit and the field change together, since the bit decides how the field is read.
    j->mask |= kJointLinked;
    j->linkOrControl = link;
}

void mAddControl(void* o, CallRecord* r) { callResultInteger(r, puppetAddControl(self(o), indexArg(r, 0)) + 1); }
void mAddControlGroup(void* o, CallRecord* r) {
    callResultInteger(r, puppetAddControlGroup(self(o), indexArg(r, 0)) + 1);
}

void mControlGoal(void* o, CallRecord* r) {
    int32_t c = indexArg(r, 0);
    puppetSetControlGoalY(self(o), c, callArgFloat(1, r));
    puppetSetControlGoalXZ(self(o), c, callArgFloat(2, r));
}
void mControlGoalY(void* o, CallRecord* r) { puppetSetControlGoalY(self(o), indexArg(r, 0), callArgFloat(1, r)); }
void mControlGoalXZ(void* o, CallRecord* r) { puppetSetControlGoalXZ(self(o), indexArg(r, 0), callArgFloat(1, r)); }
// The arguments are the control, goal Y, goal XZ, speed Y and speed XZ, with goals and speeds in
// degrees. The control number is turned into an index once and used for all four setters.
void mControlGoalVel(void* o, CallRecord* r) {
    int32_t c = indexArg(r, 0);
    puppetSetControlGoalY(self(o), c, callArgFloat(1, r));
    puppetSetControlGoalXZ(self(o), c, callArgFloat(2, r));
    puppetSetControlSpeedY(self(o), c, callArgFloat(3, r));
    puppetSetControlSpeedXZ(self(o), c, callArgFloat(4, r));
}
void mControlGoalYVel(void* o, CallRecord* r) {
    int32_t c = indexArg(r, 0);
    puppetSetControlGoalY(self(o), c, callArgFloat(1, r));
    puppetSetControlSpeedY(self(o), c, callArgFloat(2, r));
}
void mControlGoalXZVel(void* o, CallRecord* r) {
    int32_t c = indexArg(r, 0);
    puppetSetControlGoalXZ(self(o), c, callArgFloat(1, r));
    puppetSetControlSpeedXZ(self(o), c, callArgFloat(2, r));
}
void mControlVel(void* o, CallRecord* r) {
    int32_t c = indexArg(r, 0);
    puppetSetControlSpeedY(self(o), c, callArgFloat(1, r));
    puppetSetControlSpeedXZ(self(o), c, callArgFloat(2, r));
}
void mControlVelY(void* o, CallRecord* r) { puppetSetControlSpeedY(self(o), indexArg(r, 0), callArgFloat(1, r)); }
void mControlVelXZ(void* o, CallRecord* r) {
    puppetSetControlSpeedXZ(self(o), indexArg(r, 0), callArgFloat(1, r));
}
void mControlSetFq(void* o, CallRecord* r) {
    puppetControlSetFrequency(self(o), indexArg(r, 0), callArgInteger(1, r));
}
// Answers the state itself and not just yes or no: 2 while on the way, 1 when the goal was reached
// at the last step, 0 at rest. A script testing for non-zero therefore still sees 1 on arrival. An
// invalid number answers 0.
void mControlBusy(void* o, CallRecord* r) {
    int32_t c = indexArg(r, 0);
    callResultInteger(r, puppetControlValid(self(o), c) ? self(o)->controls[size_t(c)].state : 0);
}
void mReadsZero(void*, CallRecord* r) {
    callArgInteger(0, r);
    callResultInteger(r, 0);
}
void mControlSnap(void* o, CallRecord* r) { puppetControlSnap(self(o), indexArg(r, 0)); }
void mControlStop(void* o, CallRecord* r) { puppetControlStop(self(o), indexArg(r, 0)); }

void mAddGroup(void* o, CallRecord* r) { callResultInteger(r, puppetAddGroup(self(o)) + 1); }
void mGroupAddJoint(void* o, CallRecord* r) { puppetGroupAddJoint(self(o), indexArg(r, 0), indexArg(r, 1)); }
void mGroupSetFq(void* o, CallRecord* r) { puppetGroupSetFrequency(self(o), indexArg(r, 0), callArgInteger(1, r)); }
void mGroupSetAxis(void* o, CallRecord* r) { puppetGroupSetAxis(self(o), indexArg(r, 0), callArgVector(1, r)); }
void mGroupSnap(void* o, CallRecord* r) { puppetGroupSnap(self(o), indexArg(r, 0)); }
void mGroupStop(void* o, CallRecord* r) { puppetGroupStop(self(o), indexArg(r, 0)); }
// A count of 1 still passes as idle. At that count allIdle answers 1 and allBusy answers 1 too, so
// the two are not opposites.
void mAllIdle(void* o, CallRecord* r) { callResultInteger(r, self(o)->movedCount < 2 ? 1 : 0); }
void mAllBusy(void* o, CallRecord* r) { callResultInteger(r, self(o)->movedCount); }
void mAllSnap(void* o, CallRecord*) { puppetAllSnap(self(o)); }
void mAllStop(void* o, CallRecord*) { puppetAllStop(self(o)); }
void mTranslate(void* o, CallRecord* r) {
    puppetTranslate(self(o), callArgFloat(0, r), callArgFloat(1, r), callArgFloat(2, r));
}
void mScale(void* o, CallRecord* r) { puppetScale(self(o), callArgFloat(0, r), callArgFloat(1, r), callArgFloat(2, r)); }
void mCapture(void* o, CallRecord*) { puppetCapture(self(o)); }
// A non-zero argument asks for a step. movedCount is read after the update, so the answer is the
// count this call left behind.
void mUpdate(void* o, CallRecord* r) {
    puppetUpdate(self(o), callArgInteger(0, r) != 0);
    callResultInteger(r, self(o)->movedCount);
}

// Each row ties a script name to its function. The argument positions the functions read have to
// agree with the codes in the last column: in "vv&&" the two & places are arguments 2 and 3, which
// mAddJointPair writes. Several names may share a function, as those on mReadsZero do.
const ExportMethod puppetMethods[] = {
    {"addJointPair", mAddJointPair, 2, "vv&&"},
    {"objClass", engineClassObjClass},
    {"setRenderFlag", mSetRenderFlag, 0, "nn"},
    {"getRenderFlag", mGetRenderFlag, 0, "a"},
    {"getPelvis", mGetPelvis},
    {"setPelvis", mSetPelvis, 1, "v"},
    {"jointsInit", mJointsInit, 1, "n"},
    {"joints", mJoints},
    {"addJoint", mAddJoint, 1, "vn"},
    {"addJointRel", mAddJointRel, 0, "...."},
    {"resetJoint", mResetJoint, 0, "n"},
    {"jointPos", mJointPos, 0, "n"},
    {"jointLength", mJointLength, 0, "n"},
    {"jointDir", mJointDir, 0, "n"},
    {"jointOriY", mJointOriY, 0, "n"},
    {"jointOriXZ", mJointOriXZ, 0, "n"},
    {"jointColor", mJointColor, 0, "n"},
    {"jointParent", mJointParent, 0, "n"},
    {"jointMask", mJointMask, 0, "n"},
    {"jointWidth", mJointWidth, 0, "n"},
    {"jointFlag", mJointFlag, 0, "na"},
    {"jointLink", mJointLink, 0, "n"},
    {"jointSetPos", mJointSetPos, 2, "nv"},
    {"jointSetLength", mJointSetLength, 2, "nn"},
    {"jointSetDir", mJointSetDir, 2, "nv"},
    {"jointSetOriY", mJointSetOriY, 2, "nn"},
    {"jointSetOriXZ", mJointSetOriXZ, 2, "nn"},
    {"jointSetColor", mJointSetColor, 2, "nc"},
    {"jointSetParent", mJointSetParent, 0, "nn"},
    {"jointSetMask", mJointSetMask, 2, "nn"},
    {"jointSetWidth", mJointSetWidth, 2, "nn"},
    {"jointSetFlag", mJointSetFlag, 0, "na."},
    {"jointSetLink", mJointSetLink, 0, "nn"},
    {"addControl", mAddControl, 0, "n"},
    {"addControlGroup", mAddControlGroup, 0, "n"},
    {"controlGoal", mControlGoal, 3, "nnn"},
    {"controlGoalY", mControlGoalY, 2, "nn"},
    {"controlGoalXZ", mControlGoalXZ, 2, "nn"},
    {"controlGoalVel", mControlGoalVel, 5, "nnnnn"},
    {"controlGoalYVel", mControlGoalYVel, 3, "nnn"},
    {"controlGoalXZVel", mControlGoalXZVel, 3, "nnn"},
    {"controlVel", mControlVel, 3, "nnn"},
    {"controlVelY", mControlVelY, 2, "nn"},
    {"controlVelXZ", mControlVelXZ, 2, "nn"},
    {"controlSetFq", mControlSetFq, 2, "nn"},
    {"controlBusy", mControlBusy, 0, "n"},
    {"controlIdle", mReadsZero, 0, "n"},
    {"controlSnap", mControlSnap, 0, "n"},
    {"controlStop", mControlStop, 0, "n"},
    {"addGroup", mAddGroup},
    {"groupAddJoint", mGroupAddJoint, 0, "nn"},
    {"groupSetFq", mGroupSetFq, 2, "nn"},
    {"groupSetAxis", mGroupSetAxis, 2, "nv"},
    {"groupIdle", mReadsZero, 0, "n"},
    {"groupBusy", mReadsZero, 0, "n"},
    {"groupSnap", mGroupSnap, 0, "n"},
    {"groupStop", mGroupStop, 0, "n"},
    {"allIdle", mAllIdle},
    {"allBusy", mAllBusy},
    {"allSnap", mAllSnap},
    {"allStop", mAllStop},
    {"translate", mTranslate, 2, "nnn"},
    {"scale", mScale, 3, "nnn"},
    {"capture", mCapture},
    {"update", mUpdate, 0, "n"},
};

// The argument is read but its value has no effect on the new puppet. When memory runs out
// puppetCreate answers null, and that null is handed to engineObjectResult as it is.
void builtinNewPuppet(CallRecord* record) {
    callArg(0, record);
    engineObjectResult(record, puppetCreate());
}

// Gives puppetDestroy the untyped signature that the kind's destroy entry takes.
void puppetFree(void* object) { puppetDestroy(static_cast<Puppet*>(object)); }

const ExportBuiltin builtinRows[] = {{"new:puppet", builtinNewPuppet, 0, ".>U"}};

}  // namespace

const BuiltinTable puppetBuiltinTable = builtinRows;
const MethodTableRows puppetMethodTable = puppetMethods;
// Only destroy is supplied; the owner entries that sprites fill in keep their defaults here.
const EngineKindOps puppetKindOps = {.destroy = puppetFree};
