// Snapshots and exports written and read back; truncated and corrupt saves
// refused with the game left as it was.
#include <string>
#include <vector>

#include "saved_state_support.h"
#include "core/limits.h"
#include "script/global_sets.h"
#include "script/instances.h"
#include "script/variable_set.h"

namespace {

using namespace savetest;

// The classes cover the ways an instance is saved: node with its members, ghost not at all, rock
// as a reference without members, and relic with members plus a load event. Loot has default
// elements, so a read has to replace existing contents and not merely fill an empty list.
const char* kClasses = R"(
BEGIN probe GAME
  INTEGER Score = 1
  REFERENCE Hero =
  REFERENCES Party =
  ARRAY Bag =
  FLOATS Weights =
  VECTOR Pos =
  ATOMS Tags =
  INSTANCE Tex =
END
BEGIN probe node
  INTEGER Hp = 10
  REFERENCE Next =
  REFERENCES Kids =
  ARRAY Bag =
  REFERENCE Owner =
  ARRAY Loot = 1 2
END
BEGIN probe ghost
  OBJECT Datatype = nul
END
BEGIN probe rock
  OBJECT Datatype = const
  INTEGER Weight = 5
END
BEGIN probe relic
  OBJECT Datatype = import
  INTEGER Age = 0
END
)";

// Fixture for round trips. A test builds instances, writes them through a StreamFile, removes or
// alters them, reads the file back and compares text dumps, so handles that changed between the
// two states do not matter.
class Saved : public ObjectsTest {
protected:
    StreamFile file;
    void SetUp() override {
        ObjectsTest::SetUp();
        build(kClasses);
    }
    void TearDown() override {
        // Some tests set the phase event to "import". It is global, so it goes back to the empty
        // atom before the next test creates instances.
        instanceState.phaseEvent = 0;
        ObjectsTest::TearDown();
    }
    ScriptObject* node(int32_t hp) {
        ScriptObject* o = instanceCreate(A("node"), true);
        *valueIntegerCell(memberFind(o, A("Hp"))) = hp;
        return o;
    }
    // The handle list is released whether or not the write succeeds. After a failed write the
    // stream is only closed; streamFlushClose is kept for a complete one.
    bool exportTo(const std::string& name, std::initializer_list<ScriptObject*> objects,
                  StreamFile::Options options = StreamFile::saveOptions) {
        ChunkStream* w = file.writer(name, options);
        SharedArray<uint32_t> list = handlesOf(objects);
        bool ok = exportWrite(w, list);
        arrayRelease(list);
        if (!ok) {
            streamClose(w);
            return false;
        }
        return streamFlushClose(w);
    }
    // The objects read, or "refused".
    std::string importFrom(const std::string& name, bool append) {
        ChunkStream* r = file.reader(name);
        SharedArray<uint32_t> read;
        // The kind byte comes first in the stream, so readKind has to run before exportRead, and a
        // wrong kind stops the read there.
        bool ok = readKind(r, savedKindExport) && exportRead(r, append, &read);
        streamClose(r);
        return ok ? handleList(read) : "refused";
    }
    void purgeAll(const char* className) {
        // Takes the handles first and deletes afterwards, so the deletions do not disturb a walk
        // in progress. The purge is needed too: a deleted instance keeps its slot until then, and
        // reads without append need the stored slots free.
        SharedArray<uint32_t> all = instancesOfClass(A(className));
        for (int32_t i = 0; i < all.count; i++) instanceDelete(scriptObjectGet(all.data[i]));
        arrayRelease(all);
        instancePurge();
    }
};

