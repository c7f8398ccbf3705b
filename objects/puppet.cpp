/*
 * Poses a skeleton of joints hanging from a pelvis and turns it into lines to draw. Slot 0 of
 * positions is the pelvis and slot i + 1 belongs to joint i, so positions stays one longer than
 * joints. Controls step angles towards goals and blend the result into joint directions or group
 * rotations. puppetUpdate then copies the directions into the slots, rotates them by group and
 * solves them into points, in that order. puppetBuildDrawItems transforms those points and emits
 * one item per visible joint, sorted by depth on request. Angles are whole units, 4096 to a turn,
 * which lets a bit mask wrap them.
 */
#include "objects/puppet.h"

#include <algorithm>
#include <cmath>
#include <new>

#include "core/diagnostics.h"
#include "core/limits.h"
#include "core/maths.h"
#include "core/memory.h"
#include "objects/objects_messages.h"
#include "script/engine_kinds.h"

// ---- angles ----

static PuppetTables makeTables() {
    PuppetTables t;
    const long double pi = acosl(-1.0L);
    // One entry more than a turn has units, so that the index kPuppetTurn itself is valid.
    for (int32_t i = 0; i <= kPuppetTurn; i++) {
        long double a = (long double)i * 2.0L * pi / kPuppetTurn;
        t.sin[i] = float(sinl(a));
        t.cos[i] = float(cosl(a));
    }
    // A full turn is the start again, not the rounding residue of sin(2 pi).
    t.sin[kPuppetTurn] = t.sin[0];
    t.cos[kPuppetTurn] = t.cos[0];
    return t;
}

// Built on first use: a game without puppets never computes the sines.
const PuppetTables& puppetTables() {
    static const PuppetTables tables = makeTables();
    return tables;
}

// Truncates towards zero: 1 degree is 11.38 units and gives 11, -1 gives -11. NaN and values
// beyond int32_t are handled before the cast, whose result would otherwise be undefined; NaN comes
// first because it fails both range comparisons.
int32_t puppetDegreesToUnits(float degrees) {
    const float c = 1.0f / 360.0f;
    float units = degrees * 4096.0f * c;
    if (std::isnan(units)) return 0;
    if (units >= 2147483647.0f) return INT32_MAX;
    if (units <= -2147483648.0f) return INT32_MIN;
    return int32_t(units);
}

// The mask also brings negative angles into 0 to 4095: -1 degree is -11 units and becomes 4085.
int32_t puppetDegreesToUnitsReduced(float degrees) { return puppetDegreesToUnits(degrees) & (kPuppetTurn - 1); }

double puppetUnitsToDegrees(int32_t units) { return double(units) * 360.0 * (1.0 / 4096.0); }

// y turns around the vertical axis and xz raises the vector out of the horizontal plane. (0, 0)
// gives z = 1, y = 1024 gives x = 1, and xz = 1024 gives y = 1, apart from rounding. w passes
// through unchanged.
Vector4 puppetDirection(int32_t y, int32_t xz, float w) {
    const PuppetTables& t = puppetTables();
    y &= kPuppetTurn - 1, xz &= kPuppetTurn - 1;
    return Vector4{t.sin[y] * t.cos[xz], t.sin[xz], t.cos[y] * t.cos[xz], w};
}

// ---- the skeleton ----

Puppet* puppetCreate() {
    void* block = memAllocDefault(int32_t(sizeof(Puppet)));
    if (!block) return nullptr;
    memSetKind(block, kindPuppet);
    Puppet* p = new (block) Puppet();
    // The pelvis slot must exist before any joint, since parentSlot falls back to slot 0.
    p->positions.push_back(Vector4{0, 0, 0, 0});
    return p;
}

void puppetDestroy(Puppet* puppet) {
    if (!puppet) return;
    // The object was built by placement new in a memAllocDefault block, so it is destroyed by hand
    // and the block freed separately.
    puppet->~Puppet();
    memFree(puppet);
}

bool puppetJointValid(const Puppet* p, int32_t j) { return j >= 0 && size_t(j) < p->joints.size(); }
bool puppetControlValid(const Puppet* p, int32_t c) { return c >= 0 && size_t(c) < p->controls.size(); }
bool puppetGroupValid(const Puppet* p, int32_t g) { return g >= 0 && size_t(g) < p->groups.size(); }

// The position slot of a joint's parent; an index outside the joints counts
// as the pelvis.
static size_t parentSlot(const Puppet* p, int32_t parent) {
    return puppetJointValid(p, parent) ? size_t(parent) + 1 : 0;
}

