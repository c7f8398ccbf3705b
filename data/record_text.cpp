#include "data/record_text.h"

#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "data/hooks.h"
#include "data/record_text_diagnostics.h"
#include "data/row_sites.h"
#include "data/settings.h"
#include "data/tokenizer.h"
#include "data/vfs.h"

namespace {

// The keywords and punctuation of the text form, interned once per call.
struct TextAtoms {
    Atom begin, end, pragma, combine, equals, bar, vector, vectors;
    Atom modes[5];
};

TextAtoms textAtoms() {
    return TextAtoms{atomIntern("BEGIN"),
                     atomIntern("END"),
                     atomIntern("PRAGMA"),
                     atomIntern("combine"),
                     atomIntern("="),
                     atomIntern("|"),
                     atomIntern("VECTOR"),
                     atomIntern("VECTORS"),
                     {atomIntern("APPEND"), atomIntern("OVERWRITE"), atomIntern("DUPLICATE"),
                      atomIntern("RESET"), atomIntern("IGNORE")}};
}

int32_t modeOf(const TextAtoms& k, Atom mode) {
    for (int32_t m = 0; m < 5; m++)
        if (k.modes[m] == mode) return m;
    return -1;
}

// One field line of the row being read; its values sit in the scratch list.
struct PendingField {
    Atom type, name;
    int32_t first, count;
};

struct MergeState {
    DataRecord* record;
    int32_t mode;
    TextAtoms k;
    std::vector<PendingField> fields;
    std::vector<Token> values;
    // First row of each (type, name); built on the first lookup, then kept up
    // to date as rows are appended, so merging stays linear in the rows.
    std::unordered_map<uint64_t, int32_t> firstRow;
    bool rowsIndexed = false;
    // The origin of the lines; without a file nothing is reported.
    const char* file = nullptr;
    const std::vector<int32_t>* sourceLines = nullptr;
    RecordFieldCheck fieldCheck = nullptr;
    // The BEGIN line of each (type, name) this text gave, and how many rows
    // of it came so far.
    std::unordered_map<uint64_t, int32_t> rowsOfText;
    std::unordered_map<uint64_t, int32_t> rowCounts;
};

int32_t sourceLineOf(const MergeState& s, int32_t i) {
    return s.sourceLines && i >= 0 && size_t(i) < s.sourceLines->size() ? (*s.sourceLines)[size_t(i)] : 0;
}

uint64_t rowKey(Atom type, Atom name) { return (uint64_t(uint32_t(type)) << 32) | uint32_t(name); }

// A StringList push whose capacity doubles, so long texts build in linear time.
SharedString* linesPush(StringList& list) {
    if (list.count == list.capacity) stringListReserve(list, list.capacity * 2 + 1);
    return stringListPush(list);
}

void linesPushText(StringList& list, const std::string& text) {
    stringAssignText(*linesPush(list), text.data(), int32_t(text.size()));
}

// ---- logical lines ----

struct LineJoiner {
    StringList lines;
    std::vector<int32_t> sourceLines;  // per logical line, the source line it begins on
    std::string pending;               // the logical line being built
    int32_t pendingLine = 0;
    bool hasPending = false;
    std::string line;

    void flush() {
        if (hasPending) {
            linesPushText(lines, pending);
            sourceLines.push_back(pendingLine);
        }
        hasPending = false;
    }