TEST_F(Saved, SnapshotComesBackAsItWas) {
    *valueIntegerCell(variableSetAdd(&scriptGlobals, A("MAIN:Lives"), typeInteger)) = 3;
    Value boss = variableSetAdd(&scriptGlobals, A("MAIN:Boss"), typeReference);
    ScriptObject* game = instanceAtOrCreate(0, A("GAME"));
    ScriptObject* a = node(11);
    ScriptObject* b = node(12);
    ScriptObject* ghost = instanceCreate(A("ghost"), true);
    ScriptObject* rock = instanceCreate(A("rock"), true);
    *valueIntegerCell(memberFind(rock, A("Weight"))) = 50;  // const: not saved, back to 5
    // a and b refer to each other, so the writer meets a again while its members are being saved
    // and must store a plain reference the second time.
    setReference(a, "Next", b);
    setReference(b, "Next", a);
    setReference(game, "Hero", a);
    for (ScriptObject* o : {b, ghost, rock}) addReference(game, "Party", o);
    *valueHandleCell(boss) = b->handle;
    SharedArray<Value>* bag = valueValuesCell(memberFind(game, A("Bag")));
    valueArrayResizeFresh(bag, 3);
    // Bag mixes an INTEGER, a REFERENCE and an ARRAY holding a VECTOR, so each element has to
    // carry its own type in the file.
    bag->data[0] = variableSetAllocValue(&game->members, typeInteger, 0);
    *valueIntegerCell(bag->data[0]) = 4;
    bag->data[1] = variableSetAllocValue(&game->members, typeReference, 0);
    *valueHandleCell(bag->data[1]) = b->handle;
    bag->data[2] = variableSetAllocValue(&game->members, typeArray, 0);
    valueArrayResizeFresh(valueValuesCell(bag->data[2]), 1);
    valueValuesCell(bag->data[2])->data[0] = variableSetAllocValue(&game->members, typeVector, 0);
    valueSetVector(valueValuesCell(bag->data[2])->data[0], 1, 2, 3, 4);
    for (float f : {0.5f, -2.0f}) *arrayGrow(*valueTypedCell<float>(memberFind(game, A("Weights"))), 1) = f;
    valueSetVector(memberFind(game, A("Pos")), 5, 6, 7, 8);
    *arrayGrow(*valueTypedCell<Atom>(memberFind(game, A("Tags"))), 1) = A("fast");
    objectSetPositional(b, true);

    ChunkStream* w = file.writer();
    ASSERT_TRUE(snapshotWrite(w, game->handle));
    ASSERT_TRUE(streamFlushClose(w));

    // Both dumps are taken before the teardown, while the ghost and the altered rock still exist.
    std::string games = dumpAll(), globals = dumpGlobals();
    EXPECT_EQ(globals, "MAIN:Lives=3 MAIN:Boss=MAIN:node#2 ");
    instancesClearAll();  // as a reboot's teardown leaves it
    *valueIntegerCell(variableSetValueAt(&scriptGlobals, 0)) = 9;
    *valueHandleCell(boss) = 0;

    // Creation events during the read carry this atom, which is how the log can show "new rock#1
    // import".
    instanceState.phaseEvent = A("import");
    probeLog.clear();
    ChunkStream* r = file.reader();
    SharedArray<uint32_t> read;
    // The three reads follow the order of the stream: kind, globals, instances.
    ASSERT_TRUE(readKind(r, savedKindSnapshot));
    ASSERT_TRUE(snapshotReadGlobals(r));
    ASSERT_TRUE(snapshotReadInstances(r, &read));
    streamClose(r);
    // The list names only the main instance. The nodes and the rock come back because GAME's
    // members lead to them.
    EXPECT_EQ(handleList(read), "MAIN:GAME#0");
    // Lives was set to 9 and Boss to null after the save, so equal text means both were restored.
    // The dump waits until the instances are read, because Boss names one of them.
    EXPECT_EQ(dumpGlobals(), globals);
    // The ghost is gone (a nul class is never saved), the const rock is back
    // with its defaults.
    std::string want =
        "MAIN:GAME#0 Native=7 Score=1 Hero=MAIN:node#1 Party=[MAIN:node#2 null MAIN:rock#1] "
        "Bag=[4 MAIN:node#2 [(1 2 3 4)]] Weights=[0.5f -2f] Pos=(5 6 7 8) Tags=['fast'] Tex=null\n"
        "MAIN:node#1 Native=7 Hp=11 Next=MAIN:node#2 Kids=[] Bag=[] Owner=null Loot=[1 2]\n"
        "MAIN:node#2 positional Native=7 Hp=12 Next=MAIN:node#1 Kids=[] Bag=[] Owner=null Loot=[1 2]\n"
        "MAIN:rock#1 Native=7 Weight=5\n";
    // Confirms that the saved state differed from the expected result: it still had the ghost, and
    // the rock weighed 50.
    EXPECT_NE(games, want);
    EXPECT_EQ(dumpAll(), want);
    // Only the const rock was made with initialising creation.
    std::vector<std::string> news;
    for (const std::string& line : probeLog)
        if (line.rfind("new", 0) == 0) news.push_back(line);
    // GAME and the nodes take their members from the file and log no "new" event.
    EXPECT_EQ(news, std::vector<std::string>{"new rock#1 import"});
}

