// The one table of messages: every row has its own id and form, is raised by
// the code and expected by a test or a fixture, and the guide's list of
// messages holds exactly its forms, each under its rule.
#include "shell/message_table.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "game_run_support.h"

namespace {

namespace fs = std::filesystem;

std::vector<const DiagForm*> allRows() {
    std::vector<const DiagForm*> rows;
    for (std::span<const DiagForm> table : messageTables)
        for (const DiagForm& row : table) rows.push_back(&row);
    return rows;
}

// Adjacent string literals and continued expressions joined and quotes
// read, so a text a test expects stands on one line as printed.
std::string asPrinted(std::string text) {
    text = std::regex_replace(text, std::regex("\"\\s*\n\\s*(<<\\s*)?\""), "");
    text = std::regex_replace(text, std::regex("(\\+|<<)\\s*\n\\s*"), "$1 ");
    std::string out;
    for (size_t i = 0; i < text.size(); i++) {
        if (text[i] == '\\' && i + 1 < text.size() && (text[i + 1] == '"' || text[i + 1] == '\\')) i++;
        out += text[i];
    }
    return out;
}

// The files below the folder with one of the endings, as one text each.
std::vector<std::string> textsBelow(const std::string& folder, const std::set<std::string>& endings,
                                    const std::set<std::string>& leftOut = {}) {
    std::vector<std::string> texts;
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        if (!entry.is_regular_file() || !endings.count(entry.path().extension().string())) continue;
        if (leftOut.count(entry.path().filename().string())) continue;
        texts.push_back(gamerun::readFile(entry.path().string()));
    }
    return texts;
}

// The pattern of the lines a form prints: a slot is any text within one
// line of a message, an optional part may be missing, "{s}" an "s" or none;
// the message ends with its line, its text or its part of another message.
std::regex formPattern(const char* form) {
    std::string pattern;
    for (const char* p = form; *p; p++) {
        if (*p == '[') pattern += "(?:";
        else if (*p == ']') pattern += ")?";
        else if (*p == '{') {
            const char* end = strchr(p, '}');
            pattern += end - p == 2 && p[1] == 's' ? "s?" : "(?:(?!warning: |error: )[^\\\\\n])+?";
            p = end;
        } else {
            if (strchr("\\^$.|?*+()[]{}", *p)) pattern += '\\';
            pattern += *p;
        }
    }
    return std::regex(pattern + "(?=\\\\n|\"|\\)|;|\\.?$)");
}

// The longest run of the form's own text, to find the lines worth matching.
std::string longestLiteral(const char* form) {
    std::string best, run;
    int depth = 0;
    for (const char* p = form;; p++) {
        bool cut = !*p || *p == '{' || *p == '[' || *p == ']';
        if (cut) {
            if (depth == 0 && run.size() > best.size()) best = run;
            run.clear();
            if (!*p) break;
            if (*p == '{') p = strchr(p, '}');
            else depth += *p == '[' ? 1 : -1;
            continue;
        }
        run += *p;
    }
    return best;
}

TEST(MessageTable, EveryRowHasItsOwnIdAndFormAndIsRaisedByTheCode) {
    std::string code;
    for (const char* layer : {"core", "data", "script", "render", "objects", "shell"})
        for (const auto& entry : fs::recursive_directory_iterator(std::string(TOLMI_SOURCE) + "/" + layer)) {
            std::string name = entry.path().filename().string();
            bool source = entry.path().extension() == ".cpp" || entry.path().extension() == ".h";
            if (entry.is_regular_file() && source && name.find("_messages.h") == std::string::npos)
                code += gamerun::readFile(entry.path().string());
        }
    std::set<std::string> ids, forms;
    for (const DiagForm* row : allRows()) {
        SCOPED_TRACE(row->id);
        EXPECT_TRUE(ids.insert(row->id).second) << "a second row of the id";
        EXPECT_TRUE(forms.insert(row->form).second) << "a second row of the form " << row->form;
        EXPECT_GE(diagFormSlots(row->form), 0) << row->form;
        EXPECT_STRNE(row->rule, "");
        EXPECT_NE(code.find(std::string("Msg::") + row->id), std::string::npos) << "no code raises it";
    }
}

TEST(MessageTable, EveryRowIsExpectedByATestOrAFixture) {
    const std::string source = TOLMI_SOURCE;
    std::vector<std::string> texts =
        textsBelow(source + "/tests", {".cpp", ".h", ".txt", ".tme", ".tmi", ".md"}, {"message_table_test.cpp"});
    // The guide's examples show what their runs print.
    std::istringstream guide(gamerun::readFile(source + "/docs/language.md"));
    bool inStderr = false;
    std::string shown;
    for (std::string line; std::getline(guide, line);) {
        if (line.rfind("```", 0) == 0) inStderr = line == "```stderr";
        else if (inStderr) shown += line + "\n";
    }
    texts.push_back(shown);
    std::vector<std::string> lines;
    for (const std::string& text : texts) {
        std::istringstream in(asPrinted(text));
        for (std::string line; std::getline(in, line);) lines.push_back(line);
    }
    for (const DiagForm* row : allRows()) {
        std::regex pattern = formPattern(row->form);
        std::string literal = longestLiteral(row->form);
        bool found = false;
        for (size_t i = 0; i < lines.size() && !found; i++)
            found = lines[i].find(literal) != std::string::npos && std::regex_search(lines[i], pattern);
        EXPECT_TRUE(found) << row->id << ": no test or fixture expects \"" << row->form << "\"";
    }
}

// "### Every message" in the guide: a line "**rule**: ..." starts the list of
// a rule, and each item "- `form`" of it is a row of that rule.
TEST(MessageTable, TheGuideListsEveryRowUnderItsRule) {
    std::istringstream guide(gamerun::readFile(std::string(TOLMI_DOCS) + "/language.md"));
    std::map<std::string, std::string> listed;  // form -> rule
    std::vector<std::string> faults;
    bool inList = false;
    std::string rule;
    for (std::string line; std::getline(guide, line);) {
        if (line.rfind("#", 0) == 0) {
            inList = line == "### Every message";
            continue;
        }
        if (!inList) continue;
        if (line.rfind("**", 0) == 0) rule = line.substr(2, line.find("**", 2) - 2);
        if (line.rfind("- `", 0) != 0) continue;
        std::string form = line.substr(3, line.find('`', 3) - 3);
        if (!listed.emplace(form, rule).second) faults.push_back("listed twice: " + form);
    }
    ASSERT_FALSE(listed.empty()) << "no list of messages";
    for (const DiagForm* row : allRows()) {
        auto at = listed.find(row->form);
        if (at == listed.end()) {
            faults.push_back(std::string("not listed: ") + row->form);
            continue;
        }
        if (at->second != row->rule) faults.push_back("listed under " + at->second + ", its rule is " + row->rule);
        listed.erase(at);
    }
    for (const auto& [form, rule] : listed) faults.push_back("no row of the form: " + form);
    for (const std::string& fault : faults) ADD_FAILURE() << fault;
}

}  // namespace
