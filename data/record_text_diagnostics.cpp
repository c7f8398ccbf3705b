#include "data/record_text_diagnostics.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <unordered_map>

#include "core/diagnostics.h"
#include "data/data_messages.h"

namespace {

// Kept beside the script engine's type table: the record reader runs before
// the engine registers its types (the configuration is read first).
const char* const kTypeWords[] = {
    "INTEGER", "FLOAT",   "VECTOR",   "ATOM",     "REFERENCE", "INSTANCE", "ARRAY",   "INTEGERS", "FLOATS",
    "VECTORS", "ATOMS",   "REFERENCES", "INSTANCES", "CLONE",  "CLONES",   "ICOLOR",  "ICOLORS",  "STRING",
    "IBRUSH",  "IOBJECT", "ITEXTURE", "ISPRITE",  "ILAYER",    "ICHANNEL", "ISAMPLE", "IPHYSICS", "IMATRIX",
    "IMENU",   "IANIMATOR", "IANIMATION", "IFX",  "IFACTORY",  "IOBJECTS", "BOOL",    "BOOLS",    "OBJECT",
};

enum class Wanted { anything, integer, number, vector };

Wanted wantedOf(const char* type) {
    if (!strcmp(type, "INTEGER") || !strcmp(type, "INTEGERS")) return Wanted::integer;
    if (!strcmp(type, "FLOAT") || !strcmp(type, "FLOATS")) return Wanted::number;
    if (!strcmp(type, "VECTOR") || !strcmp(type, "VECTORS")) return Wanted::vector;
    return Wanted::anything;
}

// The value as the author wrote it, as near as a token tells.
std::string tokenText(const Token& t) {
    if (t.kind == tokenAtom) return atomName(t.atom);
    char text[64];
    if (t.kind == tokenInteger) snprintf(text, sizeof text, "%d", t.intValue);
    else snprintf(text, sizeof text, "%g", double(t.floatValue));
    return text;
}

// "an INTEGER", "a FLOAT".
std::string withArticle(const char* type) { return (strchr("AEIOU", type[0]) ? "an " : "a ") + std::string(type); }

bool isBar(const Token& t) { return t.kind == tokenAtom && !strcmp(atomName(t.atom), "|"); }

// Vector values count only inside "|" groups, and only numbers there; true
// when nothing was named.
bool checkVectorValues(const char* file, int32_t line, const Token* values, int32_t count, const char* type,
                       const char* name) {
    bool open = false;
    for (int32_t i = 0; i < count; i++) {
        const Token& t = values[i];
        if (isBar(t)) {
            open = !open;
        } else if (!open) {
            diagWarning(file, line, DataMsg::vectorOutsideBars, tokenText(t), type, name);
            return false;
        } else if (t.kind == tokenAtom) {
            diagWarning(file, line, DataMsg::vectorNotNumber, tokenText(t), type, name);
            return false;
        }
    }
    if (open) diagWarning(file, line, DataMsg::vectorUnclosed, type, name);
    return !open;
}

// Field types that hold one value: a row of them keeps its first, a VECTOR
// its first | group. INSTANCE rows read no value at all.
const char* const kScalarWords[] = {"INTEGER", "FLOAT", "ATOM", "REFERENCE", "CLONE", "ICOLOR", "BOOL", "VECTOR"};

// Keys the engine reads with every value whatever their type word says,
// kept beside their readers: the database rows' lists and folders (a folder
// is the values' text, blanks and all), every binding of the command
// groups, the lists of the factories' templates. A null part matches any.
const struct {
    const char* rowType;
    const char* rowName;
    const char* key;
} kListKeys[] = {
    {"database", nullptr, "BusyColors"}, {"database", nullptr, "BusyBlends"}, {"database", nullptr, "BusySetup"},
    {"database", nullptr, "Flags"},      {"database", nullptr, "Compression"}, {"database", nullptr, "Source"},
    {"database", nullptr, "Resource"},   {"database", nullptr, "Save"},        {"database", nullptr, "Log"},
    {"settings", "COMMANDS", nullptr},
    {"settings", "JOYSTICK", nullptr},   {nullptr, nullptr, "AniName"},        {nullptr, nullptr, "AniStart"},
    {nullptr, nullptr, "AniStop"},       {nullptr, nullptr, "FX"},             {nullptr, nullptr, "Ani"},
    {nullptr, nullptr, "Piece"},         {nullptr, nullptr, "PiecePos"},
};

bool matches(const char* part, Atom atom) { return !part || (atom && !strcmp(part, atomName(atom))); }

bool readAsList(Atom rowType, Atom rowName, Atom key) {
    for (const auto& k : kListKeys)
        if (matches(k.rowType, rowType) && matches(k.rowName, rowName) && matches(k.key, key)) return true;
    return false;
}

bool scalarWord(const char* type) {
    for (const char* word : kScalarWords)
        if (!strcmp(type, word)) return true;
    return false;
}

// How many values (| groups for a VECTOR) the line gives.
int32_t valueCount(const char* type, const Token* values, int32_t count) {
    if (strcmp(type, "VECTOR") != 0) return count;
    int32_t bars = 0;
    for (int32_t i = 0; i < count; i++) bars += isBar(values[i]);
    return (bars + 1) / 2;
}

// "INTEGER X = 10 9 8" keeps 10.
void checkScalarCount(const char* file, int32_t line, const char* type, const char* name, const Token* values,
                      int32_t count) {
    int32_t n = valueCount(type, values, count);
    if (n < 2) return;
    bool vector = !strcmp(type, "VECTOR");
    diagWarning(file, line, DataMsg::scalarKeepsFirst, type, name, n, vector ? "vectors" : "values", withArticle(type));
}

}  // namespace