// Saves and reads a chain of 50000 nodes of which only the first is listed, so the rest are
// reached by following Next. Following it by native recursion would nest once per node.
TEST_F(Saved, LongChainsLiveOnTheHeap) {
    constexpr int kLength = 50000;
    ScriptObject* first = node(0);
    ScriptObject* last = first;
    for (int i = 1; i < kLength; i++) {
        ScriptObject* n = node(i);
        setReference(last, "Next", n);
        last = n;
    }
    ASSERT_TRUE(exportTo("chain.tms", {first}));
    purgeAll("node");
    // With all nodes purged, appending starts again at index 1.
    EXPECT_EQ(importFrom("chain.tms", true), "MAIN:node#1");
    int count = 0;
    for (ScriptObject* o = instanceFindNoCreate(1, A("node")); o; o = scriptObjectGet(memberGetReference(o, A("Next")))) {
        EXPECT_EQ(memberGetInteger(o, A("Hp")), count);
        // Ends the loop if the links read back form a cycle: it stops at 50001, and the count
        // check then fails.
        if (++count > kLength) break;
    }
    EXPECT_EQ(count, kLength);
}

// Follows one small graph through the closure, two appended reads and a read into the stored
// slots. It pins down which references the closure takes and how references are renumbered when
// copies get new indices.
TEST_F(Saved, ExportsByTreeAndAppendedTwice) {
    ScriptObject* game = instanceAtOrCreate(0, A("GAME"));
    ScriptObject* a = node(1);
    ScriptObject* b = node(2);
    ScriptObject* c = node(3);
    ScriptObject* d = node(4);  // only in an ARRAY: not followed
    ScriptObject* gone = node(5);
    setReference(a, "Next", b);
    addReference(a, "Kids", c);
    // Leads back to a, so the closure has to list a once and stop.
    addReference(b, "Kids", a);
    setReference(c, "Owner", game);  // a static instance: neither taken nor followed
    setReference(c, "Next", gone);
    instanceDelete(gone);
    SharedArray<Value>* bag = valueValuesCell(memberFind(a, A("Bag")));
    valueArrayResizeFresh(bag, 1);
    bag->data[0] = variableSetAllocValue(&a->members, typeReference, 0);
    *valueHandleCell(bag->data[0]) = d->handle;

    SharedArray<uint32_t> list = handlesOf({a, game});
    // game is in the starting list yet missing from the result, as are the deleted node#5 and
    // node#4, which only the ARRAY holds.
    EXPECT_EQ(handleList(exportTreeClosure(list)), "MAIN:node#1 MAIN:node#2 MAIN:node#3");
    ChunkStream* w = file.writer();
    SharedArray<uint32_t> tree = exportTreeClosure(list);
    ASSERT_TRUE(exportWrite(w, tree));
    ASSERT_TRUE(streamFlushClose(w));
    arrayRelease(tree);
    arrayRelease(list);

    // Slots 1 to 5 are held: each append makes a fresh set after them. The
    // object only an ARRAY refers to is not listed, yet saved with it.
    EXPECT_EQ(importFrom("save.tms", true), "MAIN:node#6 MAIN:node#7 MAIN:node#8");
    // The first append used 6 to 9: three listed nodes and the one from Bag. The second therefore
    // starts at 10, and its own Bag node becomes 13.
    EXPECT_EQ(importFrom("save.tms", true), "MAIN:node#10 MAIN:node#11 MAIN:node#12");
    ScriptObject* a2 = instanceFindNoCreate(10, A("node"));
    ASSERT_NE(a2, nullptr);
    // References inside the saved set point at the new copies, so Next, stored as node#2, now
    // names node#11. Owner still names GAME#0, because a static instance is not renumbered.
    EXPECT_EQ(memberText(a2, "Next"), "MAIN:node#11");
    EXPECT_EQ(memberText(a2, "Kids"), "[MAIN:node#12]");
    EXPECT_EQ(memberText(a2, "Bag"), "[MAIN:node#13]");
    EXPECT_EQ(memberText(instanceFindNoCreate(13, A("node")), "Hp"), "4");
    ScriptObject* c2 = instanceFindNoCreate(12, A("node"));
    EXPECT_EQ(memberText(c2, "Owner"), "MAIN:GAME#0");
    EXPECT_EQ(memberText(c2, "Next"), "null");  // deleted when saved

    // Without append the stored slots must be free.
    EXPECT_EQ(importFrom("save.tms", false), "refused");
    // Frees the slots held by the originals and both copies; the same file then goes into its
    // stored indices 1 to 3.
    purgeAll("node");
    EXPECT_EQ(importFrom("save.tms", false), "MAIN:node#1 MAIN:node#2 MAIN:node#3");
}

