// The examples of the language guide are games under fixtures/guide: every
// file the guide shows must be the fixture's own, and every log it shows
// must be what the headless program writes when it runs the game. Its
// reference tables must list exactly the built-ins, engine-class methods,
// operators and queries the engine has.
//
// In docs/language.md a line "<!-- example: NAME -->" starts an example; it
// runs to the next such line or the next heading. Words after the name are
// further arguments of the headless run ("--frame-ms 100" for an example
// whose log depends on the length of its frames); a first word "window"
// runs the window program on SDL's dummy drivers instead, for an example
// that needs the keyboard ("window --keys 2+32,3-32"). Each fenced block of an
// example names a path of the game's folder after its language word:
// "log" blocks are files the run writes, the others files of the fixture.
// A "stderr" block, with no path, holds the diagnostic lines the run prints
// on standard error.
#include <gtest/gtest.h>

#include <cstdlib>
#include <iostream>
#include <map>
#include <set>
#include <sstream>

#include "data/data_record.h"
#include "data/database.h"
#include "data/settings.h"
#include "game_run_support.h"
#include "objects/factories.h"
#include "script/builtin_registry.h"
#include "script/compiler_setup.h"
#include "script/engine_kinds.h"
#include "script/method_tables.h"
#include "shell/command_sets.h"
#include "shell/display.h"
#include "shell/input.h"
#include "shell/install.h"
#include "shell/sound.h"
#include "shell/startup.h"
#include "shell_test_support.h"
#include "tests/data/game_test_support.h"