// A length of 0 gives no direction (instead of 0 / 0).
static Vector4 unitTowards(const Vector4& d, long double length, float sign) {
    if (length == 0) return Vector4{0, 0, 0, 0};
    float k = float(sign / length);
    return Vector4{d.x * k, d.y * k, d.z * k, d.w * k};
}

static long double length4(const Vector4& d) {
    long double x = d.x, y = d.y, z = d.z, w = d.w;
    return sqrtl(x * x + y * y + z * z + w * w);
}

int32_t puppetAddJoint(Puppet* p, int32_t parent, const Vector4& point) {
    int32_t index = int32_t(p->joints.size());
    p->joints.emplace_back();
    p->positions.push_back(point);
    PuppetJoint& j = p->joints.back();
    j.parent = parent;
    // Taken after the push_back, which may move the positions. d runs from the point to the
    // parent, hence the sign -1 below: with the parent at the origin and the point at (0, 3, 4,
    // 0), the length is 5 and the direction (0, 0.6, 0.8, 0).
    const Vector4& a = p->positions[parentSlot(p, parent)];
    Vector4 d{a.x - point.x, a.y - point.y, a.z - point.z, a.w - point.w};
    long double length = length4(d);
    j.length = float(length);
    j.direction = unitTowards(d, length, -1.0f);
    return index;
}

// Returns a slot, not a joint: 0 is the pelvis and the joint is the slot minus 1. The comparison
// is exact, and of several equal positions the first wins.
int32_t puppetFindPosition(const Puppet* p, const Vector4& point) {
    for (size_t s = 0; s < p->positions.size(); s++) {
        const Vector4& q = p->positions[s];
        if (q.x == point.x && q.y == point.y && q.z == point.z && q.w == point.w) return int32_t(s);
    }
    return -1;
}

// Adds a bone between two points, joining it to the skeleton where either point already has a
// position; p1 is tried first. If p1 is known, p2 becomes its child even when p2 is known too. If
// only p2 is known, p1 becomes the child. An output of -1 means the pelvis. The result is the
// joint added last.
int32_t puppetAddJointPair(Puppet* p, const Vector4& p1, const Vector4& p2, int32_t* atFirst, int32_t* atSecond) {
    int32_t s = puppetFindPosition(p, p1);
    if (s >= 0) {
        *atFirst = s - 1;
        *atSecond = puppetAddJoint(p, s - 1, p2);
        return *atSecond;
    }
    s = puppetFindPosition(p, p2);
    if (s >= 0) {
        *atSecond = s - 1;
        *atFirst = puppetAddJoint(p, s - 1, p1);
        return *atFirst;
    }
    *atFirst = puppetAddJoint(p, -1, p1);
    // Neither point was known, so p1 hangs from the pelvis by a connecting bone. Its mask bit lets
    // puppetBuildDrawItems leave that bone out when skipMask contains 1.
    p->joints[size_t(*atFirst)].mask = 1;
    *atSecond = puppetAddJoint(p, *atFirst, p2);
    return *atSecond;
}

// The reverse of puppetSolvePositions: derives each length and direction from the present
// positions. Needed after edits such as puppetScale, whose effect on the joints the next rebuild
// would otherwise replace with the old lengths and directions.
void puppetCapture(Puppet* p) {
    for (size_t i = 0; i < p->joints.size(); i++) {
        PuppetJoint& j = p->joints[i];
        const Vector4& a = p->positions[parentSlot(p, j.parent)];
        const Vector4& b = p->positions[i + 1];
        Vector4 d{b.x - a.x, b.y - a.y, b.z - a.z, b.w - a.w};
        long double length = length4(d);
        j.length = float(length);
        j.direction = unitTowards(d, length, 1.0f);
    }
    p->flags |= puppetDirty;
}

// The pelvis moves too, and since puppetUpdate never writes slot 0, the shift survives a rebuild.
void puppetTranslate(Puppet* p, float x, float y, float z) {
    for (Vector4& v : p->positions) v.x += x, v.y += y, v.z += z;
}

void puppetScale(Puppet* p, float x, float y, float z) {
    for (Vector4& v : p->positions) v.x *= x, v.y *= y, v.z *= z;
}