// n is the only instance listed; the relic and the rock are reached through its references.
TEST_F(Saved, ImportEventsAndMembersThatDoNotFollow) {
    ScriptObject* relic = instanceCreate(A("relic"), true);
    *valueIntegerCell(memberFind(relic, A("Age"))) = 900;
    ScriptObject* rock = instanceCreate(A("rock"), true);
    ScriptObject* n = node(7);
    setReference(n, "Next", relic);
    setReference(n, "Owner", rock);
    ASSERT_TRUE(exportTo("save.tms", {n}));
    instancesClearAll();
    instanceState.phaseEvent = A("import");
    probeLog.clear();
    EXPECT_EQ(importFrom("save.tms", false), "MAIN:node#1");
    std::vector<std::string> news;
    for (const std::string& line : probeLog)
        if (line.rfind("new", 0) == 0) news.push_back(line);
    // The const rock is made with its defaults and its "new" event; the
    // import-kind relic gets its members and then the load event.
    EXPECT_EQ(news, (std::vector<std::string>{"new rock#1 import", "new relic#1 import"}));
    EXPECT_EQ(memberText(instanceFindNoCreate(1, A("relic")), "Age"), "900");
}

// The default Loot holds two INTEGERs. The save holds an ATOM, a FLOAT and an empty value, so both
// the length and the element types have to come from the file.
TEST_F(Saved, ArrayElementsTakeTheTypesTheyWereStoredWith) {
    ScriptObject* n = node(1);
    SharedArray<Value>* loot = valueValuesCell(memberFind(n, A("Loot")));
    ASSERT_EQ(render(memberFind(n, A("Loot"))), "[1 2]");  // INTEGER elements by default
    valueArrayResizeFresh(loot, 3);
    loot->data[0] = variableSetAllocValue(&n->members, typeAtom, 0);
    *valueAtomCell(loot->data[0]) = A("sword");
    loot->data[1] = variableSetAllocValue(&n->members, typeFloat, 0);
    *valueFloatCell(loot->data[1]) = 2.5f;
    // An element with no type and no cell; it must come back as "none" and keep its place in the
    // list.
    loot->data[2] = Value{typeNone, nullptr};
    ASSERT_TRUE(exportTo("save.tms", {n}));
    purgeAll("node");
    EXPECT_EQ(importFrom("save.tms", false), "MAIN:node#1");
    EXPECT_EQ(memberText(instanceFindNoCreate(1, A("node")), "Loot"), "['sword' 2.5f none]");
}

