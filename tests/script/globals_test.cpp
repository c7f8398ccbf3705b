/*
 * Tests how global and constant definitions in record text become typed values that can be looked
 * up by name. The fixture parses the text and defines its rows for a zone, after which a value
 * answers to its plain name and to its "ZONE:name" form. Plain names last until the next plain
 * reset, while the qualified ones stay, so the order of the define calls decides what a plain
 * lookup returns. Other cases check how constants and reference names are written back into the
 * globals.
 */
#include "object_test_support.h"

namespace {

using namespace objtest;

class Globals : public ObjectsTest {
protected:
    // Empties the plain tables before adding the rows, so after two calls a plain name answers for
    // the later zone; the earlier zone's values are still reached through their qualified names.
    void define(const char* zone, const char* text) {
        DataRecord* r = recordFromText(text);
        records.push_back(r);
        globalsPlainReset();
        globalsDefineFromRecord(r, A(zone));
    }
};

// The row name picks the table: "vars" and "ALIAS" rows give globals, "CONST" rows give constants.
// References give both: Boss becomes a null global plus the constant 'MAIN:hero', which holds the
// name to resolve later. A target without a zone gets the defining one, while OTHER:foe keeps its
// own.
const char* kDefinitions = R"(
BEGIN global vars
  INTEGER Score = 7
  FLOAT Speed = 2.5
  VECTOR Pos = |1 2 3 4|
  ATOM Mode = easy
  INTEGERS Ids = 1 2
  FLOATS Ws = 0.5
  VECTORS Path = |1 2|
  ATOMS Tags = a b
  INSTANCE Tex = x
  INSTANCES Texs = x
  REFERENCE Boss = hero
  REFERENCES Team = hero OTHER:foe
  ARRAY Bag = 1 2
  CLONE Pet = hero
  CLONES Pets = hero
  WIDGET W = 1
  INTEGER OTHER:Shared = 5
END
BEGIN global CONST
  INTEGER Score = 100
  INSTANCE CTex = x
  ATOM Level = one
END
BEGIN global ALIAS
  INTEGER Aliased = 1
END
BEGIN object notglobal
  INTEGER Hidden = 1
END
)";

TEST_F(Globals, DefinitionsByTypeAndRow) {
    define("MAIN", kDefinitions);
    // "none" means the lookup found no entry, whereas "null" and "[]" are entries that exist but
    // hold nothing yet. In Path, |1 2| is filled up with zeros to four components.
    struct Case {
        const char* name;
        std::string global, constant;
    } cases[] = {
        {"Score", "7", "100"},  // the same plain name in both rows: one each
        {"Speed", "2.5f", "none"},
        {"Pos", "(1 2 3 4)", "none"},
        {"Mode", "'easy'", "none"},
        {"Ids", "[1 2]", "none"},
        {"Ws", "[0.5f]", "none"},
        {"Path", "[(1 2 0 0)]", "none"},
        {"Tags", "['a' 'b']", "none"},
        {"Tex", "null", "none"},
        {"Texs", "[]", "none"},
        {"CTex", "null", "none"},  // an INSTANCE is a global whatever the row
        {"Boss", "null", "'MAIN:hero'"},
        {"Team", "[]", "['MAIN:hero' 'OTHER:foe']"},
        {"Level", "none", "'one'"},
        {"Aliased", "1", "none"},
        {"Bag", "none", "none"},
        {"Pet", "none", "none"},
        {"Pets", "none", "none"},
        {"W", "none", "none"},
        {"Hidden", "none", "none"},
    };
    for (const Case& k : cases) {
        EXPECT_EQ(render(globalFind(A(k.name))), k.global) << k.name;
        EXPECT_EQ(render(constantFind(A(k.name))), k.constant) << k.name;
        std::string q = std::string("MAIN:") + k.name;
        EXPECT_EQ(render(globalFind(A(q.c_str()))), k.global) << q;
        EXPECT_EQ(render(constantFind(A(q.c_str()))), k.constant) << q;
    }
    // A name holding ':' is used as it stands; its plain name is the same text.
    EXPECT_EQ(render(globalFind(A("OTHER:Shared"))), "5");
    EXPECT_EQ(render(globalFind(A("MAIN:OTHER:Shared"))), "none");
    // Both views share one cell.
    Value plain = globalFind(A("Score"));
    // Equal payloads mean that a write through one name is seen through the other.
    EXPECT_EQ(plain.payload, globalFind(A("MAIN:Score")).payload);
}