void puppetSetJointCount(Puppet* p, int32_t n) {
    if (n < 0) n = 0;
    constexpr int64_t bytes = int64_t(sizeof(PuppetJoint) + sizeof(Vector4));  // a joint and its position
    // Over the limit, the skeleton keeps its present size.
    if (!recordCountWithinLimit(n, bytes)) {
        diagWarningHere(ObjectsMsg::tooManyJoints, n, recordCountLimit(bytes), p->joints.size());
        return;
    }
    // Shrinking leaves controls and group members that may name removed joints; their users check
    // the index each time.
    p->joints.resize(size_t(n));
    p->positions.resize(size_t(n) + 1, Vector4{0, 0, 0, 0});
}

// Expects a direction in each joint's slot and replaces it with a point. Joints go in index order,
// so a parent or link target needs a lower index, or its slot still holds a direction. With the
// pelvis at the origin, joint 0 of length 2 along y lands at (0, 2, 0), and its child of length 3
// along x at (3, 2, 0).
void puppetSolvePositions(Puppet* p) {
    for (size_t i = 0; i < p->joints.size(); i++) {
        const PuppetJoint& j = p->joints[i];
        Vector4& slot = p->positions[i + 1];
        if (j.mask & kJointLinked) {
            // A linked joint copies the other joint's point; its own length and direction play no
            // part.
            slot = p->positions[parentSlot(p, j.linkOrControl)];
        } else {
            const Vector4& a = p->positions[parentSlot(p, j.parent)];
            slot = Vector4{a.x + slot.x * j.length, a.y + slot.y * j.length, a.z + slot.z * j.length,
                           a.w + slot.w * j.length};
        }
    }
}

void puppetUpdate(Puppet* p, bool step) {
    if (step && !(p->flags & puppetIdle)) puppetStepControls(p);
    // movedCount keeps its value from the last step that ran, so a moving puppet is rebuilt even
    // in an update that does not step.
    if ((p->flags & puppetDirty) || p->movedCount != 0) {
        // Group rotation works on these copies, so it starts from the joints' own directions each
        // time and does not accumulate.
        for (size_t i = 0; i < p->joints.size(); i++) p->positions[i + 1] = p->joints[i].direction;
        if (p->flags & puppetHasGroupControls) puppetRotateGroups(p);
        puppetSolvePositions(p);
    }
    p->flags &= ~uint32_t(puppetDirty);
    if (p->movedCount == 0) {
        p->flags |= puppetIdle;
    } else {
        p->flags &= ~uint32_t(puppetIdle);
    }
}

// ---- controls and groups ----

int32_t puppetAddControl(Puppet* p, int32_t joint) {
    if (!puppetJointValid(p, joint)) return 0;
    int32_t index = int32_t(p->controls.size());
    p->controls.emplace_back();
    p->controls.back().target = joint;
    PuppetJoint& j = p->joints[size_t(joint)];
    // linkOrControl holds a joint index while the link bit is set and a control index otherwise,
    // so the two change together.
    j.mask &= ~kJointLinked;
    j.linkOrControl = index;
    return index;
}

int32_t puppetAddControlGroup(Puppet* p, int32_t group) {
    if (!puppetGroupValid(p, group)) return 0;
    int32_t index = int32_t(p->controls.size());
    p->controls.emplace_back();
    PuppetControl& c = p->controls.back();
    c.target = group;
    c.flags = kControlGroup;
    PuppetGroup& g = p->groups[size_t(group)];
    g.control = index;
    // The group starts at angle 0 with the identity rotation and the x axis, so another axis must
    // be set after this call.
    g.angle = 0;
    g.axis = Vector4{1, 0, 0, 0};
    g.rotation = Vector4{0, 0, 0, 1};
    p->flags |= puppetHasGroupControls;
    return index;
}

int32_t puppetAddGroup(Puppet* p) {
    p->groups.emplace_back();
    return int32_t(p->groups.size()) - 1;
}

// Any joint index is taken, also one the skeleton does not have yet: every
// user of the members skips those outside the joints at the time of use.
void puppetGroupAddJoint(Puppet* p, int32_t group, int32_t joint) {
    if (puppetGroupValid(p, group)) p->groups[size_t(group)].members.push_back(joint);
}

// groupRotation uses the axis as given, so it needs unit length to yield a unit quaternion. The
// stored rotation changes only at the next step or snap.
void puppetGroupSetAxis(Puppet* p, int32_t group, const Vector4& axis) {
    if (puppetGroupValid(p, group)) p->groups[size_t(group)].axis = axis;
}

static PuppetControl* controlAt(Puppet* p, int32_t c) {
    return puppetControlValid(p, c) ? &p->controls[size_t(c)] : nullptr;
}