namespace {

using namespace gamerun;

const std::string guidePath = std::string(TOLMI_DOCS) + "/language.md";
const std::string guideFixtures = std::string(TOLMI_FIXTURES) + "/guide";

struct ShownFile {
    std::string path;  // inside the game's folder
    std::string text;
    bool written = false;  // a "log" block: written by the run
    int line = 0;          // of the guide, for messages
    bool standardError = false;  // a "stderr" block: the run's diagnostic lines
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
            if (current && language == "stderr" && path.empty()) {
                current->files.push_back({"", "", true, number, true});
                sink = &current->files.back().text;
            } else if (current && !path.empty()) {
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

// The lines of standard error that name a problem (the channel's lines).
std::string diagnosticLinesOf(const std::string& err) {
    std::string out;
    std::istringstream in(err);
    for (std::string line; std::getline(in, line);)
        if (line.find("warning: ") != std::string::npos || line.find("error: ") != std::string::npos) out += line + "\n";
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
        bool window = !example.arguments.empty() && example.arguments[0] == "window";
        arguments.insert(arguments.end(), example.arguments.begin() + (window ? 1 : 0), example.arguments.end());
        arguments.push_back(example.name + "/" + example.name + ".tmi");
        GameRun run = window ? runWindow(arguments, copy.root) : runHeadless(arguments, copy.root);
        EXPECT_EQ(run.status, 0) << where << ": " << run.err;
        bool showsCompileLog = false;
        for (const ShownFile& file : example.files) {
            if (file.standardError) {
                EXPECT_EQ(diagnosticLinesOf(run.err), file.text) << where << ": standard error (guide line " << file.line << ")";
                continue;
            }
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

// The lines of the section under the heading, up to the next heading.
std::vector<std::string> sectionLines(const std::string& text, const std::string& heading) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    bool inside = false;
    for (std::string line; std::getline(in, line);) {
        if (line.rfind("#", 0) == 0) inside = line == heading;
        else if (inside) lines.push_back(line);
    }
    return lines;
}

// The cells of a table row, without the outer bars and blanks.
std::vector<std::string> rowCells(const std::string& line) {
    std::vector<std::string> cells;
    if (line.rfind("| ", 0) != 0) return cells;
    std::istringstream in(line.substr(1));
    for (std::string cell; std::getline(in, cell, '|');) {
        cell.erase(0, cell.find_first_not_of(' '));
        cell.erase(cell.find_last_not_of(' ') + 1);
        cells.push_back(cell);
    }
    return cells;
}

// The text of a cell that is one code span: `x`, or `` x `` for a text
// holding a backquote.
std::string unquoted(const std::string& cell) {
    if (cell.size() >= 6 && cell.rfind("`` ", 0) == 0 && cell.compare(cell.size() - 3, 3, " ``") == 0)
        return cell.substr(3, cell.size() - 6);
    return cell.size() >= 2 && cell.front() == '`' && cell.back() == '`' ? cell.substr(1, cell.size() - 2) : "";
}

std::string codeSpan(const std::string& text) {
    return text.find('`') == std::string::npos ? "`" + text + "`" : "`` " + text + " ``";
}

// The key-name table holds every key the keyboard device names (SDL's
// names as the engine spells them), with its code, four keys to a row.
TEST(LanguageGuide, TheKeyTableIsTheEnginesKeyNames) {
    ASSERT_TRUE(shelltest::sdlVideoUp()) << SDL_GetError();
    ASSERT_TRUE(inputStartup());
    std::set<std::pair<std::string, std::string>> engine, guide;  // name and code
    const std::string unknown = "UNKNOWN_KEY";
    for (int32_t code = 0; code < inputKeyCount; code++) {
        std::string name = atomName(input.keyNames[code]);
        if (name != unknown) engine.insert({name, std::to_string(code)});
    }
    for (const std::string& line : sectionLines(readFile(guidePath), "### Key names")) {
        std::vector<std::string> cells = rowCells(line);
        for (size_t i = 0; i + 1 < cells.size(); i += 2)
            if (!unquoted(cells[i]).empty()) guide.insert({unquoted(cells[i]), cells[i + 1]});
    }
    EXPECT_EQ(guide, engine);
    if (guide != engine) {
        std::string table;  // the table as it should read
        int n = 0;
        for (int32_t code = 0; code < inputKeyCount; code++) {
            std::string name = atomName(input.keyNames[code]);
            if (name == unknown) continue;
            table += (n % 4 == 0 ? "| " : " | ") + codeSpan(name) + " | " + std::to_string(code);
            if (++n % 4 == 0) table += " |\n";
        }
        std::cout << table << "\n";
    }
}

// Every settings key the start-up, the display, the sound, the databases
// the command sets and the factories look up by name has its row in the
// settings reference, and every row there is looked up. The OBJECT lines of
// the command groups are found by their position instead.
TEST(LanguageGuide, TheSettingsReferenceListsEveryKeyTheEngineReads) {
    static std::set<std::string>* looked;
    std::set<std::string> read = {"COMMANDS Device", "COMMANDS DeviceID", "JOYSTICK Device", "JOYSTICK DeviceID"};
    looked = &read;
    gametest::GameFolder game;
    std::string groups;
    for (const char* group : {"VISUAL", "PLUMBEX", "DISPLAY", "COMMANDS", "JOYSTICK"})
        groups += std::string("BEGIN settings ") + group + "\nEND\n";
    // Exported at start-up: the packed file's chunk options are read too.
    game.write("g.tmi", groups + "BEGIN settings SOUND\n  INTEGER Disable = 1\nEND\n"
                                 "BEGIN database MAIN\n  ATOMS Flags = INSTALL EXPORT\nEND\n"
                                 "BEGIN database EXTRA\nEND\n");
    game.write("g/Object/game.tme", "BEGIN game GAME\nEND\n");
    shellInstall();
    ASSERT_TRUE(shelltest::sdlVideoUp()) << SDL_GetError();
    ASSERT_TRUE(inputStartup());
    databaseStartup(atomIntern("g"));
    recordFieldWatch = [](const DataRecord* record, Atom name) {
        if (record != settingsMain()) return;
        std::string type = atomName(recordRowType(record));
        if (type == "settings") looked->insert(std::string(atomName(recordRowName(record))) + " " + atomName(name));
        if (type == "database") looked->insert("database " + std::string(atomName(name)));
    };
    startupReadVisual();
    startupSeed(0);
    displayReadSettings();
    soundStartup();
    loadCommandSets();
    databaseSetup();
    factoriesLoad();
    recordFieldWatch = nullptr;
    std::set<std::string> guide;
    for (const std::string& line : sectionLines(readFile(guidePath), "### Settings reference")) {
        std::vector<std::string> cells = rowCells(line);
        if (cells.size() >= 2 && !unquoted(cells[0]).empty() && !unquoted(cells[1]).empty())
            guide.insert(unquoted(cells[0]) + " " + unquoted(cells[1]));
    }
    EXPECT_EQ(guide, read);
    factoriesFree();
}

}  // namespace