    void physicalLine(const char* b, const char* e, int32_t number) {
        while (e > b && uint8_t(e[-1]) <= 0x20) e--;
        if (e == b) return;
        line.assign(b, e);
        size_t cut = line.size();
        for (size_t i = 0; i < line.size(); i++) {
            char c = line[i];
            if (c == '\'' || c == ',' || c == '{' || c == '}') line[i] = ' ';
            else if (c == ';' || (c == '/' && i + 1 < line.size() && line[i + 1] == '/')) {
                cut = i;
                break;
            }
        }
        line.resize(cut);
        size_t first = 0, last = line.size();
        while (first < last && charIsBlank(line[first])) first++;
        while (last > first && charIsBlank(line[last - 1])) last--;
        line = line.substr(first, last - first);
        if (!line.empty() && (line[0] == '=' || line[0] == '#')) {
            if (!hasPending) return;
            line[0] = ' ';
            pending += line;
            return;
        }
        flush();
        pending.swap(line);
        pendingLine = number;
        hasPending = true;
    }
};

LineJoiner joinText(const char* text, int64_t length) {
    LineJoiner joiner;
    const char* p = text;
    const char* end = text + (text && length > 0 ? length : 0);
    for (int32_t number = 1; p < end; number++) {
        const char* q = p;
        while (q < end && *q != '\r' && *q != '\n') q++;
        joiner.physicalLine(p, q, number);
        if (q < end) q += (*q == '\r' && q + 1 < end && q[1] == '\n') ? 2 : 1;
        p = q;
    }
    joiner.flush();
    return joiner;
}

// ---- rows ----

void readVectorGroups(const TokenLine& line, const TextAtoms& k, std::vector<Token>& out) {
    bool open = false;
    int32_t taken = 0;
    for (int32_t i = 0; i < line.count; i++) {
        const Token& t = line.data[i];
        if (tokenIsAtom(t, k.bar)) {
            if (open) {
                for (; taken < 4; taken++) out.push_back(tokenMakeFloat(0.0f));
            }
            open = !open;
            taken = 0;
        } else if (open && t.kind != tokenAtom && taken < 4) {
            out.push_back(tokenMakeFloat(t.kind == tokenFloat ? t.floatValue : float(t.intValue)));
            taken++;
        }
    }
}

bool isFieldLine(const TokenLine& line, const TextAtoms& k) {
    const Token* t = line.data;
    return line.count >= 3 && t[0].kind == tokenAtom && t[1].kind == tokenAtom && tokenIsAtom(t[2], k.equals);
}

// A line inside a row that is no field line: a "BEGIN" says the row lacks
// its "END", anything else but an empty line is skipped. Skipped lines are
// named once the row's "END" comes: a row that runs to the end of the file
// (over script text, say) is named alone.
struct RowNotes {
    int32_t nestedBegin = 0;  // the source line of the first "BEGIN" inside the row
    std::vector<std::pair<int32_t, std::string>> skipped;
    std::vector<std::pair<Atom, int32_t>> keys;  // each key of the row with its line
};

void noteOtherLine(MergeState& s, const TokenLine& line, const StringList& lines, int32_t i, RowNotes& notes) {
    if (!s.file || line.count == 0) return;
    if (tokenIsAtom(line.data[0], s.k.begin)) {
        if (notes.nestedBegin == 0) notes.nestedBegin = sourceLineOf(s, i);
        return;
    }
    notes.skipped.emplace_back(sourceLineOf(s, i), stringChars(lines.items[i]));
}

void reportRowNotes(const MergeState& s, const RowNotes& notes, int32_t headLine, Atom type, Atom name) {
    for (const auto& [line, text] : notes.skipped) recordReportSkippedLine(s.file, line, text.c_str());
    if (notes.nestedBegin > 0) recordReportNoEnd(s.file, headLine, type, name, notes.nestedBegin);
}

// Settings groups are left to their own check, which knows the groups whose
// reader takes every line (COMMANDS binds each one); a global given twice
// is named by the class builder.
bool keysOnceIn(Atom rowType) {
    static const Atom settings = atomIntern("settings"), global = atomIntern("global");
    return rowType != settings && rowType != global;
}

void noteFieldLine(MergeState& s, const TokenLine& line, Atom rowType, Atom rowName, int32_t head, int32_t i,
                   int32_t occurrence, RowNotes& notes) {
    if (!s.file) return;
    int32_t at = sourceLineOf(s, i);
    recordCheckFieldLine(s.file, at, line, rowType, rowName);
    Atom key = line.data[1].atom;
    rowFieldSiteNote(rowType, rowName, occurrence, key, s.file, at, s.record);
    for (const auto& [seen, seenLine] : notes.keys)
        if (seen == key && keysOnceIn(rowType)) {
            recordReportKeyTwice(s.file, at, rowType, rowName, key, seenLine);
            break;
        }
    notes.keys.emplace_back(key, at);
    if (s.fieldCheck) s.fieldCheck(s.file, at, rowType, rowName, line.data[0].atom, line.data[1].atom);
    if (s.record == settingsMain() && dataHooks.configFieldCheck)
        dataHooks.configFieldCheck(s.file, at, sourceLineOf(s, head), rowType, rowName, line);
}

// Reads field lines from line i up to "END"; false when the lines end first.
// The row head is line head.
bool readRowFields(MergeState& s, const StringList& lines, int32_t& i, int32_t head, Atom type, Atom name,
                   int32_t occurrence) {
    s.fields.clear();
    s.values.clear();
    RowNotes notes;
    while (i < lines.count) {
        TokenLines tokens = tokenizeLines(stringChars(lines.items[i++]));
        const TokenLine& line = tokens.items[0];
        const Token* t = line.data;
        if (line.count >= 1 && tokenIsAtom(t[0], s.k.end)) {
            tokenLinesRelease(tokens);
            if (s.file) reportRowNotes(s, notes, sourceLineOf(s, head), type, name);
            return true;
        }
        if (isFieldLine(line, s.k)) {
            PendingField field{t[0].atom, t[1].atom, int32_t(s.values.size()), 0};
            if (field.type == s.k.vector || field.type == s.k.vectors) readVectorGroups(line, s.k, s.values);
            else s.values.insert(s.values.end(), t + 3, t + line.count);
            field.count = int32_t(s.values.size()) - field.first;
            s.fields.push_back(field);
            noteFieldLine(s, line, type, name, head, i - 1, occurrence, notes);
        } else {
            noteOtherLine(s, line, lines, i - 1, notes);
        }
        tokenLinesRelease(tokens);
    }
    if (s.file) recordReportNoEnd(s.file, sourceLineOf(s, head), type, name, 0);
    return false;
}

int32_t addPendingField(MergeState& s, const PendingField& f) {
    return recordAddField(s.record, f.type, f.name, s.values.data() + f.first, f.count);
}

// Appends every pending field to the row's columns.
void appendFields(MergeState& s, int32_t row) {
    int32_t n = int32_t(s.fields.size());
    if (n == 0) return;
    SharedArray<int32_t>& columns = s.record->rowFields.items[row];
    arrayMakeUnique(columns);
    int32_t base = columns.count;
    arrayGrow(columns, n);
    for (int32_t j = 0; j < n; j++) {
        int32_t field = addPendingField(s, s.fields[j]);
        s.record->rowFields.items[row].data[base + j] = field;
    }
}

int32_t findFirstRow(MergeState& s, Atom type, Atom name) {
    DataRecord* r = s.record;
    if (!s.rowsIndexed) {
        int32_t rows = recordRowCount(r);
        for (int32_t i = 0; i < rows; i++) s.firstRow.emplace(rowKey(r->rowTypes.data[i], r->rowNames.data[i]), i);
        s.rowsIndexed = true;
    }
    auto found = s.firstRow.find(rowKey(type, name));
    return found == s.firstRow.end() ? -1 : found->second;
}

void appendRow(MergeState& s, Atom type, Atom name) {
    recordAddRow(s.record, type, name);
    int32_t row = s.record->cursor;
    if (s.rowsIndexed) s.firstRow.emplace(rowKey(type, name), row);
    appendFields(s, row);
}

void overwriteFields(MergeState& s, int32_t row) {
    DataRecord* r = s.record;
    for (const PendingField& f : s.fields) {
        const SharedArray<int32_t>& columns = r->rowFields.items[row];
        int32_t match = -1;
        for (int32_t c = 0; c < columns.count && match < 0; c++) {
            int32_t field = columns.data[c];
            if (field >= 0 && field < r->fieldTypes.count && field < r->fieldNames.count &&
                r->fieldTypes.data[field] == f.type && r->fieldNames.data[field] == f.name)
                match = field;
        }
        if (match >= 0 && match < r->fieldValues.count && match < r->fieldKinds.count) {
            recordSetField(r, match, f.type, f.name, s.values.data() + f.first, f.count);
        } else {
            int32_t field = addPendingField(s, f);
            SharedArray<int32_t>& own = r->rowFields.items[row];
            arrayMakeUnique(own);
            *arrayGrow(own, 1) = field;
        }
    }
}

void mergeRow(MergeState& s, Atom type, Atom name) {
    if (type == 0 || name == 0) {
        busySignalRedraw(0);
        return;
    }
    int32_t row = s.mode == mergeDuplicate ? -1 : findFirstRow(s, type, name);
    if (row < 0) {
        appendRow(s, type, name);
    } else if (s.mode == mergeIgnore) {
        return;
    } else if (s.mode == mergeReset) {
        arrayClear(s.record->rowFields.items[row]);
        appendFields(s, row);
    } else if (s.mode == mergeOverwrite) {
        overwriteFields(s, row);
    } else {
        appendFields(s, row);
    }
    busySignalRedraw(0);
}

// Atom of a token that is an atom, else 0.
Atom atomOf(const TokenLine& line, int32_t i) {
    return i < line.count && line.data[i].kind == tokenAtom ? line.data[i].atom : 0;
}

// ---- writing ----

void padTo(std::string& line, size_t column) {
    if (line.size() < column) line.append(column - line.size(), ' ');
    else line.append("  ");
}

void rowTextInto(const TextAtoms& k, const DataRecord* record, Atom type, Atom name, StringList& out) {
    std::string line = "BEGIN";
    padTo(line, 22);
    line += atomName(type);
    padTo(line, 76);
    line += atomName(name);
    linesPushText(out, line);
    int32_t columns = recordFieldCount(record);
    char number[textNumberMax];
    for (int32_t c = 0; c < columns; c++) {
        int32_t field = recordFieldNumberAt(record, c);
        Atom fieldType = recordFieldTypeAt(record, c), fieldName = recordFieldNameAt(record, c);
        // Such a line could not be read back; without type and name, or with a
        // type that starts like a continuation, it would even join the line
        // before and change that field's values.
        if (field < 0 || fieldType == 0 || fieldName == 0) continue;
        char lead = atomName(fieldType)[0];
        if (lead == '=' || lead == '#') continue;
        line = "  ";
        line += atomName(fieldType);
        padTo(line, 24);
        line += atomName(fieldName);
        padTo(line, 76);
        line += "= ";
        // Vector values go out as groups of four floats between bars, the way
        // the reader takes them back; a last short group is left open, which
        // the reader keeps without padding, so the value count survives too.
        int32_t n = recordValueCountAt(record, c);
        bool vector = fieldType == k.vector || fieldType == k.vectors;
        for (int32_t i = 0; i < n; i++) {
            if (i > 0) line.push_back(' ');
            if (vector) {
                if (i % 4 == 0) line.push_back('|');
                line.append(number, size_t(textFormatFloat(recordValueFloat(record, field, i), number)));
                if (i % 4 == 3) line.push_back('|');
            } else {
                SharedString text = recordValueText(record, field, i);
                line += stringChars(text);
                arrayRelease(text);
            }
        }
        linesPushText(out, line);
    }
    linesPushText(out, "END");
}

}  // namespace