TEST_F(Saved, WrittenFlagsAreClearedWhenAWriteFails) {
    ScriptObject* a = node(1);
    ScriptObject* b = node(2);
    setReference(a, "Next", b);
    // An ARRAY that holds itself nests without end: the write fails.
    Value bag = memberFind(b, A("Bag"));
    SharedArray<Value>* items = valueValuesCell(bag);
    valueArrayResizeFresh(items, 1);
    // The only element of b's Bag is Bag itself. a and b are already being written when this
    // nesting makes the write fail, so their written flags have to be cleared on the failure path.
    items->data[0] = bag;
    ChunkStream* w = file.writer();
    SharedArray<uint32_t> list = handlesOf({a});
    EXPECT_FALSE(exportWrite(w, list));
    streamClose(w);
    // A flag left set would make the next save treat the object as already written and store it
    // without members.
    EXPECT_EQ(a->stateFlags & objectWritten, 0u);
    EXPECT_EQ(b->stateFlags & objectWritten, 0u);
    EXPECT_TRUE(savedState.snapshotWrittenList.empty());
    // Removes the self reference, so the same list can now be written with the same objects.
    items->data[0] = Value{typeNone, nullptr};
    w = file.writer();
    EXPECT_TRUE(exportWrite(w, list));
    EXPECT_TRUE(streamFlushClose(w));
    arrayRelease(list);
}

TEST_F(Saved, EveryTruncationIsRefusedAndChangesNothing) {
    ScriptObject* a = node(1);
    ScriptObject* b = node(2);
    setReference(a, "Next", b);
    addReference(b, "Kids", a);
    *arrayGrow(*valueTypedCell<uint32_t>(memberFind(a, A("Kids"))), 1) = 0;
    // Two files from the same objects: the packed one is cut as raw bytes, the plain one as stream
    // contents.
    ASSERT_TRUE(exportTo("packed.tms", {a, b}));
    ASSERT_TRUE(exportTo("plain.tms", {a, b}, StreamFile::noOptions));
    purgeAll("node");
    // Takes slot 1, freed by the purge, and is the only live instance, so any object a refused
    // read left behind would show in the dump.
    ScriptObject* keep = node(99);
    std::string before = dumpAll();
    auto refusedWithoutChange = [&](const std::string& what) {
        // Without append even the whole file would be refused, since keep holds slot 1. The pass
        // with append is the one where the cut alone decides.
        for (bool append : {false, true}) {
            EXPECT_EQ(importFrom("cut.tms", append), "refused") << what;
            EXPECT_EQ(dumpAll(), before) << what;
        }
    };
    // The file cut anywhere.
    std::string packed = file.bytes("packed.tms");
    // Starts with the empty file and stops one byte short of the whole one, which is a valid save.
    for (size_t n = 0; n < packed.size(); n++) {
        file.put("cut.tms", packed.substr(0, n));
        refusedWithoutChange("file of " + std::to_string(n) + " bytes");
    }
    // The contents cut anywhere, in a stream that is whole itself.
    std::string contents = file.contents("plain.tms");
    // Makes sure there are enough cut points for the loop to mean something.
    ASSERT_GT(contents.size(), 100u);
    for (size_t n = 0; n < contents.size(); n++) {
        // The shortened contents are wrapped in a complete stream, so the refusal has to come from
        // reading the values and not from the stream itself.
        ASSERT_TRUE(file.putContents("cut.tms", contents.substr(0, n)));
        refusedWithoutChange("contents of " + std::to_string(n) + " bytes");
    }
    EXPECT_EQ(keep->index, 1);
    ASSERT_TRUE(file.putContents("cut.tms", contents));
    // The uncut contents are accepted. They land in 2 and 3, directly after keep, so the refused
    // appends used up no slots; the packed file then takes 4 and 5.
    EXPECT_EQ(importFrom("cut.tms", true), "MAIN:node#2 MAIN:node#3");
    EXPECT_EQ(importFrom("packed.tms", true), "MAIN:node#4 MAIN:node#5");
}

