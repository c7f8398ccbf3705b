// The examples of the language guide are games under fixtures/guide: every
// file the guide shows must be the fixture's own, and every log it shows
// must be what the headless program writes when it runs the game. Its
// reference tables must list exactly the built-ins, engine-class methods,
// operators and queries the engine has.
//
// In docs/language.md a line "<!-- example: NAME -->" starts an example; it
// runs to the next such line or the next heading. Words after the name are
// further arguments of the headless run ("--frame-ms 100" for an example
// whose log depends on the length of its frames). Each fenced block of an
// example names a path of the game's folder after its language word:
// "log" blocks are files the run writes, the others files of the fixture.
#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <set>
#include <sstream>

#include "game_run_support.h"
#include "script/builtin_registry.h"
#include "script/compiler_setup.h"
#include "script/engine_kinds.h"
#include "script/method_tables.h"
#include "shell/install.h"

namespace {

using namespace gamerun;

const std::string guidePath = std::string(TOLMI_DOCS) + "/language.md";
const std::string guideFixtures = std::string(TOLMI_FIXTURES) + "/guide";

struct ShownFile {
    std::string path;  // inside the game's folder
    std::string text;
    bool written = false;  // a "log" block: written by the run
    int line = 0;          // of the guide, for messages
};

struct Example {
    std::string name;
    std::vector<std::string> arguments;
    int line = 0;
    std::vector<ShownFile> files;
};

struct Guide {
    std::vector<Example> examples;
    std::vector<std::string> faults;  // blocks the reading could not place
};

Guide readGuide(const std::string& text) {
    Guide guide;
    std::istringstream in(text);
    const std::string marker = "<!-- example: ";
    Example* current = nullptr;
    bool inBlock = false;
    std::string unplaced;  // the text of a block that belongs to no example
    std::string* sink = nullptr;
    int number = 0;
    for (std::string line; std::getline(in, line);) {
        number++;
        if (inBlock) {
            if (line == "```")
                inBlock = false;
            else
                *sink += line + "\n";
            continue;
        }
        if (line.rfind(marker, 0) == 0 && line.size() > marker.size() + 4 &&
            line.compare(line.size() - 4, 4, " -->") == 0) {
            std::istringstream words(line.substr(marker.size(), line.size() - marker.size() - 4));
            Example example;
            example.line = number;
            words >> example.name;
            for (std::string word; words >> word;) example.arguments.push_back(word);
            guide.examples.push_back(example);
            current = &guide.examples.back();
        } else if (line.rfind("#", 0) == 0) {
            current = nullptr;
        } else if (line.rfind("```", 0) == 0) {
            std::istringstream info(line.substr(3));
            std::string language, path;
            info >> language >> path;
            inBlock = true;
            if (current && !path.empty()) {
                current->files.push_back({path, "", language == "log", number});
                sink = &current->files.back().text;
            } else {
                guide.faults.push_back("line " + std::to_string(number) + ": a block outside an example or without a path");
                sink = &unplaced;
            }
        }
    }
    if (inBlock) guide.faults.push_back("the last block is not closed");
    return guide;
}

// The rows of the reference tables by the heading of their section: each
// name in backquotes in a row's first cell, with the row's second cell.
using TableRows = std::map<std::string, std::map<std::string, std::string>>;

TableRows referenceRows(const std::string& text) {
    TableRows rows;
    std::istringstream in(text);
    std::string heading;
    bool inBlock = false;
    for (std::string line; std::getline(in, line);) {
        if (line.rfind("```", 0) == 0) inBlock = !inBlock;
        if (inBlock) continue;
        if (line.rfind("#", 0) == 0) heading = line.rfind("### ", 0) == 0 ? line.substr(4) : "";
        if (heading.empty() || line.rfind("| ", 0) != 0) continue;
        size_t end = line.find(" |", 1);
        if (end == std::string::npos) continue;
        std::string cell = line.substr(2, end - 2);
        size_t next = line.find(" |", end + 2);
        std::string second = next == std::string::npos ? "" : line.substr(end + 3, next - end - 3);
        for (size_t open = cell.find('`'); open != std::string::npos; open = cell.find('`', open)) {
            size_t close = cell.find('`', open + 1);
            if (close == std::string::npos) break;
            rows[heading][cell.substr(open + 1, close - open - 1)] = second;
            open = close + 1;
        }
    }
    return rows;
}

// The names of one section's rows.
std::set<std::string> rowNames(const TableRows& rows, const std::string& heading) {
    std::set<std::string> names;
    auto it = rows.find(heading);
    if (it != rows.end())
        for (const auto& [name, second] : it->second) names.insert(name);
    return names;
}

// Each line without its trailing blanks: the log writers end values with a
// blank, which a guide's text need not keep.
std::string trimLineEnds(const std::string& text) {
    std::string out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        line.erase(line.find_last_not_of(" \t") + 1);
        out += line + "\n";
    }
    return out;
}