static void goalSet(Puppet* p, PuppetControl* c, int32_t* goal, float degrees) {
    *goal = puppetDegreesToUnitsReduced(degrees);
    // Drops the rest of a running blend, so the next step heads for the new goal from wherever the
    // direction is. The idle flag has to go as well, or puppetUpdate would skip the controls.
    c->countdown = 0;
    p->flags &= ~uint32_t(puppetIdle);
}

void puppetSetControlGoalY(Puppet* p, int32_t control, float degrees) {
    if (PuppetControl* c = controlAt(p, control)) goalSet(p, c, &c->goalY, degrees);
}

void puppetSetControlGoalXZ(Puppet* p, int32_t control, float degrees) {
    if (PuppetControl* c = controlAt(p, control)) goalSet(p, c, &c->goalXZ, degrees);
}

// A speed is a size: a negative one would never converge, so its magnitude
// is used.
static int32_t speedUnits(float degrees) {
    int32_t u = puppetDegreesToUnits(degrees);
    // Negating INT32_MIN would overflow, so it becomes INT32_MAX.
    return u == INT32_MIN ? INT32_MAX : u < 0 ? -u : u;
}

void puppetSetControlSpeedY(Puppet* p, int32_t control, float degrees) {
    if (PuppetControl* c = controlAt(p, control)) c->speedY = speedUnits(degrees);
}

void puppetSetControlSpeedXZ(Puppet* p, int32_t control, float degrees) {
    if (PuppetControl* c = controlAt(p, control)) c->speedXZ = speedUnits(degrees);
}

// Negative frequencies would count down for ever: they count as 0.
static void frequencySet(PuppetControl* c, int32_t f) {
    if (f < 0) f = 0;
    c->frequency = f;
    // One blend takes f + 1 additions: the first when it is computed, the others while countdown
    // runs. Frequency 3 gives four additions of a quarter each.
    c->blend = 1.0f / float(f + 1);
}

void puppetControlSetFrequency(Puppet* p, int32_t control, int32_t f) {
    if (PuppetControl* c = controlAt(p, control)) frequencySet(c, f);
}

// The control of a member joint: none when the joint is linked or has none.
static PuppetControl* memberControl(Puppet* p, int32_t joint) {
    if (!puppetJointValid(p, joint)) return nullptr;
    const PuppetJoint& j = p->joints[size_t(joint)];
    if (j.mask & kJointLinked) return nullptr;
    return controlAt(p, j.linkOrControl);
}

// Reaches the controls of the member joints, not the group's own control.
void puppetGroupSetFrequency(Puppet* p, int32_t group, int32_t f) {
    if (!puppetGroupValid(p, group)) return;
    for (int32_t m : p->groups[size_t(group)].members) {
        if (PuppetControl* c = memberControl(p, m)) frequencySet(c, f);
    }
}

static Vector4 groupRotation(const PuppetGroup& g, int32_t angle) {
    const PuppetTables& t = puppetTables();
    // A quaternion takes half the angle: a quarter turn of 1024 units looks up 512, so the y axis
    // gives about (0, 0.707, 0, 0.707).
    int32_t h = (angle & (kPuppetTurn - 1)) >> 1;
    return Vector4{g.axis.x * t.sin[h], g.axis.y * t.sin[h], g.axis.z * t.sin[h], t.cos[h]};
}

static void controlReset(PuppetControl* c) {
    c->countdown = 0;
    c->stepDelta = Vector4{0, 0, 0, 0};
    c->state = 0;
}

// Jumps straight to the goal, ignoring speed and blend. A group has a single angle and uses goalY
// alone. The reset at the end keeps a running blend from adding to the new pose.
void puppetControlSnap(Puppet* p, int32_t control) {
    PuppetControl* c = controlAt(p, control);
    if (!c) return;
    if (c->flags & kControlGroup) {
        if (puppetGroupValid(p, c->target)) {
            PuppetGroup& g = p->groups[size_t(c->target)];
            g.angle = c->goalY;
            g.rotation = groupRotation(g, c->goalY);
        }
    } else if (puppetJointValid(p, c->target)) {
        PuppetJoint& j = p->joints[size_t(c->target)];
        j.oriY = c->goalY, j.oriXZ = c->goalXZ;
        j.direction = puppetDirection(j.oriY, j.oriXZ, j.direction.w);
    }
    controlReset(c);
}