// Streams written value by value, as a corrupt or hostile file would hold them.
struct Raw {
    ChunkStream* s;
    // Each writer uses the comma operator to write its value and then return the object, so calls
    // chain in stream order.
    Raw& i(int32_t v) { return streamWriteInts(s, &v, 1), *this; }
    Raw& b(uint8_t v) { return streamWrite(s, streamTypeChar, &v, 1), *this; }
    Raw& a(const char* name) {
        Atom atom = atomIntern(name);
        return streamWriteAtoms(s, &atom, 1), *this;
    }
    // A node record with members following.
    Raw& node(int32_t index, int32_t members) { return i(index + 1).a("MAIN:node").b(1).i(members).b(0); }
};

TEST_F(Saved, CorruptSavesAreRefusedBeforeAnythingChanges) {
    // Occupies slot 1, which the case with a taken slot relies on, and gives the dump something
    // that could be changed.
    ScriptObject* held = node(5);  // node#1 is live
    std::string before = dumpAll();
    // Each case is a name for failure messages, the append mode to read with, and a body that
    // writes what follows the kind byte.
    struct Case {
        const char* what;
        bool append;
        std::function<void(Raw&)> body;
    } cases[] = {
        {"type id past the table", true, [](Raw& r) { r.i(1).node(2, 1).a("Hp").b(14).i(0); }},
        {"negative member count", true, [](Raw& r) { r.i(1).i(3).a("MAIN:node").b(1).i(-1).b(0); }},
        {"member count past the limit", true,
         [](Raw& r) { r.i(1).i(3).a("MAIN:node").b(1).i(int32_t(kMaxScriptElements + 1)).b(0); }},
        {"list count past the limit", true, [](Raw& r) { r.i(int32_t(kMaxScriptElements + 1)); }},
        {"negative list count", true, [](Raw& r) { r.i(-5); }},
        {"array count past the limit", true,
         [](Raw& r) { r.i(1).node(2, 1).a("Kids").b(12).i(int32_t(kMaxScriptElements + 1)); }},
        {"huge count, little data", true, [](Raw& r) { r.i(1).node(2, 1).a("Tags").b(11).i(1 << 24).i(1); }},
        {"index out of reach", false, [](Raw& r) { r.i(1).node(1 << 23, 0); }},
        {"index past the limit", false, [](Raw& r) { r.i(1).i(INT32_MAX).a("MAIN:node").b(0); }},
        {"follows byte not 0 or 1", true, [](Raw& r) { r.i(1).i(3).a("MAIN:node").b(2); }},
        {"positional byte not 0 or 1", true, [](Raw& r) { r.i(1).i(3).a("MAIN:node").b(1).i(0).b(7); }},
        {"arrays nested too deep", true,
         [](Raw& r) {
             r.i(1).node(2, 1).a("Bag");
             // The bound is inclusive, so this opens kSavedMaxArrayDepth + 1 arrays, Bag included,
             // each with one element. The INTEGER 0 written afterwards closes the innermost.
             for (int k = 0; k <= kSavedMaxArrayDepth; k++) r.b(7).i(1);
             r.b(1).i(0);
         }},
        {"members of a missing class", true, [](Raw& r) { r.i(1).i(1).a("MAIN:nothing").b(1).i(0).b(0); }},
        {"members of a taken slot", false, [](Raw& r) { r.i(1).node(1, 0); }},
        {"members of a static instance, appended", true, [](Raw& r) { r.i(1).node(0, 0); }},
        {"one index with members twice, appended", true, [](Raw& r) { r.i(2).node(4, 0).node(4, 0); }},
        {"a member of another type", true, [](Raw& r) { r.i(2).node(4, 0).node(5, 1).a("Hp").b(2).i(0); }},
        {"a member of another type by position", true,
         [](Raw& r) { r.i(1).i(5).a("MAIN:node").b(1).i(2).b(1).a("Hp").b(1).i(3).a("Hp").b(4).a("x"); }},
        {"a nested member of another type", true,
         [](Raw& r) { r.i(1).node(6, 1).a("Next").b(5).node(7, 1).a("Kids").b(8).i(0); }},
    };
    for (const Case& c : cases) {
        ChunkStream* w = file.writer("bad.tms");
        // Kind 0 marks an export, which importFrom checks before reading the list.
        uint8_t kind = 0;
        streamWrite(w, streamTypeChar, &kind, 1);
        Raw raw{w};
        c.body(raw);
        // The stream itself must be complete, so that the refusal below is down to the values in
        // it.
        ASSERT_TRUE(streamFlushClose(w)) << c.what;
        EXPECT_EQ(importFrom("bad.tms", c.append), "refused") << c.what;
        EXPECT_EQ(dumpAll(), before) << c.what;
    }
    EXPECT_EQ(held->index, 1);

    // The same shapes with sound values are taken.
    ChunkStream* w = file.writer("good.tms");
    uint8_t kind = 0;
    streamWrite(w, streamTypeChar, &kind, 1);
    // node#4 stores Hp as 44. node#5 stores Extra, a member its class does not declare, as an
    // ATOM, and Hp with type 0, which means no value.
    Raw{w}.i(2).node(4, 1).a("Hp").b(1).i(44).node(5, 2).a("Extra").b(4).a("x").a("Hp").b(0);
    ASSERT_TRUE(streamFlushClose(w));
    // Read without append, so the stored indices 4 and 5 are kept; only slot 1 is taken.
    EXPECT_EQ(importFrom("good.tms", false), "MAIN:node#4 MAIN:node#5");
    EXPECT_EQ(memberText(instanceFindNoCreate(4, A("node")), "Hp"), "44");
    // The result is 0 and not the class default of 10, so a stored empty value overrides the
    // default.
    EXPECT_EQ(memberText(instanceFindNoCreate(5, A("node")), "Hp"), "0");  // stored none clears
    EXPECT_EQ(memberText(instanceFindNoCreate(5, A("node")), "Extra"), "'x'");
}