// A copy of one example's game in a fresh temporary folder, removed afterwards.
struct ExampleCopy {
    std::string root;
    explicit ExampleCopy(const std::string& name) {
        std::string pattern = (std::filesystem::temp_directory_path() / "tolmi_guide_XXXXXX").string();
        if (!mkdtemp(pattern.data())) return;
        root = pattern;
        std::filesystem::copy(guideFixtures + "/" + name, root + "/" + name,
                              std::filesystem::copy_options::recursive);
    }
    ~ExampleCopy() {
        std::error_code ec;
        if (!root.empty()) std::filesystem::remove_all(root, ec);
    }
};

TEST(LanguageGuide, EveryExampleIsAFixtureGameWhoseLogIsShown) {
    Guide guide = readGuide(readFile(guidePath));
    EXPECT_TRUE(guide.faults.empty()) << guide.faults.front();
    ASSERT_FALSE(guide.examples.empty()) << guidePath;
    std::set<std::string> names;
    for (const Example& example : guide.examples) {
        const std::string where = example.name + " (guide line " + std::to_string(example.line) + ")";
        EXPECT_TRUE(names.insert(example.name).second) << where << ": a second example of that name";
        const std::string folder = guideFixtures + "/" + example.name;
        ASSERT_TRUE(std::filesystem::is_directory(folder)) << where << ": no fixture " << folder;
        int logs = 0;
        for (const ShownFile& file : example.files) {
            if (file.written) {
                logs++;
                continue;
            }
            EXPECT_EQ(file.text, readFile(folder + "/" + file.path))
                << where << ": the guide's " << file.path << " (line " << file.line << ") differs from the fixture";
        }
        EXPECT_GT(logs, 0) << where << ": no log shown";

        ExampleCopy copy(example.name);
        ASSERT_FALSE(copy.root.empty());
        // The examples end themselves; the frame limit only keeps a fault from hanging the test.
        std::vector<std::string> arguments = {"--frames", "200"};
        arguments.insert(arguments.end(), example.arguments.begin(), example.arguments.end());
        arguments.push_back(example.name + "/" + example.name + ".tmi");
        GameRun run = runHeadless(arguments, copy.root);
        EXPECT_EQ(run.status, 0) << where << ": " << run.err;
        bool showsCompileLog = false;
        for (const ShownFile& file : example.files) {
            if (!file.written) continue;
            showsCompileLog |= file.path == "Compiler.txt";
            std::string written = readFile(copy.root + "/" + example.name + "/" + file.path);
            EXPECT_EQ(trimLineEnds(written), trimLineEnds(file.text))
                << where << ": " << file.path << " (guide line " << file.line << ")";
        }
        // An example that shows no compile log compiles without an error.
        if (!showsCompileLog) {
            EXPECT_FALSE(std::filesystem::exists(copy.root + "/" + example.name + "/Compiler.txt"))
                << where << ": " << readFile(copy.root + "/" + example.name + "/Compiler.txt");
        }
    }
    // No fixture lies unused.
    for (const auto& entry : std::filesystem::directory_iterator(guideFixtures))
        EXPECT_EQ(names.count(entry.path().filename().string()), 1u)
            << entry.path() << " is no example of the guide";
}

