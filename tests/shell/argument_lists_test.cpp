// Repeat counts in argument lists, run by the headless program: a leading
// count keeps the items after it, a trailing one drops them, a count of 0 or
// below makes no call, and a count bounds iterated arguments and collected
// results.
#include <gtest/gtest.h>

#include "game_run_support.h"

namespace {

using namespace gamerun;

struct ListCase {
    const char* mode;      // the array mode of the case's branch
    const char* body;      // the statements of the branch
    const char* printed;   // what the branch writes
    bool logsDrop;         // the compiler logs the dropped items
};

const ListCase cases[] = {
    {"loop", "lwriteln(: 2, 'hi', 'there')", "hi there \nhi there \n", false},
    {"loop", "lwriteln('hi', 'there' : 2)", "hi there \nhi there \n", false},
    {"loop", "lwriteln(: 1 + 1, 'sum')", "sum \nsum \n", false},
    {"loop", "lwriteln(: 1)", "\n", false},
    {"loop", "lwriteln(:)", "\n", false},
    {"loop", "lwriteln('a', 'b' : 2, 'c', 'd')", "a b \na b \n", true},
    {"loop", "lwriteln(: 0, 'no')\n lwriteln(: -3, 'no')\n lwriteln('no' : 0)", "", false},
    {"loop", "lwriteln(: 5, [Xs], 'x')", "1 x \n2 x \n3 x \n1 x \n2 x \n", false},
    {"nul", "lwriteln(: 4, [Xs])", "1 \n2 \n3 \n \n", false},
    {"last", "lwriteln(: 4, 'x', [Xs])", "x 1 \nx 2 \nx 3 \nx 3 \n", false},
    {"loop", "lwriteln(: 2, [Xs])", "1 \n2 \n", false},
    {"loop", "lwriteln([Xs] : 2)", "1 \n2 \n", false},
    {"loop", "ARRAY r = [double(: 3, 5)]\n lwriteln(r, count r)", "{ 10 , 10 , 10 } 3 \n", false},
    {"loop", "ARRAY r = [double(: 2, [Xs])]\n lwriteln(r, count r)", "{ 2 , 4 } 2 \n", false},
    {"loop", "ARRAY r = [game::double(: 2, [Xs])]\n lwriteln(r)", "{ 2 , 4 } \n", false},
    {"loop", "ARRAY r = [double(: 0, 5)]\n lwriteln(count r)", "0 \n", false},
};

// Writes the game: one branch per case, run in order by the entry's "new",
// each output preceded by a line naming its case.
std::string writeGame(const std::string& folder) {
    std::filesystem::create_directories(folder + "/args/Object");
    std::filesystem::create_directories(folder + "/args/Scripta");
    std::ofstream(folder + "/args.tmi") << "BEGIN database MAIN\nEND\n";
    std::ofstream(folder + "/args/Object/game.tme")
        << "BEGIN object GAME\n  OBJECT Scripta = game\n  INTEGERS Xs = 1, 2, 3\nEND\n";
    std::string script = "branch new(e)\n lopen('args')\n";
    for (size_t i = 0; i < std::size(cases); i++)
        script += " lwriteln('mark', " + std::to_string(i) + ")\n case" + std::to_string(i) + "()\n";
    script += " sys:shutdown()\nend\n\nbranch double(x)\n return x * 2\nend\n";
    for (size_t i = 0; i < std::size(cases); i++)
        script += "\nbranch case" + std::to_string(i) + "()\n compiler array " + cases[i].mode + "\n " +
                  cases[i].body + "\nend\n";
    std::ofstream(folder + "/args/Scripta/game.tme") << script;
    return folder;
}

TEST(ArgumentLists, RepeatCountsThroughAWholeRun) {
    std::string pattern = (std::filesystem::temp_directory_path() / "tolmi_args_XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    std::string folder = writeGame(pattern);
    GameRun run = runHeadless({"--frames", "5", "args.tmi"}, folder);
    EXPECT_EQ(run.status, 0) << run.err;
    std::string printed = readFile(folder + "/args.txt");
    std::string compilerLog = readFile(folder + "/Compiler.txt");
    for (size_t i = 0; i < std::size(cases); i++) {
        std::string mark = "mark " + std::to_string(i) + " \n";
        std::string next = "mark " + std::to_string(i + 1) + " \n";
        size_t from = printed.find(mark);
        ASSERT_NE(from, std::string::npos) << cases[i].body;
        from += mark.size();
        size_t to = i + 1 < std::size(cases) ? printed.find(next, from) : printed.size();
        EXPECT_EQ(printed.substr(from, to - from), cases[i].printed) << cases[i].body;
        bool logged = compilerLog.find("Branch: case" + std::to_string(i) + "\n") != std::string::npos;
        EXPECT_EQ(logged, cases[i].logsDrop) << cases[i].body;
    }
    std::filesystem::remove_all(pattern);
}

}  // namespace