// The opposite of a snap: the goal moves to the angle already reached. The direction stays where
// the blend had brought it.
void puppetControlStop(Puppet* p, int32_t control) {
    PuppetControl* c = controlAt(p, control);
    if (!c) return;
    if (c->flags & kControlGroup) {
        if (puppetGroupValid(p, c->target)) c->goalY = p->groups[size_t(c->target)].angle;
    } else if (puppetJointValid(p, c->target)) {
        const PuppetJoint& j = p->joints[size_t(c->target)];
        c->goalY = j.oriY, c->goalXZ = j.oriXZ;
    }
    controlReset(c);
}

void puppetGroupSnap(Puppet* p, int32_t group) {
    if (!puppetGroupValid(p, group)) return;
    for (int32_t m : p->groups[size_t(group)].members) {
        if (puppetJointValid(p, m) && !(p->joints[size_t(m)].mask & kJointLinked))
            puppetControlSnap(p, p->joints[size_t(m)].linkOrControl);
    }
}

void puppetGroupStop(Puppet* p, int32_t group) {
    if (!puppetGroupValid(p, group)) return;
    for (int32_t m : p->groups[size_t(group)].members) {
        if (memberControl(p, m)) puppetControlStop(p, p->joints[size_t(m)].linkOrControl);
    }
}

void puppetAllSnap(Puppet* p) {
    for (const PuppetJoint& j : p->joints) {
        if (!(j.mask & kJointLinked)) puppetControlSnap(p, j.linkOrControl);
    }
    // If movedCount is still nonzero, the next puppetUpdate skips the stepping, rebuilds the
    // positions once and clears this flag again.
    if (!p->joints.empty()) p->flags |= puppetIdle;
}

void puppetAllStop(Puppet* p) {
    for (size_t i = 0; i < p->joints.size(); i++) {
        if (memberControl(p, int32_t(i))) puppetControlStop(p, p->joints[i].linkOrControl);
    }
    if (!p->joints.empty()) p->flags |= puppetIdle;
}

// Moves the angle by at most the speed, the short way round, and returns true while the goal is
// not reached. From 100 to goal 4000 at speed 50, d is 3900, so the move is -196, limited to -50;
// later steps give 0, then 4046, then 4000. The goal must lie in 0 to 4095, as the angle is masked
// before the comparison.
bool angleStepToward(const PuppetControl& c, bool axisY, int32_t* angle) {
    int32_t goal = axisY ? c.goalY : c.goalXZ;
    int32_t speed = axisY ? c.speedY : c.speedXZ;
    int32_t d = goal - *angle;
    int32_t move;
    if (d > 2048) {
        move = -(kPuppetTurn - d);
    } else if (d < -2048) {
        move = d + kPuppetTurn;
    } else {
        move = d;
    }
    if (move > speed) move = speed;
    if (move < -speed) move = -speed;
    *angle = (*angle + move) & (kPuppetTurn - 1);
    return *angle != goal;
}

static void vectorAdd(Vector4* v, const Vector4& d) { v->x += d.x, v->y += d.y, v->z += d.z, v->w += d.w; }

// Advances each control by one tick. state is 0 at rest, 1 during a blend that ends at the goal
// and 2 when more angle steps must follow. movedCount holds the highest state found, not a number
// of controls, and 0 lets puppetUpdate go idle.
void puppetStepControls(Puppet* p) {
    p->movedCount = 0;
    for (PuppetControl& c : p->controls) {
        bool group = (c.flags & kControlGroup) != 0;
        if (group ? !puppetGroupValid(p, c.target) : !puppetJointValid(p, c.target)) continue;
        PuppetGroup* g = group ? &p->groups[size_t(c.target)] : nullptr;
        PuppetJoint* j = group ? nullptr : &p->joints[size_t(c.target)];
        Vector4* v = group ? &g->rotation : &j->direction;
        // In mid-blend the same delta is added again; angles and goal are not looked at until the
        // countdown ends.
        if (c.countdown != 0) {
            c.countdown--;
            vectorAdd(v, c.stepDelta);
            p->movedCount = std::max(p->movedCount, c.state);
            continue;
        }
        c.state = 0;
        bool moved = false;
        Vector4 t;
        if (group) {
            if (g->angle == c.goalY) continue;
            moved = angleStepToward(c, true, &g->angle);
            t = groupRotation(*g, g->angle);
            const Vector4& r = g->rotation;
            // A quaternion and its negative are the same rotation. Taking the one nearer to the
            // present value keeps the linear blend on the short path.
            if (t.x * r.x + t.y * r.y + t.z * r.z + t.w * r.w < 0) t = Vector4{-t.x, -t.y, -t.z, -t.w};
        } else {
            if (j->oriY == c.goalY && j->oriXZ == c.goalXZ) continue;
            if (j->oriY != c.goalY) moved |= angleStepToward(c, true, &j->oriY);
            if (j->oriXZ != c.goalXZ) moved |= angleStepToward(c, false, &j->oriXZ);
            t = puppetDirection(j->oriY, j->oriXZ, c.stepDelta.w);
        }
        // Measured from the present value rather than the previous target, so an interrupted blend
        // continues without a jump. The blend is linear, so between its ends the vector can be
        // shorter than a unit.
        c.stepDelta = Vector4{(t.x - v->x) * c.blend, (t.y - v->y) * c.blend, (t.z - v->z) * c.blend,
                              (t.w - v->w) * c.blend};
        vectorAdd(v, c.stepDelta);
        c.countdown = c.frequency;
        c.state = 1 + (moved ? 1 : 0);
        p->movedCount = std::max(p->movedCount, c.state);
    }
}