int32_t importModeFromAtom(Atom mode) {
    int32_t m = modeOf(textAtoms(), mode);
    return m < 0 ? mergeDuplicate : m;
}

StringList recordTextLines(const char* text, int64_t length) { return joinText(text, length).lines; }

StringList recordReadLines(const char* path) {
    SharedString text = readWholeFile(path);
    StringList lines = recordTextLines(stringChars(text), text.size > 0 ? text.size - 1 : 0);
    arrayRelease(text);
    return lines;
}

namespace {

// A row of a name this text gave before, where the merge mode drops one of
// the two: RESET keeps the later's fields alone, IGNORE the first's.
void noteRowAgain(MergeState& s, Atom type, Atom name, int32_t line) {
    if (!type || !name || (s.mode != mergeReset && s.mode != mergeIgnore)) return;
    auto [at, first] = s.rowsOfText.emplace(rowKey(type, name), line);
    if (first) return;
    recordReportRowAgain(s.file, line, type, name, at->second, s.mode == mergeReset);
    at->second = line;
}

void mergeLines(MergeState& s, const StringList& lines) {
    int32_t i = 0;
    while (i < lines.count) {
        int32_t head = i;
        TokenLines tokens = tokenizeLines(stringChars(lines.items[i++]));
        const TokenLine& line = tokens.items[0];
        Atom first = atomOf(line, 0);
        if (first == s.k.pragma && atomOf(line, 1) == s.k.combine) {
            int32_t m = modeOf(s.k, atomOf(line, 2));
            if (m >= 0) s.mode = m;
        }
        if (first != s.k.begin) {
            tokenLinesRelease(tokens);
            continue;
        }
        Atom type = atomOf(line, 1), name = atomOf(line, 2);
        tokenLinesRelease(tokens);
        int32_t occurrence = s.rowCounts[rowKey(type, name)]++;
        if (s.file) {
            noteRowAgain(s, type, name, sourceLineOf(s, head));
            rowSiteNote(type, name, s.file, sourceLineOf(s, head), occurrence, s.record);
            if (s.record == settingsMain() && dataHooks.configRowCheck)
                dataHooks.configRowCheck(s.file, sourceLineOf(s, head), type, name);
        }
        // A last row without "END" is dropped.
        if (!readRowFields(s, lines, i, head, type, name, occurrence)) break;
        if (s.file && (type == 0 || name == 0)) recordReportNoRowName(s.file, sourceLineOf(s, head), type);
        mergeRow(s, type, name);
    }
    s.record->cursor = -1;
}

int32_t modeOrDuplicate(int32_t mode) { return mode < mergeAppend || mode > mergeIgnore ? mergeDuplicate : mode; }

}  // namespace

