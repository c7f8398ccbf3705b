// The bytes of small saves, worked out by hand: with no channel options
// every value lies on channel 0 in the order written, atoms as 32-bit
// indices into the dictionary of the file's header.
#include <string>
#include <vector>

#include "saved_state_support.h"

namespace {

using namespace savetest;

std::string le(int32_t v) {
    std::string s(4, '\0');
    for (int i = 0; i < 4; i++) s[size_t(i)] = char(uint32_t(v) >> (8 * i));
    return s;
}
std::string b(int v) { return std::string(1, char(v)); }

// Everything a reader hands out on channel 0, with the header's names.
std::string payload(ChunkStream* s, std::vector<std::string>* names) {
    std::string out;
    uint8_t c = 0;
    while (streamRead(s, streamTypeRaw, &c, 1)) out += char(c);
    for (Atom a : s->dictionary) names->push_back(atomName(a));
    return out;
}

class Layout : public ObjectsTest {
protected:
    StreamFile file;
    void SetUp() override {
        ObjectsTest::SetUp();
        build(R"(
BEGIN probe GAME
  INTEGER Score = 0
END
BEGIN probe node
  INTEGER Hp = 10
  REFERENCE Next =
END
BEGIN probe ghost
  OBJECT Datatype = nul
END
)");
    }
    std::string written(std::vector<std::string>* names) {
        ChunkStream* s = streamOpenPath(file.path().c_str());
        std::string bytes = payload(s, names);
        streamClose(s);
        return bytes;
    }
};

TEST_F(Layout, Export) {
    ScriptObject* n = instanceCreate(A("node"), true);
    ScriptObject* ghost = instanceCreate(A("ghost"), true);
    *valueIntegerCell(memberFind(n, A("Hp"))) = 3;
    setReference(n, "Next", n);  // a second reference: no members this time
    ChunkStream* w = file.writer("save.tms", StreamFile::dictionaryOnly);
    SharedArray<uint32_t> list = handlesOf({n, ghost, nullptr});
    ASSERT_TRUE(exportWrite(w, list));
    arrayRelease(list);
    ASSERT_TRUE(streamFlushClose(w));

    std::vector<std::string> names;
    std::string want = le(0)                                  // version
                       + b(0)                                 // export
                       + le(3)                                // three listed
                       + le(2) + le(0) + b(1)                 // node#1, "MAIN:node", members follow
                       + le(3) + b(0)                         // three members, by name
                       + le(1) + b(1) + le(7)                 // Native: INTEGER 7 (the probe's own)
                       + le(2) + b(1) + le(3)                 // Hp: INTEGER 3
                       + le(3) + b(5) + le(2) + le(0) + b(0)  // Next: REFERENCE node#1, written already
                       + le(0)                                // ghost: a nul class is never saved
                       + le(0);                               // null
    EXPECT_EQ(written(&names), want);
    EXPECT_EQ(names, (std::vector<std::string>{"MAIN:node", "Native", "Hp", "Next"}));
    EXPECT_EQ(n->stateFlags & objectWritten, 0u);
}

TEST_F(Layout, Snapshot) {
    *valueIntegerCell(variableSetAdd(&scriptGlobals, A("MAIN:Lives"), typeInteger)) = 5;
    Value arr = variableSetAdd(&scriptGlobals, A("MAIN:Bag"), typeArray);
    SharedArray<Value>* items = valueValuesCell(arr);
    valueArrayResizeFresh(items, 2);
    items->data[0] = variableSetAllocValue(&scriptGlobals, typeAtom, 0);
    *valueAtomCell(items->data[0]) = A("x");
    items->data[1] = variableSetAllocValue(&scriptGlobals, typeFloats, 0);
    *arrayGrow(*valueTypedCell<float>(items->data[1]), 1) = 1.5f;
    ScriptObject* game = instanceAtOrCreate(0, A("GAME"));
    *valueIntegerCell(memberFind(game, A("Score"))) = 9;

    ChunkStream* w = file.writer("save.tms", StreamFile::dictionaryOnly);
    ASSERT_TRUE(snapshotWrite(w, game->handle));
    ASSERT_TRUE(streamFlushClose(w));

    std::vector<std::string> names;
    uint32_t onePointFive = 0x3fc00000;
    std::string want = le(0) + b(1)                                        // version, snapshot
                       + le(0) + b(1) + le(5)                              // MAIN:Lives INTEGER 5
                       + le(1) + b(7) + le(2)                              // MAIN:Bag ARRAY of two
                       + b(4) + le(2)                                      //   ATOM x
                       + b(9) + le(1) + le(int32_t(onePointFive))          //   FLOATS [1.5]
                       + le(3)                                             // the empty atom ends the globals
                       + le(1)                                             // one listed: the main instance
                       + le(1) + le(4) + b(1) + le(2) + b(0)               // GAME#0, members follow, two
                       + le(5) + b(1) + le(7)                              // Native 7
                       + le(6) + b(1) + le(9);                             // Score 9
    EXPECT_EQ(written(&names), want);
    EXPECT_EQ(names, (std::vector<std::string>{"MAIN:Lives", "MAIN:Bag", "x", "", "MAIN:GAME", "Native", "Score"}));

    // The file itself: no type list, a dictionary block, then the chunks.
    std::string bytes = file.bytes();
    ASSERT_GE(bytes.size(), 6u);
    EXPECT_EQ(bytes[0], '\0');
}

}  // namespace
