/*
 * Writes small .tme source trees to disk, runs database setup or one of its steps over them, and
 * inspects the modules, globals and messages that result. New modules go in front of
 * moduleList.head, so a test saves the head first and treats everything ahead of that mark as the
 * new batch. The fixture installs the database script hooks before each test and puts the earlier
 * dataHooks back afterwards.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "data/database.h"
#include "data/record_text.h"
#include "script/code_node.h"
#include "script/database_scripts.h"
#include "script/expression_parser.h"
#include "script/globals.h"
#include "script/module.h"
#include "script/value.h"
#include "script/script_class.h"
#include "tests/data/game_test_support.h"
#include "tests/diag_capture.h"

namespace {

using namespace gametest;

// The line list belongs to this function and is released only after the merge into the main
// settings has read it.
void mainFromText(const std::string& text) {
    StringList lines = recordTextLines(text.c_str(), int64_t(text.size()));
    recordMerge(settingsMain(), mergeDuplicate, lines);
    stringListRelease(lines);
}

// Name and first branch (or eval) of each module from the list head down to
// the module before the mark.
std::vector<std::string> modulesBefore(const ScriptModule* mark) {
    std::vector<std::string> out;
    // Newer modules sit in front of older ones, so the result runs from newest to oldest. A null
    // mark, or one that is not in the list, lets the walk run to the end.
    for (const ScriptModule* m = moduleList.head; m && m != mark; m = m->next) {
        // A branch takes precedence, so a module with both a branch and an eval is listed under
        // its first branch.
        Atom first = m->firstBranch ? m->firstBranch->name : m->firstEval ? m->firstEval->name : 0;
        out.push_back(std::string(atomName(m->name)) + "." + atomName(first));
    }
    return out;
}

struct DatabaseScripts : ::testing::Test {
    // Copied while the fixture is constructed, before SetUp installs the script hooks, so TearDown
    // restores the earlier set.
    DataHooks saved = dataHooks;
    void SetUp() override {
        valueSystemInit();
        databaseScriptsInstall();
    }
    void TearDown() override {
        dataHooks = saved;
        compilerNamesReset();
    }
};

TEST_F(DatabaseScripts, FilesCompileIntoOneBatchNewestFirst) {
    GameFolder game;
    game.write("src/Scripta/a.tme", "branch fa()\nend\n");
    game.write("src/Scripta/sub/b.tme", "branch fb()\nend\n");
    game.write("src/Scripta/util.tme", "branch fromScripta()\nend\n");
    game.write("src/Object/c.tme", "BEGIN object c\nEND\n\nbranch fc()\nend\n");
    game.write("src/Object/util.tme", "branch fromObject()\nend\n");
    // The upper-case extension still counts as a source, while the .bak name on the next line must
    // not.
    game.write("src/Object/X.TME", "eval ex 1 + 2\n");
    game.write("src/Object/x.tme.bak", "branch bak()\nend\n");
    game.write("src/Object/rows.tme", "BEGIN object r\nEND\n");  // rows only: no module
    game.write("src/Other/d.tme", "branch fd()\nend\n");         // not a module folder
    mainFromText("BEGIN database LEVEL\nATOM Name = src\nEND\n");
    ScriptModule* before = moduleList.head;
    databaseSetup();

    EXPECT_EQ(moduleList.batchMark, before);
    // Read from the end, this is the compile order: Scripta before Object, and the files directly
    // in Scripta before the one in sub. c.tme holds a row as well as a branch and still yields a
    // module.
    EXPECT_EQ(modulesBefore(before), (std::vector<std::string>{"X.ex", "util.fromObject", "c.fc", "b.fb",
                                                               "util.fromScripta", "a.fa"}));
    Atom level = A("LEVEL");
    ScriptModule* a = moduleFindInZone(A("a"), level);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->zone, level);
    EXPECT_EQ(a->qualifiedName, zoneQualify(level, A("a")));
    // Two files of one base name: the one compiled last is found.
    ScriptModule* util = moduleFind(zoneQualify(level, A("util")));
    ASSERT_NE(util, nullptr);
    EXPECT_EQ(util->firstBranch->name, A("fromObject"));
}

TEST_F(DatabaseScripts, EveryDatabaseCompilesInItsOwnZone) {
    GameFolder game("duo");
    databaseStartup(A("duo"));
    ScriptModule* before = moduleList.head;
    databaseSetup();
    // The main database has no module sources: its batch is empty.
    ScriptModule* tools = moduleFindInZone(A("tools"), A("EXTRA"));
    ASSERT_NE(tools, nullptr);
    EXPECT_EQ(moduleList.head, tools);
    // With tools at the head and the old head right behind it, the whole setup added exactly one
    // module.
    EXPECT_EQ(tools->next, before);
    EXPECT_EQ(moduleFindInZone(A("tools"), A("MAIN")), nullptr);
}

TEST_F(DatabaseScripts, MissingFoldersAndLinksAddNothing) {
    GameFolder game;
    game.write("src/Scripta/a.tme", "branch fa()\nend\n");
    // The link points back at its own folder, so a scan that followed it would meet a.tme a second
    // time as again/a.tme and the count would exceed one.
    ASSERT_EQ(symlink(".", (game / "src/Scripta/again").c_str()), 0);
    ScriptModule* before = moduleList.head;
    CompileBatch none = modulesCompileDatabase((game / "missing").c_str());
    EXPECT_EQ(none.count, 0);
    CompileBatch batch = modulesCompileDatabase((game / "src").c_str());
    ASSERT_EQ(batch.count, 1);
    modulesInstallBatch(batch.first);
    EXPECT_EQ(modulesBefore(before), std::vector<std::string>{"a.fa"});
}

TEST_F(DatabaseScripts, GlobalsAreDefinedBeforeTheCompile) {
    GameFolder game;
    // Score is declared under Object, whose files compile after those of Scripta, so s.tme sees it
    // only if global rows are handled before the first module is compiled.
    game.write("src/Object/vars.tme", "BEGIN global VARS\n  INTEGER Score = 5\nEND\n");
    game.write("src/Scripta/s.tme", "branch get()\n  return Score\nend\n");
    mainFromText("BEGIN database LEVEL\nATOM Name = src\nEND\n");
    databaseSetup();
    ScriptModule* s = moduleFindInZone(A("s"), A("LEVEL"));
    ASSERT_NE(s, nullptr);
    const CodeNode* body = s->firstBranch->body;
    ASSERT_TRUE(body && body->kind == nodeKindReturn && body->childA);
    EXPECT_EQ(body->childA->kind, nodeKindGlobal);  // not a member of self
    // Equal payloads show that the plain name Score was resolved to the global of the module's own
    // zone.
    EXPECT_EQ(body->childA->value.payload, globalFind(A("LEVEL:Score")).payload);
}

TEST_F(DatabaseScripts, ErrorsNameTheFile) {
    GameFolder game;
    game.write("src/Scripta/bad.tme", "branch broken()\n  endif\nend\n");
    mainFromText("BEGIN database LEVEL\nATOM Name = src\nEND\n");
    databaseSetup();
    std::string log = game.read("Compiler.txt");
    EXPECT_NE(log.find("Unexpected keyword: endif"), std::string::npos) << log;
    EXPECT_NE(log.find("  File: bad.tme\n"), std::string::npos) << log;
    // The module is installed with what compiled.
    EXPECT_NE(moduleFindInZone(A("bad"), A("LEVEL")), nullptr);
}

// Class and global rows of the Object cluster: lines their builders do not
// read are named; rows elsewhere may use any OBJECT key.
TEST_F(DatabaseScripts, ObjectRowsNameTheLinesNoBuilderReads) {
    GameFolder game;
    game.write("src/Object/game.tme",
               "BEGIN game GAME\n"
               "  OBJECT Scripts = game\n"
               "  OBJECT Scripta = game\n"
               "  OBJECT Parent = base\n"
               "  OBJECT Datatype = recycle\n"
               "  FLAOT PX = 160.0\n"
               "  FLOAT PY = 1\n"
               "END\n"
               "\n"
               "BEGIN global G\n"
               "  OBJECT Scripta = x\n"
               "  CLONE C = game\n"
               "  INTEGER N = 1\n"
               "END\n");
    game.write("src/Other/notes.tme", "BEGIN note N\n  OBJECT Scripts = x\nEND\n");
    DiagCapture capture;
    Database db;
    databaseInit(&db);
    databaseImportSource((game / "src").c_str(), &db);
    // The whole output is compared, so an extra warning, for notes.tme or for INTEGER N say, fails
    // the test too.
    EXPECT_EQ(capture.take(),
              "src/Object/game.tme:2: warning: OBJECT Scripts is not read: a class takes OBJECT Scripta, Parent and "
              "Datatype\n"
              "src/Object/game.tme:6: warning: FLAOT is not a type (PX)\n"
              "src/Object/game.tme:11: warning: OBJECT Scripta declares nothing in a global row\n"
              "src/Object/game.tme:12: warning: CLONE C declares nothing in a global row\n");
    databaseClear(&db);
}

}  // namespace
