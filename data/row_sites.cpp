#include "data/row_sites.h"

#include <deque>
#include <string>
#include <unordered_map>

namespace {

struct RowSite {
    const std::string* file;
    int32_t line;
    uint64_t order;  // when it was noted, for the first of a type
};

struct RowSites {
    std::unordered_map<uint64_t, RowSite> byRow;
    std::deque<std::string> files;  // each once; a deque keeps them in place
    std::unordered_map<std::string, const std::string*> fileIndex;
    uint64_t noted = 0;
};

RowSites& rowSites() {
    static RowSites sites;
    return sites;
}

uint64_t rowKey(Atom type, Atom name) { return (uint64_t(uint32_t(type)) << 32) | uint32_t(name); }

}  // namespace

void rowSiteNote(Atom type, Atom name, const char* file, int32_t line) {
    if (!file || !*file || line <= 0) return;
    RowSites& s = rowSites();
    const std::string*& kept = s.fileIndex[file];
    if (!kept) kept = &s.files.emplace_back(file);
    s.byRow[rowKey(type, name)] = RowSite{kept, line, s.noted++};
}

bool rowSiteFind(Atom type, Atom name, DiagSite* site) {
    const RowSites& s = rowSites();
    auto at = s.byRow.find(rowKey(type, name));
    if (at == s.byRow.end()) return false;
    *site = DiagSite{at->second.file->c_str(), at->second.line};
    return true;
}

bool rowSiteFirstOfType(Atom type, DiagSite* site) {
    const RowSite* first = nullptr;
    for (const auto& [key, row] : rowSites().byRow)
        if (Atom(key >> 32) == type && (!first || row.order < first->order)) first = &row;
    if (!first) return false;
    *site = DiagSite{first->file->c_str(), first->line};
    return true;
}
