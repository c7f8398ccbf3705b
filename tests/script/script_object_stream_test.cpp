/*
 * Writes an object's members to a file stream and reads them back into objects of the same or
 * another class. The fixture's save and load go through one file in a temporary folder, so a load
 * sees whatever was written last. Blocks match members by name, or by position when the object is
 * flagged positional; damaged and truncated blocks are tried as well.
 */
#include <string>
#include <vector>

#include "data/chunk_stream.h"
#include "object_test_support.h"
#include "script/variable_set.h"
#include "tests/data/vfs_test_support.h"

namespace {

using namespace objtest;

// bag covers the scalar types and their arrays. wrong declares Arr as an INTEGER, against bag's
// ARRAY, and longer agrees with bag in type at position 0 but not at position 1.
const char* kClasses = R"(
BEGIN object bag
  INTEGER I = 5
  FLOAT F = 1.5
  VECTOR V = |1 2 3 4|
  ATOM At = word
  REFERENCE R = bag
  INSTANCE In =
  ARRAY Arr = 1 2.5 x
  INTEGERS Is = 1 2 3
  FLOATS Fs = 0.5
  VECTORS Vs = |1 2 3 4| |5 6 7 8|
  ATOMS As = a b
  REFERENCES Rs = bag
  INSTANCES Ins =
END
BEGIN object empty
END
BEGIN object wrong
  INTEGER Arr = 1
END
BEGIN object longer
  INTEGER A = 1
  INTEGER B = 2
  INTEGER C = 3
END
)";

std::string allMembers(ScriptObject* o) {
    std::string s;
    for (int32_t i = 0; i < o->members.names.count; i++)
        s += std::string(i ? " " : "") + atomName(o->members.names.data[i]) + "=" + render(o->members.values.data[i]);
    return s;
}

class MemberStream : public ObjectsTest {
protected:
    TempFolder folder;
    std::string path() const { return folder / "members.bin"; }

    // The stream is closed even when saveMembers fails, because the close stands first in the
    // condition.
    bool save(ScriptObject* o) {
        ChunkStream* s = streamCreate(path().c_str());
        bool ok = o->saveMembers(s);
        return streamFlushClose(s) && ok;
    }
    bool load(ScriptObject* o) {
        ChunkStream* s = streamOpenPath(path().c_str());
        bool ok = s && o->loadMembers(s);
        if (s) streamClose(s);
        return ok;
    }
    // A stream of raw ints and bytes in place of a member block.
    void writeRaw(std::initializer_list<int32_t> ints, uint8_t positional) {
        // The block begins with the member count, then one byte for the positional flag, then any
        // further ints. The list needs at least one int, since the first is written
        // unconditionally.
        ChunkStream* s = streamCreate(path().c_str());
        std::vector<int32_t> v(ints);
        streamWriteInts(s, v.data(), 1);
        streamWrite(s, streamTypeChar, &positional, 1);
        if (v.size() > 1) streamWriteInts(s, v.data() + 1, int32_t(v.size() - 1));
        streamFlushClose(s);
    }
};

TEST_F(MemberStream, RoundTripsEveryType) {
    build(kClasses);
    ScriptObject* source = instanceCreate(A("bag"), true);
    // A nested ARRAY element.
    SharedArray<Value>* arr = valueValuesCell(memberFind(source, A("Arr")));
    // Builds an ARRAY holding the INTEGER 9, with both values allocated from the source's own
    // member set.
    Value inner = variableSetAllocValue(&source->members, typeArray, 0);
    valueArrayResizeFresh(valueValuesCell(inner), 1);
    Value deep = variableSetAllocValue(&source->members, typeInteger, 0);
    *valueIntegerCell(deep) = 9;
    valueValuesCell(inner)->data[0] = deep;
    // The element is written straight into the block, so the array must first own it alone;
    // otherwise other holders of that block would change too. The 2.5 at index 1 becomes [9].
    arrayMakeUnique(*arr);
    arr->data[1] = inner;
    ASSERT_TRUE(save(source));

    // References are stored as null until saved states store objects.
    std::string expected =
        "I=5 F=1.5f V=(1 2 3 4) At='word' R=null In=null Arr=[1 [9] 'x'] Is=[1 2 3] Fs=[0.5f] "
        "Vs=[(1 2 3 4) (5 6 7 8)] As=['a' 'b'] Rs=[null] Ins=[]";
    ScriptObject* same = instanceCreate(A("bag"), true);
    // 77 differs from the stored 5, so the comparison proves that the load overwrote the member.
    memberSetInteger(same, A("I"), 77);
    ASSERT_TRUE(load(same));
    EXPECT_EQ(allMembers(same), expected);
    EXPECT_FALSE(same->stateFlags & objectPositional);

    // Names the object lacks are appended in stream order.
    ScriptObject* empty = instanceCreate(A("empty"), true);
    ASSERT_TRUE(load(empty));
    EXPECT_EQ(allMembers(empty), expected);

    // A stored type that contradicts a member fails the load.
    ScriptObject* wrong = instanceCreate(A("wrong"), true);
    EXPECT_FALSE(load(wrong));
}

TEST_F(MemberStream, PositionalBlocks) {
    build(kClasses);
    ScriptObject* source = instanceCreate(A("bag"), true);
    variableSetResize(&source->members, 2);
    objectSetPositional(source, true);
    ASSERT_TRUE(save(source));

    // The set takes the stored count; each position must hold the stored type.
    ScriptObject* target = instanceCreate(A("bag"), true);
    memberSetInteger(target, A("I"), 1);
    ASSERT_TRUE(load(target));
    EXPECT_TRUE(target->stateFlags & objectPositional);
    EXPECT_EQ(allMembers(target), "I=5 F=1.5f");
    ScriptObject* longer = instanceCreate(A("longer"), true);
    EXPECT_FALSE(load(longer));  // B holds an INTEGER where F was a FLOAT
    EXPECT_EQ(allMembers(longer), "I=5 F=2");  // what was read before stays
}

TEST_F(MemberStream, CorruptBlocksFailCleanly) {
    build(kClasses);
    ScriptObject* target = instanceCreate(A("longer"), true);
    struct Case {
        const char* what;
        std::initializer_list<int32_t> ints;
        uint8_t positional;
    } cases[] = {
        {"negative count", {-1}, 0},
        {"count past the limit", {INT32_MAX}, 1},
        {"huge positional count, nothing after", {1 << 24}, 1},
        {"huge count by name", {1 << 24}, 0},
    };
    // Nothing follows the flag byte in these blocks. The target is reused and starts with three
    // members, so a count of at most 3 shows that a false count did not enlarge it.
    for (const Case& k : cases) {
        writeRaw(k.ints, k.positional);
        EXPECT_FALSE(load(target)) << k.what;
        EXPECT_LE(target->members.values.count, 3) << k.what;
    }

    // Every truncation of a real block fails or reads what it holds.
    ScriptObject* source = instanceCreate(A("bag"), true);
    ASSERT_TRUE(save(source));
    std::string whole = hostRead(path());
    // n is the length kept, from an empty file up to one byte short of the whole. A fresh object
    // each time keeps members of an earlier partial load out of the comparison.
    for (size_t n = 0; n < whole.size(); n++) {
        hostWrite(path(), whole.substr(0, n));
        ScriptObject* o = instanceCreate(A("empty"), true);
        // A load that reports success must have produced the full member list; a cut that loses
        // members has to report failure.
        if (load(o)) {
            EXPECT_EQ(allMembers(o), allMembers(source)) << n;
        }
    }
}

}  // namespace
