// Values written by type and read back into cells of the same type.
#include <string>

#include "core/limits.h"
#include "script/conversions.h"
#include "script/temporaries.h"
#include "saved_state_support.h"

namespace {

using namespace savetest;

// Collects the value kinds of one test into a stream file and compares what comes back as a single
// string, so order and failures show up together.
class ValueStream : public ObjectsTest {
protected:
    StreamFile file;
    void SetUp() override {
        ObjectsTest::SetUp();
        build("BEGIN probe node\nINTEGER Hp = 3\nEND\nBEGIN probe ghost\nOBJECT Datatype = nul\nEND\n");
    }
    // Writes each value, then reads each into a fresh cell of its type.
    std::string roundTrip(const std::vector<Value>& values) {
        ChunkStream* w = file.writer();
        for (Value v : values) EXPECT_TRUE(valueWrite(w, v));
        EXPECT_TRUE(streamFlushClose(w));
        // The values still hold handles to the old objects, so a reference can render as an object
        // after this point only if the read made that object again.
        instancesClearAll();  // stored objects are made anew where they stood
        ChunkStream* r = file.reader();
        std::string out;
        for (Value v : values) {
            Value fresh = tempOfType(v.type);
            // These kinds are expected back as null or empty, which a fresh cell already shows.
            // Loading the old value first, such as [1] for the array, makes the read prove that it
            // empties the cell.
            if (v.type == typeArray || v.type == typeInstances || v.type == typeInstance) valueAssign(fresh, v);
            out += (valueRead(r, fresh) ? render(fresh) : "failed") + ";";
        }
        streamClose(r);
        return out;
    }
};

TEST_F(ValueStream, EveryTypeComesBack) {
    // The class text gives Hp as 3. The 8 written next can therefore reach the final check only
    // through the stream.
    ScriptObject* n = instanceCreate(A("node"), true);
    *valueIntegerCell(memberFind(n, A("Hp"))) = 8;
    ScriptObject* ghost = instanceCreate(A("ghost"), true);
    Value ints = tempIntegers();
    for (int32_t i : {1, -2, 3}) *arrayGrow(*valueTypedCell<int32_t>(ints), 1) = i;
    Value vecs = tempVectors();
    *arrayGrow(*valueTypedCell<Vector4>(vecs), 1) = Vector4{1, 2, 3, 4};
    Value atoms = tempAtoms();
    *arrayGrow(*valueTypedCell<Atom>(atoms), 1) = A("x");
    Value floats = tempFloats();
    *arrayGrow(*valueTypedCell<float>(floats), 1) = 0.25f;
    Value list = tempReferences();
    for (ScriptObject* o : {n, ghost, static_cast<ScriptObject*>(nullptr)})
        *arrayGrow(*valueTypedCell<uint32_t>(list), 1) = o ? o->handle : 0;
    Value ref = tempReference();
    *valueHandleCell(ref) = ghost->handle;
    Value instance = tempInstance();
    *valueHandleCell(instance) = 12345;
    Value bag = tempArray(1);
    valueValuesCell(bag)->data[0] = tempInteger(1);
    Value empty = tempIntegers();

    // The results follow the order of the arguments. The reference list keeps its three slots: the
    // node is made again, while the ghost and the zero handle both read as null.
    EXPECT_EQ(roundTrip({tempInteger(-7), tempFloat(1.5f), tempVector(1, 2, 3, 4),
                         tempAtom(A("MAIN:GAME")), ints, floats, vecs, atoms, empty, list, ref, instance, bag}),
              "-7;1.5f;(1 2 3 4);'MAIN:GAME';[1 -2 3];[0.25f];[(1 2 3 4)];['x'];[];"
              "[MAIN:node#1 null null];null;null;[];");
    EXPECT_EQ(memberText(instanceFindNoCreate(1, A("node")), "Hp"), "8");
}

TEST_F(ValueStream, CountsAreCheckedBeforeAnythingGrows) {
    struct Case {
        int32_t count;
        // The count of 1 << 20 claims 1,048,576 integers although two follow it, so it must fail
        // on the data that is left in the stream.
        const char* want;
    } cases[] = {{-1, "failed"}, {int32_t(kMaxScriptElements) + 1, "failed"}, {1 << 20, "failed"}, {2, "[5 6]"}};
    for (const Case& c : cases) {
        ChunkStream* w = file.writer();
        // An integer array is stored as its count followed by the elements, so these three
        // integers form a whole value when the count is 2.
        int32_t body[] = {c.count, 5, 6};
        streamWriteInts(w, body, 3);
        ASSERT_TRUE(streamFlushClose(w));
        ChunkStream* r = file.reader();
        // The cell starts as [9] so that a resize made before the count is checked would be
        // visible after a failed read.
        Value target = tempIntegers();
        *arrayGrow(*valueTypedCell<int32_t>(target), 1) = 9;
        bool ok = valueRead(r, target);
        streamClose(r);
        EXPECT_EQ(ok ? render(target) : "failed", c.want) << c.count;
        if (!ok) {
            EXPECT_EQ(render(target), "[9]") << "a failed read leaves the cell";
        }
    }
}

}  // namespace