// The file holds Lives as 3 and the running game has 4, so a global changed by a refused read
// shows up as 3.
TEST_F(Saved, AFailedSnapshotLeavesTheGlobals) {
    Value lives = variableSetAdd(&scriptGlobals, A("MAIN:Lives"), typeInteger);
    *valueIntegerCell(lives) = 3;
    ScriptObject* game = instanceAtOrCreate(0, A("GAME"));
    ChunkStream* w = file.writer();
    ASSERT_TRUE(snapshotWrite(w, game->handle));
    ASSERT_TRUE(streamFlushClose(w));
    std::string whole = file.bytes();
    *valueIntegerCell(lives) = 4;
    // No instances remain, so an empty dump after each refusal means that none was created.
    instancesClearAll();
    for (size_t n = 0; n < whole.size(); n++) {
        file.put("cut.tms", whole.substr(0, n));
        ChunkStream* r = file.reader("cut.tms");
        // The steps stop at the first failure. Where a cut leaves the globals readable but not the
        // instances, Lives must still be 4, so stored globals may not take effect before the
        // instances have been read.
        bool ok = readKind(r, savedKindSnapshot) && snapshotReadGlobals(r) && snapshotReadInstances(r, nullptr);
        streamClose(r);
        EXPECT_FALSE(ok) << n;
        EXPECT_EQ(*valueIntegerCell(lives), 4) << n;
        EXPECT_EQ(dumpAll(), "") << n;
    }
}

}  // namespace
