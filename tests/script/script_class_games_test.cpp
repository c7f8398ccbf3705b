/*
 * Builds classes from a game folder with two databases and follows the result into a live instance
 * and the globals. The fixture replaces the hook that compiles modules, so that step defines
 * globals only. Startup and setup of the databases come before the class build, and the current
 * zone is chosen before an instance is created by plain name.
 */
#include "object_test_support.h"
#include "tests/data/game_test_support.h"

namespace {

using namespace objtest;

// The definition pass that compiling a database's scripts begins with.
bool defineGlobalsOnly(const char*) {
    globalsDefineZone();
    return true;
}

class ClassGames : public ObjectsTest {
protected:
    // Copied when the fixture is constructed, before SetUp changes the hook.
    DataHooks savedData = dataHooks;
    void SetUp() override {
        ObjectsTest::SetUp();
        dataHooks.modulesCompileAll = defineGlobalsOnly;
    }
    // The hooks are global, so the replaced one would carry over into later tests if it were not
    // put back.
    void TearDown() override {
        ObjectsTest::TearDown();
        dataHooks = savedData;
    }
};

TEST_F(ClassGames, LaterDatabaseBuildsOnTheFirst) {
    gametest::GameFolder game("zones");
    databaseStartup(A("zones"));
    databaseSetup();
    ASSERT_EQ(databaseCount(), 2);
    EXPECT_TRUE(classBuildAll());
    EXPECT_EQ(classCount(), 4);

    // EXTRA:hero names a plain "hero" as its parent and gets MAIN's, not itself. The inherited
    // module keeps its MAIN prefix beside EXTRA:extra.
    struct Case {
        const char* name;
        std::string parent, scripta;
        int32_t zoneIndex;
    } cases[] = {
        {"MAIN:base", "", "MAIN:core", 0},
        {"MAIN:hero", "base", "MAIN:core", 0},
        {"MAIN:town", "", "", 0},
        {"EXTRA:hero", "hero", "MAIN:core EXTRA:extra", 1},
    };
    for (const Case& k : cases) {
        ScriptClass* c = classOf(k.name);
        ASSERT_NE(c, nullptr) << k.name;
        EXPECT_EQ(atomName(c->parentName), k.parent) << k.name;
        EXPECT_EQ(atomList(c->scripta), k.scripta) << k.name;
        EXPECT_EQ(c->zoneIndex, k.zoneIndex) << k.name;
    }
    EXPECT_EQ(zoneIndexOf(A("EXTRA")), 1);
    // An unknown zone also gives 0, the index of MAIN, so 0 does not prove that a zone exists.
    EXPECT_EQ(zoneIndexOf(A("NOWHERE")), 0);

    zoneSetCurrent(A("EXTRA"));
    ScriptObject* hero = instanceCreate(A("hero"), true);
    ASSERT_NE(hero, nullptr);
    EXPECT_EQ(renderHandle(hero->handle), "EXTRA:hero#1");
    EXPECT_EQ(memberNames(hero), "Hp Home");
    EXPECT_EQ(memberText(hero, "Hp"), "30");
    EXPECT_EQ(memberText(hero, "Home"), "MAIN:town#0");  // named in MAIN's row, so MAIN's class

    // Each database defined its own globals; the plain names are the last one's.
    globalsResetFromConstants();
    // Capital is defined by MAIN alone, so it answers only to its qualified name.
    struct Global {
        const char* name;
        std::string value;
    } globals[] = {
        {"MAIN:Gold", "100"},
        {"MAIN:Capital", "MAIN:town#0"},
        {"EXTRA:Gold", "5"},
        {"Gold", "5"},
        {"Capital", "none"},
    };
    for (const Global& g : globals) EXPECT_EQ(render(globalFind(A(g.name))), g.value) << g.name;
    classTableDestroy();
}

}  // namespace
