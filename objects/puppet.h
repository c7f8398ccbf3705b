#pragma once
// Puppets: jointed skeletons. A root point (the pelvis, position slot 0) and
// joints, each hanging from the pelvis or an earlier joint at a length in a
// direction; slot i + 1 is joint i's position. Controls turn joints (or
// groups of joints) towards goal angles in 12-bit units, 4096 to a turn, and
// blend the driven vectors frame by frame; the solve then places every
// joint. Indices are 0-based here; scripts number from 1.
#include <cstdint>
#include <vector>

#include "core/matrix.h"
#include "core/vector.h"
#include "script/hooks.h"

struct EngineKindOps;

constexpr int32_t kPuppetTurn = 4096;

// Tables of sin and cos for every unit, 0 to 4096 inclusive.
struct PuppetTables {
    float sin[kPuppetTurn + 1];
    float cos[kPuppetTurn + 1];
};
const PuppetTables& puppetTables();

// Degrees to units (truncated; values past the 32-bit range saturate), and
// the same reduced to 0..4095.
int32_t puppetDegreesToUnits(float degrees);
int32_t puppetDegreesToUnitsReduced(float degrees);
double puppetUnitsToDegrees(int32_t units);
// (sin Y cos XZ, sin XZ, cos Y cos XZ) of two angles in 0..4095.
Vector4 puppetDirection(int32_t y, int32_t xz, float w);

constexpr uint32_t kJointLinked = 1u << 30;

struct PuppetJoint {
    float length = 0;
    int32_t parent = -1;  // -1: the pelvis
    uint32_t mask = 0;    // bits 0-15 the script's; kJointLinked
    int32_t width = 0;    // negative: not drawn
    int32_t linkOrControl = -1;
    int32_t oriY = 0, oriXZ = 0;
    uint32_t colour = 0;
    Vector4 direction{0, 0, 0, 0};
};

constexpr uint32_t kControlGroup = 1u << 31;

struct PuppetControl {
    int32_t target = 0;
    int32_t goalY = 0, goalXZ = 0;
    int32_t speedY = 6000, speedXZ = 6000;
    int32_t countdown = 0;
    int32_t state = 0;  // 0 at the goal, 1 reached it at the last step, 2 still on its way
    int32_t frequency = 9;
    float blend = 0.1f;
    uint32_t flags = 0;
    Vector4 stepDelta{0, 0, 0, 0};
};

struct PuppetGroup {
    std::vector<int32_t> members;
    int32_t control = -1;
    int32_t angle = 0;
    Vector4 axis{0, 0, 0, 0};
    Vector4 rotation{0, 0, 0, 0};
};

enum PuppetFlags : uint32_t {
    puppetDepthSort = 1,
    puppetHasGroupControls = 2,
    puppetIdle = 4,
    puppetDirty = 8,
};

struct Puppet {
    std::vector<PuppetJoint> joints;
    std::vector<PuppetControl> controls;
    std::vector<PuppetGroup> groups;
    std::vector<Vector4> positions;  // joints + 1 slots
    uint32_t flags = puppetDepthSort;
    int32_t movedCount = 0;
};

// An engine-object block of kind 20: pelvis at the origin, depth sort on;
// null when memory runs out.
Puppet* puppetCreate();
void puppetDestroy(Puppet* puppet);

bool puppetJointValid(const Puppet* p, int32_t j);
bool puppetControlValid(const Puppet* p, int32_t c);
bool puppetGroupValid(const Puppet* p, int32_t g);

int32_t puppetAddJoint(Puppet* p, int32_t parent, const Vector4& point);
// Adds one or two joints between the points; gives the joint indices at the
// first and the second point (-1 for the pelvis) and answers the last made.
int32_t puppetAddJointPair(Puppet* p, const Vector4& p1, const Vector4& p2, int32_t* atFirst, int32_t* atSecond);
int32_t puppetFindPosition(const Puppet* p, const Vector4& point);
void puppetCapture(Puppet* p);
void puppetTranslate(Puppet* p, float x, float y, float z);
void puppetScale(Puppet* p, float x, float y, float z);
// New joints get the defaults and zeroed position slots; fewer drops the
// last joints with their slots.
void puppetSetJointCount(Puppet* p, int32_t n);
void puppetUpdate(Puppet* p, bool step);
void puppetSolvePositions(Puppet* p);

int32_t puppetAddControl(Puppet* p, int32_t joint);
int32_t puppetAddControlGroup(Puppet* p, int32_t group);
int32_t puppetAddGroup(Puppet* p);
void puppetGroupAddJoint(Puppet* p, int32_t group, int32_t joint);
void puppetGroupSetAxis(Puppet* p, int32_t group, const Vector4& axis);
// Goals in degrees, reduced to a turn; each restarts the control at the next
// update and wakes the puppet.
void puppetSetControlGoalY(Puppet* p, int32_t control, float degrees);
void puppetSetControlGoalXZ(Puppet* p, int32_t control, float degrees);
void puppetSetControlSpeedY(Puppet* p, int32_t control, float degrees);
void puppetSetControlSpeedXZ(Puppet* p, int32_t control, float degrees);
void puppetControlSetFrequency(Puppet* p, int32_t control, int32_t f);
void puppetGroupSetFrequency(Puppet* p, int32_t group, int32_t f);
void puppetControlSnap(Puppet* p, int32_t control);
void puppetControlStop(Puppet* p, int32_t control);
void puppetGroupSnap(Puppet* p, int32_t group);
void puppetGroupStop(Puppet* p, int32_t group);
void puppetAllSnap(Puppet* p);
void puppetAllStop(Puppet* p);
// Moves one angle towards the control's goal on that axis; true while it
// still differs from the goal.
bool angleStepToward(const PuppetControl& c, bool axisY, int32_t* angle);
void puppetStepControls(Puppet* p);
void puppetRotateGroups(Puppet* p);

// One line to draw: from the parent's transformed point to the joint's.
struct PuppetDrawItem {
    float x0, y0, x1, y1;
    int32_t width;
    uint32_t colour;
};
// The lines of the puppet through the matrix, joints sharing a bit with the
// skip mask left out, in draw order (by depth when the puppet sorts).
void puppetBuildDrawItems(const Matrix4& m, const Puppet* p, uint32_t skipMask, std::vector<PuppetDrawItem>* out);

extern const EngineKindOps puppetKindOps;