// Must run while the slots hold directions, before puppetSolvePositions. A joint in several groups
// is turned by each in group order, and one listed twice in a group is turned twice.
void puppetRotateGroups(Puppet* p) {
    for (const PuppetGroup& g : p->groups) {
        if (g.control < 0 || g.angle == 0) continue;
        for (int32_t m : g.members) {
            if (!puppetJointValid(p, m)) continue;
            Vector4& slot = p->positions[size_t(m) + 1];
            slot = quatRotateVector(slot, g.rotation);
        }
    }
}

// ---- drawing ----

// The scratch is shared by every puppet and only grows, so drawing
// allocates nothing once it is large enough. Depth sorting sorts indices
// with the joint order breaking ties (NaN keys last), which needs no buffer.
void puppetBuildDrawItems(const Matrix4& m, const Puppet* p, uint32_t skipMask, std::vector<PuppetDrawItem>* out) {
    // Calls share these buffers, so two must not run at the same time.
    static std::vector<Vector4> points;
    static std::vector<PuppetDrawItem> built;
    static std::vector<float> keys;
    static std::vector<int32_t> order;
    bool sort = (p->flags & puppetDepthSort) != 0;
    // Without sorting, items go straight into out; with it, they wait in built until the order is
    // known.
    std::vector<PuppetDrawItem>& items = sort ? built : *out;
    out->clear();
    items.clear();
    keys.clear();
    size_t n = p->positions.size();
    if (points.size() < n) points.resize(n);
    bool affine = matrixIsAffine(&m);
    for (size_t s = 0; s < n; s++) {
        const Vector4& v = p->positions[s];
        // w is forced to 1 so that the matrix treats each position as a point, whatever its fourth
        // component holds.
        float src[4] = {v.x, v.y, v.z, 1.0f};
        float dst[4];
        if (affine) {
            matrixXform4b4(&m, src, dst, 1);
        } else {
            matrixXform4wb4(&m, src, dst, 1);
        }
        points[s] = Vector4{dst[0], dst[1], dst[2], dst[3]};
    }
    for (size_t i = 0; i < p->joints.size(); i++) {
        const PuppetJoint& j = p->joints[i];
        // Any bit in common hides the joint's bone; its point still serves its children.
        if (j.mask & skipMask) continue;
        const Vector4& a = points[parentSlot(p, j.parent)];
        const Vector4& b = points[i + 1];
        items.push_back(PuppetDrawItem{a.x, a.y, b.x, b.y, j.width, j.colour});
        // The sort key is the transformed z at the middle of the bone, and smaller keys come
        // first.
        keys.push_back((a.z + b.z) * 0.5f);
    }
    if (!sort) return;
    order.resize(items.size());
    for (size_t k = 0; k < order.size(); k++) order[k] = int32_t(k);
    // std::sort needs a consistent order, which plain comparison with NaN would break. Keys 0.5,
    // NaN, 0.2, 0.5 give the order 2, 0, 3, 1.
    std::sort(order.begin(), order.end(), [](int32_t x, int32_t y) {
        float kx = keys[size_t(x)], ky = keys[size_t(y)];
        bool nanX = std::isnan(kx), nanY = std::isnan(ky);
        if (nanX != nanY) return nanY;
        if (!nanX && kx != ky) return kx < ky;
        return x < y;
    });
    for (int32_t k : order) out->push_back(items[size_t(k)]);
}
