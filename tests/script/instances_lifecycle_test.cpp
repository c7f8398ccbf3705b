/*
 * Drives script instances through creation, lookup, deletion, recycling and purging, and compares
 * the results with expected text. Each test builds a class table from script text, makes instances
 * by class name and index, then checks the event log, the members, the slot counts or the rendered
 * handles. Deletion flags an object but leaves it readable; instancePurge later destroys flagged
 * objects, and their handles then read null. The class table, current zone, phase event and
 * probeLog are shared state, so a test sets the phase or zone before the calls that depend on it
 * and clears the log just before the step it measures.
 */
#include "core/limits.h"
#include "object_test_support.h"
#include "script/conversions.h"
#include "script/temporaries.h"

namespace {

using namespace objtest;

class Instances : public ObjectsTest {};

// Joins the log entries with " | ". An empty log gives an empty string, which is how the tests
// state that no event ran.
std::string logText() {
    std::string s;
    for (const std::string& line : probeLog) s += (s.empty() ? "" : " | ") + line;
    return s;
}

// The tag leaves out the zone, so heroes of two zones would look alike here; tests that mix zones
// use renderHandle instead.
std::string tagOf(ScriptObject* o) {
    return o ? std::string(atomName(o->scriptClass->name)) + "#" + std::to_string(o->index) : "null";
}

TEST_F(Instances, CreationStepsInOrderWithThePhase) {
    build(R"(
BEGIN probe owner
  INTEGER Speed = 4
  CLONE Pet = pet
  REFERENCE Home = home
END
BEGIN probe pet
END
BEGIN object home
  INTEGER Rooms = 3
END
)");
    // Must be set before the create call: the event name is read while the instance is made and
    // shows up in the log after "new pet#1" and "new owner#1".
    instanceState.phaseEvent = A("bootup");
    ScriptObject* owner = instanceCreate(A("owner"), true);
    ASSERT_NE(owner, nullptr);
    // Native members first; the clone is made and told before its owner.
    EXPECT_EQ(logText(),
              "native owner#1 | native pet#1 | new pet#1 bootup | bind pet#1 | new owner#1 bootup | bind owner#1");
    EXPECT_EQ(memberNames(owner), "Native Speed Pet Home");
    EXPECT_EQ(memberText(owner, "Native"), "7");
    EXPECT_EQ(memberText(owner, "Speed"), "4");
    EXPECT_EQ(memberText(owner, "Pet"), "MAIN:pet#1");
    EXPECT_EQ(memberText(owner, "Home"), "MAIN:home#0");  // the static instance, made on demand
    // The lookup makes nothing itself, so finding home#0 with its Rooms default proves that
    // filling in the owner's reference created it.
    EXPECT_EQ(memberText(instanceFindNoCreate(0, A("home")), "Rooms"), "3");

    // Without initialising: no clones, no references, no event.
    probeLog.clear();
    instanceState.phaseEvent = 0;
    ScriptObject* bare = instanceCreate(A("owner"), false);
    ASSERT_NE(bare, nullptr);
    // Index 2 follows owner#1, and no pet entry appears because the clone was skipped. The member
    // still exists and reads null, while plain defaults such as Speed are filled in either way.
    EXPECT_EQ(logText(), "native owner#2 | bind owner#2");
    EXPECT_EQ(memberText(bare, "Pet"), "null");
    EXPECT_EQ(memberText(bare, "Home"), "null");
    EXPECT_EQ(memberText(bare, "Speed"), "4");

    probeLog.clear();
    instanceCreate(A("pet"), true);
    // The two spaces before the bar are one left by the empty event name and one from the
    // separator. The index is 2 because pet#1 was the first owner's clone and the bare owner made
    // none.
    EXPECT_EQ(logText(), "native pet#2 | new pet#2  | bind pet#2");  // the empty atom during play
}

TEST_F(Instances, IndicesAndRefusals) {
    build(R"(
BEGIN object hero
END
BEGIN object crowd
  OBJECT Datatype = share
  INTEGER N = 1
END
BEGIN window pane
END
)");
    // Order matters here: numbered instances start at 1, so these two take 1 and 2, while index 0
    // is kept for the static instance made next.
    ScriptObject* first = instanceCreate(A("hero"), true);
    ScriptObject* second = instanceCreateInit(A("hero"));
    ScriptObject* statics = instanceAtOrCreate(0, A("hero"));
    // The calls inside the table run from top to bottom while it is being filled, before the loop
    // checks anything. So "at 5" has already stretched the slots when "empty slot" looks at 3, and
    // moving a row can change the results of later ones.
    struct Case {
        const char* what;
        ScriptObject* got;
        std::string expected;
    } cases[] = {
        {"first", first, "hero#1"},
        {"second", second, "hero#2"},
        {"static", statics, "hero#0"},
        {"static again", instanceAtOrCreate(0, A("hero")), "hero#0"},
        {"at 5", instanceAtOrCreate(5, A("hero")), "hero#5"},
        {"found", instanceFindNoCreate(2, A("hero")), "hero#2"},
        {"empty slot", instanceFindNoCreate(3, A("hero")), "null"},
        {"past the end", instanceFindNoCreate(50, A("hero")), "null"},
        {"negative", instanceAtOrCreate(-1, A("hero")), "null"},
        {"negative direct", instanceGetOrCreate(classFind(A("hero")), -4, true), "null"},
        {"past the limit", instanceAtOrCreate(int32_t(kMaxScriptElements), A("hero")), "null"},
        {"share static", instanceAtOrCreate(0, A("crowd")), "null"},
        {"share dynamic", instanceCreate(A("crowd"), true), "crowd#1"},
        {"no native class", instanceCreate(A("pane"), true), "null"},
        {"unknown class", instanceCreate(A("nobody"), true), "null"},
    };
    for (const Case& k : cases) EXPECT_EQ(tagOf(k.got), k.expected) << k.what;
    // The count is the length of the slot array, not the number of objects: hero#5 forces slots 0
    // to 5, with 3 and 4 empty.
    EXPECT_EQ(classFind(A("hero"))->instances.count, 6);
    // The next index follows the highest slot and does not fill the gaps at 3 and 4. A class
    // without instances answers 1, since 0 belongs to the static instance.
    EXPECT_EQ(classEntryNextIndex(classFind(A("hero"))), 6);
    EXPECT_EQ(classEntryNextIndex(classFind(A("pane"))), 1);
    // A share class's members live in the class's pools.
    ScriptObject* member = instanceFindNoCreate(1, A("crowd"));
    // Borrowed marks a member set whose storage belongs to someone else, here the class, so the
    // instance must not be treated as its owner.
    EXPECT_EQ(member->members.borrowed, 1);
    EXPECT_EQ(memberText(member, "N"), "1");
}

TEST_F(Instances, ClonesStopAtTheirOwnClass) {
    build(R"(
BEGIN object selfish
  CLONE Me = selfish
  INTEGER K = 1
END
BEGIN object a
  CLONE B = b
END
BEGIN object b
  CLONE A = a
END
BEGIN object many
  CLONES Kids = b nobody a
  CLONE Lost = nobody
  CLONE Found = selfish
END
)");
    ScriptObject* s = instanceCreate(A("selfish"), true);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(memberText(s, "Me"), "null");
    // Slots 0 and 1 only: the nested clone was refused before it took an index, not made and then
    // dropped.
    EXPECT_EQ(classFind(A("selfish"))->instances.count, 2);

    ScriptObject* a = instanceCreate(A("a"), true);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(memberText(a, "B"), "MAIN:b#1");
    // Making a#1 clones b#1, whose own clone of a is refused because an a is still under
    // construction further up the chain. Without that stop the two classes would clone each other
    // without end.
    EXPECT_EQ(memberText(instanceFindNoCreate(1, A("b")), "A"), "null");

    ScriptObject* m = instanceCreate(A("many"), true);
    // The stop applies to classes under construction in the current chain, not to classes that
    // have been cloned before. That is why the list can hold a b and then an a, and the unknown
    // name in the middle keeps its place as null.
    ASSERT_NE(m, nullptr);
    // b#2 clones a#2, whose clone of b stops; a#3 then clones b#3 in turn.
    EXPECT_EQ(memberText(m, "Kids"), "[MAIN:b#2 null MAIN:a#3]");
    EXPECT_EQ(memberText(instanceFindNoCreate(2, A("b")), "A"), "MAIN:a#2");
    EXPECT_EQ(memberText(instanceFindNoCreate(2, A("a")), "B"), "null");
    EXPECT_EQ(memberText(instanceFindNoCreate(3, A("a")), "B"), "MAIN:b#3");
    EXPECT_EQ(memberText(m, "Lost"), "null");
    EXPECT_EQ(memberText(m, "Found"), "MAIN:selfish#2");
}

TEST_F(Instances, DeletionRunsTheFreeWorkOnce) {
    build(R"(
BEGIN probe thing
  INTEGER Hp = 9
END
BEGIN probe owner
  CLONE Pet = pet
END
BEGIN probe pet
END
)");
    ScriptObject* statics = instanceAtOrCreate(0, A("thing"));
    ScriptObject* t = instanceCreate(A("thing"), true);
    // The nested delete of an object already being deleted reports true, so a caller can't tell it
    // from the first one by the result.
    static_cast<ProbeObject*>(t)->onFree = [](ProbeObject* self) { EXPECT_TRUE(instanceDelete(self)); };
    probeLog.clear();

    // This table stores just the objects; the deletions happen in the loop, so "again" depends on
    // "first" having run before it.
    struct Case {
        const char* what;
        ScriptObject* object;
        bool result;
        std::string log;
    } cases[] = {
        {"null", nullptr, false, ""},
        {"static", statics, false, ""},
        {"first", t, true, "free thing#1 "},  // the free branch deletes it again: no second run
        {"again", t, true, ""},
    };
    for (const Case& k : cases) {
        probeLog.clear();
        EXPECT_EQ(instanceDelete(k.object), k.result) << k.what;
        EXPECT_EQ(logText(), k.log) << k.what;
    }
    // Reading t here works because deletion frees no memory; after a purge the pointer would
    // dangle.
    EXPECT_TRUE(t->stateFlags & objectDeleted);
    EXPECT_EQ(memberNames(t), "");  // the free work empties the members
    EXPECT_FALSE(statics->stateFlags & objectDeleted);

    // Owner and clone deleting each other from their free branches.
    ScriptObject* owner = instanceCreate(A("owner"), true);
    // The pet is looked up before any deletion, since the owner's free work empties its members
    // and the reference would be gone.
    ScriptObject* pet = scriptObjectGet(memberGetReference(owner, A("Pet")));
    ASSERT_NE(pet, nullptr);
    static_cast<ProbeObject*>(owner)->onFree = [pet](ProbeObject*) { instanceDelete(pet); };
    static_cast<ProbeObject*>(pet)->onFree = [owner](ProbeObject*) { instanceDelete(owner); };
    probeLog.clear();
    EXPECT_TRUE(instanceDelete(owner));
    // The owner's entry comes first, then its hook deletes the pet, whose hook calls back to the
    // owner. That call finds the owner already flagged and ends the loop, so each is logged once.
    EXPECT_EQ(logText(), "free owner#1  | free pet#1 ");

    // A free branch that brings its object back leaves it whole.
    ScriptObject* phoenix = instanceCreate(A("thing"), true);
    // Asking for the object's own index while it is being deleted revives it in place, with its
    // class's members built again.
    static_cast<ProbeObject*>(phoenix)->onFree = [](ProbeObject* self) { instanceAtOrCreate(self->index, A("thing")); };
    // The result is true although the object survives, so success here does not mean the object is
    // gone.
    EXPECT_TRUE(instanceDelete(phoenix));
    EXPECT_FALSE(phoenix->stateFlags & objectDeleted);
    EXPECT_EQ(memberNames(phoenix), "Native Hp");
}

TEST_F(Instances, RecycledInstancesComeBackUnchanged) {
    build(R"(
BEGIN probe bullet
  OBJECT Datatype = recycle
  INTEGER Speed = 1
END
)");
    ScriptObject* b1 = instanceCreate(A("bullet"), true);
    ScriptObject* b2 = instanceCreate(A("bullet"), true);
    memberSetInteger(b1, A("Speed"), 42);
    probeLog.clear();
    EXPECT_TRUE(instanceDelete(b1));
    EXPECT_EQ(logText(), "");  // no event, members kept
    EXPECT_EQ(memberText(b1, "Speed"), "42");
    // A deleted recycled instance is hidden from lookup by index even though its memory and
    // members are still there.
    EXPECT_EQ(instanceFindNoCreate(1, A("bullet")), nullptr);

    ScriptObject* again = instanceCreate(A("bullet"), true);
    // Creation takes the waiting instance before making a new one, so the same pointer and index
    // return. Speed stays 42 rather than the default 1, so scripts must reset such members
    // themselves.
    EXPECT_EQ(again, b1);
    EXPECT_EQ(again->index, 1);
    EXPECT_EQ(memberText(again, "Speed"), "42");
    EXPECT_FALSE(again->stateFlags & objectDeleted);
    EXPECT_EQ(logText(), "");
    // With b1 back in use and b2 still live at index 2, nothing waits to be reused and a new
    // instance is made at 3.
    EXPECT_EQ(instanceCreate(A("bullet"), true)->index, 3);
    EXPECT_NE(b2, nullptr);
}

TEST_F(Instances, PurgeDestroysDeletedInstances) {
    build(R"(
BEGIN probe all
END
BEGIN probe some
END
BEGIN probe coll
END
BEGIN probe rec
  OBJECT Datatype = recycle
END
)");
    // Handles are kept instead of pointers because the purge frees these objects; a stale handle
    // can still be looked up and gives null.
    std::vector<uint32_t> handles;
    for (int i = 0; i < 3; i++) handles.push_back(instanceCreate(A("all"), true)->handle);
    for (int i = 0; i < 4; i++) instanceCreate(A("some"), true);
    ScriptObject* marked = instanceCreate(A("coll"), true);
    ScriptObject* r = instanceCreate(A("rec"), true);
    for (uint32_t h : handles) instanceDelete(scriptObjectGet(h));
    instanceDelete(instanceFindNoCreate(2, A("some")));
    instanceDelete(instanceFindNoCreate(3, A("some")));
    // The flags are set by hand instead of through instanceDelete, so the free work has not run
    // yet and is left for the purge.
    marked->stateFlags |= objectDeleted | objectMarked;  // as the collector leaves it
    instanceDelete(r);
    probeLog.clear();

    instancePurge();
    // Only recycled and collected instances hear "purge"; the others had
    // their free work when they were deleted.
    EXPECT_EQ(logText(), "free coll#1 purge | free rec#1 purge");
    for (uint32_t h : handles) EXPECT_EQ(scriptObjectGet(h), nullptr);

    // Here some#4 is still live, so its class keeps slots 0 to 4 and a count of 5. Classes with no
    // survivors shrink to 0 and number from 1 again.
    struct Case {
        const char* name;
        int32_t count;
        std::string freeStack;
        int32_t next;
    } cases[] = {
        {"all", 0, "", 1},
        {"some", 5, "2", 2},  // 3 was the highest destroyed and waits for a later purge
        {"coll", 0, "", 1},
        {"rec", 0, "", 1},
    };
    for (const Case& k : cases) {
        ClassEntry* e = classFind(A(k.name));
        EXPECT_EQ(e->instances.count, k.count) << k.name;
        std::string stack;
        for (int32_t i = 0; i < e->freeIndices.count; i++) stack += (i ? " " : "") + std::to_string(e->freeIndices.data[i]);
        EXPECT_EQ(stack, k.freeStack) << k.name;
        EXPECT_EQ(classEntryNextIndex(e), k.next) << k.name;
    }
}

TEST_F(Instances, PurgeEventsMayMakeAndDeleteInstances) {
    build("BEGIN probe spawner\nEND\n");
    ScriptObject* a = instanceCreate(A("spawner"), true);
    ScriptObject* b = instanceCreate(A("spawner"), true);
    // Saved before the purge, because b's memory is gone afterwards and reading b->handle would
    // touch freed storage.
    uint32_t bh = b->handle;
    // a's purge makes three more and deletes b, which the walk reaches later.
    static_cast<ProbeObject*>(a)->onFree = [b](ProbeObject*) {
        // These creations add slots 3, 4 and 5 while the purge is walking the same class, so the
        // walk has to cope with an instance array that grows under it.
        for (int i = 0; i < 3; i++) instanceCreate(A("spawner"), true);
        instanceDelete(b);
    };
    a->stateFlags |= objectDeleted | objectMarked;
    probeLog.clear();
    instancePurge();
    EXPECT_EQ(scriptObjectGet(bh), nullptr);
    EXPECT_EQ(handleList(instancesLive()), "MAIN:spawner#3 MAIN:spawner#4 MAIN:spawner#5");
    // The newcomers survive the purge that made them. Slots 1 and 2 are now empty, but spawner#5
    // holds the length at 6.
    EXPECT_EQ(classFind(A("spawner"))->instances.count, 6);
}

TEST_F(Instances, WalksSelectionsAndZones) {
    classes("MAIN", 0, "BEGIN object hero\nEND\nBEGIN probe foe\nEND\n");
    classes("EXTRA", 1, "BEGIN object hero\nEND\n");
    classFinalizeAll();
    zoneSetCurrent(A("MAIN"));
    instanceCreate(A("hero"), true);
    // A qualified name picks its zone regardless of the current one, so this makes an EXTRA hero
    // while MAIN is current.
    instanceCreate(A("EXTRA:hero"), true);
    ScriptObject* gone = instanceCreate(A("foe"), true);
    instanceCreate(A("foe"), true);
    instanceDelete(gone);
    zoneSetCurrent(A("EXTRA"));
    instanceAtOrCreate(0, A("hero"));
    instanceAtOrCreate(3, A("MAIN:hero"));

    std::string walk;
    // The walk goes by zone, then class, then index, not by creation order, and skips empty slots
    // such as MAIN:hero#2. It still visits the deleted foe#1, so callers who want live objects
    // must check the flag or use instancesLive. instanceNext takes no argument, so the position is
    // kept outside this loop.
    for (ScriptObject* o = instanceFirst(); o; o = instanceNext()) walk += (walk.empty() ? "" : " ") + renderHandle(o->handle);
    EXPECT_EQ(walk, "MAIN:hero#1 MAIN:hero#3 MAIN:foe#1 MAIN:foe#2 EXTRA:hero#0 EXTRA:hero#1");

    SharedArray<Atom> except;
    *arrayGrow(except, 1) = A("hero");
    // A plain class name selects or excludes heroes of both zones, while a qualified one selects a
    // single zone. The boolean argument decides whether deleted instances such as foe#1 are
    // included.
    struct Case {
        const char* what;
        SharedArray<uint32_t> got;
        std::string expected;
    } cases[] = {
        {"live", instancesLive(), "MAIN:hero#1 MAIN:hero#3 MAIN:foe#2 EXTRA:hero#0 EXTRA:hero#1"},
        {"class by name", instancesOfClass(A("hero")), "MAIN:hero#1 MAIN:hero#3 EXTRA:hero#0 EXTRA:hero#1"},
        {"class qualified", instancesOfClass(A("EXTRA:hero")), "EXTRA:hero#0 EXTRA:hero#1"},
        {"except", instancesExceptClasses(except), "MAIN:foe#2"},
        {"base", instancesOfBaseType(A("probe"), false), "MAIN:foe#2"},
        {"base deleted", instancesOfBaseType(A("probe"), true), "MAIN:foe#1 MAIN:foe#2"},
        {"zone", instancesOfZone(A("EXTRA"), false), "EXTRA:hero#0 EXTRA:hero#1"},
    };
    for (Case& k : cases) EXPECT_EQ(handleList(k.got), k.expected) << k.what;
    arrayRelease(except);

    // Plain names resolve in the current zone.
    EXPECT_EQ(renderHandle(instanceFindNoCreate(1, A("hero"))->handle), "EXTRA:hero#1");
    // There is no fallback to other zones: MAIN has a foe#1, but a plain name looked up from EXTRA
    // does not find it.
    EXPECT_EQ(instanceFindNoCreate(1, A("foe")), nullptr);
    zoneSetCurrent(A("MAIN"));
    EXPECT_EQ(renderHandle(instanceFindNoCreate(1, A("hero"))->handle), "MAIN:hero#1");
}

// A REFERENCE default naming a class no database defines starts null; once
// a class of that name enters the table (in the zone of the default or any
// other way of reaching it), later instances get its static instance, and
// once the table is emptied and built again without it they start null.
TEST_F(Instances, ReferenceDefaultsFollowTheClassTable) {
    build("BEGIN object node\n  REFERENCE Home = later\n  REFERENCE Away = EXTRA:far\n  INTEGER N = 2\nEND\n");
    auto homes = [](ScriptObject* o) { return memberText(o, "Home") + " " + memberText(o, "Away"); };
    EXPECT_EQ(homes(instanceCreate(A("node"), true)), "null null");
    // Repeated so that an instance made after a failed lookup is checked too, before the class
    // appears.
    EXPECT_EQ(homes(instanceCreate(A("node"), true)), "null null");
    classes("MAIN", 0, "BEGIN object later\n  INTEGER Rooms = 1\nEND\n");
    classFinalizeAll();
    EXPECT_EQ(homes(instanceCreate(A("node"), true)), "MAIN:later#0 null");
    classes("EXTRA", 1, "BEGIN object far\nEND\n");
    classFinalizeAll();
    ScriptObject* both = instanceCreate(A("node"), true);
    EXPECT_EQ(homes(both), "MAIN:later#0 EXTRA:far#0");
    EXPECT_EQ(memberText(both, "N"), "2");
    // Emptying the table also ends the static instances that the defaults pointed to, so a
    // remembered target must not carry over into the rebuilt table.
    classTableDestroy();
    build("BEGIN object node\n  REFERENCE Home = later\n  REFERENCE Away = EXTRA:far\nEND\n");
    EXPECT_EQ(homes(instanceCreate(A("node"), true)), "null null");
}

TEST_F(Instances, HandlesOutliveNothing) {
    build("BEGIN object hero\n  ARRAY Bag = 1\nEND\nBEGIN object keeper\n  REFERENCE Ref = hero\nEND\n");
    // The conversion of a class name to a reference makes the static instance.
    Value name = tempAtom(A("hero"));
    uint32_t h = valueToReference(name);
    EXPECT_EQ(renderHandle(h), "MAIN:hero#0");
    EXPECT_EQ(referenceClassName(h), A("hero"));

    // An ARRAY stored into a member gets elements of the member's lifetime.
    ScriptObject* hero = scriptObjectGet(h);
    Value bag = memberFind(hero, A("Bag"));
    SharedArray<Value>* temp = tempValueArray(1);
    temp->data[0] = tempInteger(5);
    // The source array and its element are temporaries, so the member needs elements in its own
    // storage; keeping the temporary cell would leave it pointing at memory that is reused after a
    // reset.
    valueAssign(bag, Value{typeArray, temp});
    Value element = valueValuesCell(bag)->data[0];
    EXPECT_TRUE(variableSetOwnsCell(&hero->members, element.payload));
    EXPECT_EQ(instanceCellOwner(element.payload), &hero->members);
    // The address of a local variable lies in no instance's storage, so the owner lookup answers
    // null instead of failing.
    EXPECT_EQ(instanceCellOwner(&h), nullptr);

    ScriptObject* keeper = instanceCreate(A("keeper"), true);
    EXPECT_EQ(memberText(keeper, "Ref"), "MAIN:hero#0");
    // Destroys the static hero at once, without a delete or purge first. The keeper's member still
    // holds the old handle, which renders as "stale", but reading it through memberGetReference
    // gives 0, so callers see a null reference.
    classEntryClearInstances(classFind(A("hero")));
    EXPECT_EQ(scriptObjectGet(h), nullptr);
    EXPECT_EQ(memberText(keeper, "Ref"), "stale");
    EXPECT_EQ(memberGetReference(keeper, A("Ref")), 0u);
    EXPECT_EQ(referenceClassName(h), 0);
}

}  // namespace
