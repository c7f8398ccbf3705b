/*
 * Remembers where rows and their keys stood in the texts, in tables that last for the whole run.
 * The note functions file each place under several keys: the latest of a type and name, the first,
 * and the exact row of one record. The find functions try the exact key or the latest one, and
 * some fall back from a key's line to its row's BEGIN line. Notes must come before the lookups
 * that need them, and the sites handed out borrow their file text from these tables.
 */
#include "data/row_sites.h"

#include "data/data_record.h"

#include <deque>
#include <string>
#include <unordered_map>

namespace {

struct RowSite {
    const std::string* file;
    int32_t line;
    uint64_t order;  // when it was noted, for the first of a type
};

// A row by type and name, and its place among its like in the record it
// was read into (-1: the latest); a key of it, or 0 for the row's BEGIN line.
struct FieldKey {
    Atom type, name, key;
    int32_t occurrence;
    // Only the address is compared and hashed; the record is never read through this pointer.
    const DataRecord* record = nullptr;
    bool operator==(const FieldKey&) const = default;
};
struct FieldKeyHash {
    size_t operator()(const FieldKey& k) const {
        // Collisions cost time but never mix up rows, since equality compares all five fields.
        return (size_t(uint32_t(k.type)) * 0x9E3779B1u) ^ (size_t(uint32_t(k.name)) << 20) ^
               (size_t(uint32_t(k.key)) << 7) ^ size_t(uint32_t(k.occurrence)) ^
               (reinterpret_cast<uintptr_t>(k.record) >> 4);
    }
};

struct RowSites {
    std::unordered_map<uint64_t, RowSite> byRow;
    std::unordered_map<uint64_t, RowSite> firstByRow;  // never replaced
    std::unordered_map<FieldKey, RowSite, FieldKeyHash> byField;
    std::deque<std::string> files;  // each once; a deque keeps them in place
    std::unordered_map<std::string, const std::string*> fileIndex;
    uint64_t noted = 0;
};

RowSites& rowSites() {
    static RowSites sites;
    return sites;
}

// The type fills the high 32 bits and the name the low 32, so type 3 and name 5 give
// 0x0000000300000005; rowSiteFirstOfType shifts the type back out.
uint64_t rowKey(Atom type, Atom name) { return (uint64_t(uint32_t(type)) << 32) | uint32_t(name); }

}  // namespace

static const std::string* keptFile(RowSites& s, const char* file) {
    // A file not seen before gets a null entry here, which the next line fills. Growing the deque
    // at its end moves no string, so earlier pointers stay good.
    const std::string*& kept = s.fileIndex[file];
    if (!kept) kept = &s.files.emplace_back(file);
    return kept;
}

void rowSiteNote(Atom type, Atom name, const char* file, int32_t line, int32_t occurrence,
                 const DataRecord* record) {
    if (!file || !*file || line <= 0) return;
    RowSites& s = rowSites();
    RowSite site{keptFile(s, file), line, s.noted++};
    // Assignment lets a later row replace the earlier one, while emplace below leaves an existing
    // entry alone.
    s.byRow[rowKey(type, name)] = site;
    s.firstByRow.emplace(rowKey(type, name), site);
    s.byField[FieldKey{type, name, 0, occurrence, record}] = site;
}

void rowFieldSiteNote(Atom type, Atom name, int32_t occurrence, Atom key, const char* file, int32_t line,
                      const DataRecord* record) {
    if (!file || !*file || line <= 0) return;
    RowSites& s = rowSites();
    RowSite site{keptFile(s, file), line, s.noted++};
    // Filed twice: under -1 and no record, where each later note takes over, and under the exact
    // row, which recordFieldSite asks for.
    s.byField[FieldKey{type, name, key, -1}] = site;
    s.byField[FieldKey{type, name, key, occurrence, record}] = site;
}

static bool fieldSiteFind(const FieldKey& key, DiagSite* site) {
    const RowSites& s = rowSites();
    auto at = s.byField.find(key);
    if (at == s.byField.end()) return false;
    *site = DiagSite{at->second.file->c_str(), at->second.line};
    return true;
}

DiagSite rowFieldSiteOrRow(Atom type, Atom name, Atom key) {
    DiagSite site{nullptr, 0};
    if (fieldSiteFind(FieldKey{type, name, key, -1}, &site) || rowSiteFind(type, name, &site)) return site;
    return DiagSite{nullptr, 0};
}

bool rowFieldSiteFind(Atom type, Atom name, Atom key, DiagSite* site) {
    return key && fieldSiteFind(FieldKey{type, name, key, -1}, site);
}

// The cursor row's place among the rows of its type and name before it.
static int32_t cursorOccurrence(const DataRecord* r) {
    // Counts equal rows before the cursor: with equal rows at 0, 2 and 4, a cursor at 4 gives 2.
    // This must agree with the occurrence given when the row was noted, or the exact lookup
    // misses.
    int32_t n = 0;
    Atom type = recordRowType(r), name = recordRowName(r);
    for (int32_t i = 0; i < r->cursor && i < r->rowTypes.count && i < r->rowNames.count; i++)
        if (r->rowTypes.data[i] == type && r->rowNames.data[i] == name) n++;
    return n;
}

DiagSite recordRowSite(const DataRecord* r) {
    DiagSite site{nullptr, 0};
    FieldKey row{recordRowType(r), recordRowName(r), 0, cursorOccurrence(r), r};
    // Rows noted without this record miss the exact key and are answered by the latest row of the
    // type and name.
    if (fieldSiteFind(row, &site) || rowSiteFind(row.type, row.name, &site)) return site;
    return DiagSite{nullptr, 0};
}

DiagSite recordFieldSite(const DataRecord* r, Atom key) {
    DiagSite site{nullptr, 0};
    if (fieldSiteFind(FieldKey{recordRowType(r), recordRowName(r), key, cursorOccurrence(r), r}, &site)) return site;
    return recordRowSite(r);
}

bool rowSiteFind(Atom type, Atom name, DiagSite* site) {
    const RowSites& s = rowSites();
    auto at = s.byRow.find(rowKey(type, name));
    if (at == s.byRow.end()) return false;
    *site = DiagSite{at->second.file->c_str(), at->second.line};
    return true;
}

bool rowSiteFirstFind(Atom type, Atom name, DiagSite* site) {
    const RowSites& s = rowSites();
    auto at = s.firstByRow.find(rowKey(type, name));
    if (at == s.firstByRow.end()) return false;
    *site = DiagSite{at->second.file->c_str(), at->second.line};
    return true;
}

bool rowSiteFirstOfType(Atom type, DiagSite* site) {
    const RowSite* first = nullptr;
    // The map has no useful order, so all entries are scanned and the smallest order wins: of 7
    // and 3, the one noted at 3.
    for (const auto& [key, row] : rowSites().byRow)
        if (Atom(key >> 32) == type && (!first || row.order < first->order)) first = &row;
    if (!first) return false;
    *site = DiagSite{first->file->c_str(), first->line};
    return true;
}