// Answers are kept per atom (atoms live for the run): long record files
// repeat a few type words.
bool recordTypeWordKnown(Atom type) {
    static std::unordered_map<Atom, bool> answers;
    auto found = answers.find(type);
    if (found != answers.end()) return found->second;
    const char* text = atomName(type);
    bool known = false;
    for (const char* word : kTypeWords) known |= !strcmp(text, word);
    answers.emplace(type, known);
    return known;
}

void recordCheckFieldLine(const char* file, int32_t line, const TokenLine& tokens, Atom rowType, Atom rowName) {
    const char* type = atomName(tokens.data[0].atom);
    const char* name = atomName(tokens.data[1].atom);
    if (!recordTypeWordKnown(tokens.data[0].atom)) {
        diagWarning(file, line, DataMsg::notAType, type, name);
        return;
    }
    const Token* values = tokens.data + 3;
    int32_t count = tokens.count - 3;
    Wanted wanted = wantedOf(type);
    if (wanted == Wanted::vector) {
        if (checkVectorValues(file, line, values, count, type, name) && scalarWord(type) &&
            !readAsList(rowType, rowName, tokens.data[1].atom))
            checkScalarCount(file, line, type, name, values, count);
        return;
    }
    for (int32_t i = 0; i < count && wanted != Wanted::anything; i++) {
        const Token& t = values[i];
        bool fits = wanted == Wanted::integer ? t.kind == tokenInteger : t.kind != tokenAtom;
        if (fits) continue;
        const char* single = wanted == Wanted::integer ? "INTEGER" : "FLOAT";
        diagWarning(file, line, DataMsg::valueNotOfType, tokenText(t), withArticle(single), name);
        return;
    }
    if (scalarWord(type) && !readAsList(rowType, rowName, tokens.data[1].atom))
        checkScalarCount(file, line, type, name, values, count);
}

void recordReportSkippedLine(const char* file, int32_t line, const char* text) {
    diagWarning(file, line, DataMsg::noFieldLine, text);
}

void recordReportNoEnd(const char* file, int32_t line, Atom type, Atom name, int32_t nextBegin) {
    std::string head = std::string("BEGIN ") + atomName(type) + (name ? " " : "") + atomName(name);
    if (nextBegin > 0)
        diagWarning(file, line, DataMsg::rowIntoBegin, head, nextBegin);
    else
        diagWarning(file, line, DataMsg::rowNoEnd, head);
}

void recordReportNoRowName(const char* file, int32_t line, Atom type) {
    if (type) diagWarning(file, line, DataMsg::rowNoName, atomName(type));
    else diagWarning(file, line, DataMsg::rowNoType);
}

void recordReportKeyTwice(const char* file, int32_t line, Atom type, Atom name, Atom key, int32_t firstLine) {
    std::string row = std::string(atomName(type)) + " " + atomName(name);
    diagWarning(file, line, DataMsg::keyGivenTwice, atomName(key), row, firstLine);
}

void recordReportRowAgain(const char* file, int32_t line, Atom type, Atom name, int32_t firstLine, bool replaces) {
    std::string row = std::string(atomName(type)) + " " + atomName(name);
    if (replaces) diagWarning(file, line, DataMsg::rowAgainReplaces, row, firstLine);
    else diagWarning(file, line, DataMsg::rowAgainIgnored, row, firstLine);
}