// Every built-in the registry answers has its row under a heading
// "Built-ins ...", and every row there names a built-in.
TEST(LanguageGuide, TheReferenceListsEveryBuiltin) {
    std::set<std::string> rows;
    TableRows tables = referenceRows(readFile(guidePath));
    for (const auto& [heading, names] : tables)
        if (heading.rfind("Built-ins", 0) == 0) rows.merge(rowNames(tables, heading));
    shellInstall();
    builtinLookup(0);
    std::set<std::string> registered;
    for (Atom name : builtinRegistry.builtinNames) {
        registered.insert(atomName(name));
        EXPECT_EQ(rows.count(atomName(name)), 1u) << "no row for the built-in " << atomName(name);
    }
    for (const std::string& name : rows)
        EXPECT_EQ(registered.count(name), 1u) << "a row for " << name << ", which is no built-in";
}

// Every method of every engine class has its row under "Class `name`",
// and every row there names one of its methods.
TEST(LanguageGuide, TheReferenceListsEveryEngineMethod) {
    std::map<std::string, std::set<std::string>> rows;  // by class name
    TableRows tables = referenceRows(readFile(guidePath));
    for (const auto& [heading, names] : tables) {
        size_t open = heading.find('`');
        size_t close = heading.find('`', open + 1);
        if (heading.rfind("Class `", 0) == 0 && close != std::string::npos)
            rows[heading.substr(open + 1, close - open - 1)] = rowNames(tables, heading);
    }
    shellInstall();
    builtinLookup(0);
    const MethodRegistry& m = methodRegistry;
    for (int32_t kind = 0; kind < kEngineKindCount; kind++) {
        if (m.methodFirst[kind] == m.methodEnd[kind]) continue;
        const std::string cls = atomName(engineKinds.kindClassNames[kind]);
        std::set<std::string> own;
        for (int32_t i = m.methodFirst[kind]; i < m.methodEnd[kind]; i++) {
            std::string name = atomName(m.methodNames[size_t(i)]);
            own.insert(name);
            EXPECT_EQ(rows[cls].count(name), 1u) << "no row for " << cls << "." << name;
        }
        for (const std::string& name : rows[cls])
            EXPECT_EQ(own.count(name), 1u) << "a row for " << cls << "." << name << ", which is no method";
    }
}

// The operators the compiler knows have their rows, binary ones with their
// binding strength; the prefix words and the queries likewise.
TEST(LanguageGuide, TheReferenceListsEveryOperatorAndQuery) {
    TableRows tables = referenceRows(readFile(guidePath));
    compilerInit();
    const CompilerState& c = compilerState;
    std::set<std::string> binary;
    for (const OperatorEntry* e = c.operatorList; e; e = e->next) {
        std::string spelling = std::string(atomName(e->first)) + (e->second ? atomName(e->second) : "");
        binary.insert(spelling);
        auto row = tables["Operators"].find(spelling);
        if (row == tables["Operators"].end()) {
            ADD_FAILURE() << "no row for the operator " << spelling;
            continue;
        }
        EXPECT_EQ(row->second, std::to_string(std::abs(e->precedence))) << "the strength of " << spelling;
    }
    EXPECT_EQ(rowNames(tables, "Operators"), binary);
    std::set<std::string> prefix, queries;
    for (int32_t i = 0; i < c.unaryOperatorNames.count; i++) prefix.insert(atomName(c.unaryOperatorNames.data[i]));
    for (int32_t i = 0; i < c.objectQueryNames.count; i++) queries.insert(atomName(c.objectQueryNames.data[i]));
    EXPECT_EQ(rowNames(tables, "Prefix operators"), prefix);
    EXPECT_EQ(rowNames(tables, "Queries"), queries);
}

}  // namespace