void recordMerge(DataRecord* record, int32_t mode, const StringList& lines) {
    MergeState s{record, modeOrDuplicate(mode), textAtoms(), {}, {}, {}, false};
    mergeLines(s, lines);
}

void recordMergeText(DataRecord* record, int32_t mode, const char* text, int64_t length,
                     const RecordTextOrigin& origin) {
    LineJoiner joined = joinText(text, length);
    MergeState s{record, modeOrDuplicate(mode), textAtoms(), {}, {}, {}, false};
    s.file = origin.file;
    s.sourceLines = &joined.sourceLines;
    s.fieldCheck = origin.fieldCheck;
    mergeLines(s, joined.lines);
    stringListRelease(joined.lines);
}

void recordMergeAs(DataRecord* record, Atom mode, const StringList& lines) {
    recordMerge(record, importModeFromAtom(mode), lines);
}

void recordReadText(const char* path, DataRecord* record, int32_t mode, bool clear) {
    if (clear) recordClear(record);
    if (path && *path) {
        SharedString text = readWholeFile(path);
        int64_t length = text.size > 0 ? text.size - 1 : 0;
        recordMergeText(record, mode, stringChars(text), length, RecordTextOrigin{path, nullptr});
        arrayRelease(text);
    }
    record->cursor = -1;
}

void recordReadTextAs(const char* path, DataRecord* record, Atom mode, bool clear) {
    recordReadText(path, record, importModeFromAtom(mode), clear);
}

StringList recordRowText(const DataRecord* record, Atom type, Atom name) {
    StringList out;
    rowTextInto(textAtoms(), record, type, name, out);
    return out;
}

StringList recordToText(DataRecord* record) {
    StringList out;
    TextAtoms k = textAtoms();
    int32_t rows = recordRowCount(record);
    for (int32_t r = 0; r < rows; r++) {
        record->cursor = r;
        rowTextInto(k, record, record->rowTypes.data[r], record->rowNames.data[r], out);
        linesPush(out);
    }
    record->cursor = -1;
    return out;
}

bool recordWriteText(const char* path, DataRecord* record) {
    StringList lines = recordToText(record);
    std::string text;
    for (int32_t i = 0; i < lines.count; i++) {
        text += stringChars(lines.items[i]);
        text.push_back('\n');
    }
    stringListRelease(lines);
    VfsFile* file = vfsOpenFile(nullptr, path);
    if (!file) return false;
    bool ok = vfsFileReplace(file, text.data(), int64_t(text.size()));
    vfsReleaseFile(file);
    return ok;
}