TEST_F(Globals, ResetFromConstants) {
    build("BEGIN object hero\nINTEGER Hp = 3\nEND\nBEGIN object foe\nEND\n");
    // Lives and Ratio have constants to take their values from, Plain has none. The name "nobody"
    // has no object behind it and must leave a null in its place in Team, not shorten the list.
    define("MAIN", R"(
BEGIN global vars
  INTEGER Lives = 0
  FLOAT Ratio = 9
  INTEGER Plain = 4
  REFERENCE Boss = hero
  REFERENCES Team = hero foe nobody
  REFERENCE Kept = foe
END
BEGIN global CONST
  INTEGER Lives = 3
  INTEGER Ratio = 2
END
)");
    // Kept already refers to something: the reset leaves it.
    ScriptObject* other = instanceCreate(A("hero"), true);
    *valueHandleCell(globalFind(A("Kept"))) = other->handle;
    *valueIntegerCell(globalFind(A("Plain"))) = 8;

    // Runs after the writes above, so Plain must keep 8 and not return to its defined 4, and Kept
    // must stay on the hero and not go to foe, the target its text names.
    globalsResetFromConstants();
    struct Case {
        const char* name;
        std::string value;
    } cases[] = {
        {"Lives", "3"},    {"Ratio", "2f"},  // converted to the global's type
        {"Plain", "8"},    {"Boss", "MAIN:hero#0"},
        {"Team", "[MAIN:hero#0 MAIN:foe#0 null]"},
        {"Kept", "MAIN:hero#1"},
    };
    for (const Case& k : cases) EXPECT_EQ(render(globalFind(A(k.name))), k.value) << k.name;

    // Cleared references are filled again; set ones stay.
    *valueIntegerCell(globalFind(A("Lives"))) = 0;
    *valueHandleCell(globalFind(A("Boss"))) = 0;
    // Handle 0 counts as cleared, so Boss is resolved again from its stored name. Lives goes from
    // 0 back to 3 because its constant is applied on each reset.
    globalsResetFromConstants();
    EXPECT_EQ(render(globalFind(A("Lives"))), "3");
    EXPECT_EQ(render(globalFind(A("Boss"))), "MAIN:hero#0");
    EXPECT_EQ(render(globalFind(A("Kept"))), "MAIN:hero#1");
}

TEST_F(Globals, EachZoneSeesItsOwnPlainNames) {
    define("MAIN", "BEGIN global vars\nINTEGER X = 1\nEND\n");
    EXPECT_EQ(render(globalFind(A("X"))), "1");
    define("EXTRA", "BEGIN global vars\nINTEGER X = 2\nINTEGER X = 3\nEND\n");
    struct Case {
        const char* name;
        std::string value;
    } cases[] = {
        {"X", "2"},  // the plain tables hold the database being built; the first of two wins
        {"MAIN:X", "1"},
        {"EXTRA:X", "2"},
    };
    for (const Case& k : cases) EXPECT_EQ(render(globalFind(A(k.name))), k.value) << k.name;
    // Without a new define, X has no plain entry left, yet EXTRA:X still answers.
    globalsPlainReset();
    EXPECT_EQ(render(globalFind(A("X"))), "none");
    EXPECT_EQ(render(globalFind(A("EXTRA:X"))), "2");
}

}  // namespace

TEST_F(Globals, ManyGlobalsAreFoundAsFewAre) {
    // Writes G0 to G(n-1) with values from base upwards, then G5 a second time. With base 1000 the
    // first G5 is 1005, so a result of 99 would mean the later duplicate had won.
    auto rows = [](int n, int base) {
        std::string text = "BEGIN global vars\n";
        for (int i = 0; i < n; i++) text += "INTEGER G" + std::to_string(i) + " = " + std::to_string(base + i) + "\n";
        return text + "INTEGER G5 = 99\nEND\n";
    };
    // The larger zone comes first, so G40 to G59 exist in MAIN alone; finding one by its plain
    // name would reveal entries left over from before the reset.
    define("MAIN", rows(60, 0).c_str());
    define("EXTRA", rows(40, 1000).c_str());
    struct Case {
        const char* name;
        std::string value;
    } cases[] = {
        {"G0", "1000"},  // the plain tables hold the database being built
        {"G5", "1005"},  // the first of two wins
        {"G39", "1039"},
        {"G40", "none"},
        {"G59", "none"},
        {"MAIN:G59", "59"},
        {"MAIN:G5", "5"},
        {"EXTRA:G39", "1039"},
        {"EXTRA:G40", "none"},
    };
    for (const Case& k : cases) EXPECT_EQ(render(globalFind(A(k.name))), k.value) << k.name;
}
