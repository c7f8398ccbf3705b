/*
 * Matches every configuration row and field line that the data layer passes in through three hooks
 * against the readers' key tables. Repeated keys, words outside a key's list and unknown row types
 * are warned of at once; unknown keys and groups are queued, and configReport raises what is left
 * after the scripts' reads are taken out. One static state holds the queues and also the line of
 * each settings key, which settingsKeySite and settingsReportInputName use later. The hooks have
 * to be in place before the configuration is read, since the lines are recorded only as they pass
 * through.
 */
#include "shell/settings_check.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "core/diagnostics.h"
#include "core/name_distance.h"
#include "data/data_messages.h"
#include "data/database.h"
#include "data/hooks.h"
#include "data/packed_database.h"
#include "objects/factories.h"
#include "render/brush.h"
#include "script/name_args.h"
#include "shell/command_sets.h"
#include "shell/display.h"
#include "shell/input.h"
#include "shell/shell_messages.h"
#include "shell/sound.h"
#include "shell/startup.h"

namespace {

// Every table of keys the engine reads of the configuration; a row may have
// several readers.
const SettingsKeyTable* const engineKeyTables[] = {
    &startupVisualKeys, &factorySettingsKeys, &startupPlumbexKeys, &displayKeys,     &soundKeys,
    &commandsKeys,      &joystickDeviceKeys,  &keyboardAxisKeys,   &databaseRowKeys, &packedRowKeys};

// What the values of a key are read as, where they are words of a list.
struct WordList {
    const char* rowType;
    const char* key;
    // Goes only into the warning's text; a list is matched by its row type and key.
    const char* what;
    std::span<const char* const> words;
    bool noneIsDefault;  // 'none' is a word of the list's default, as for a blend
};

// Built anew on each call, and checkWords calls it for each field line it gets. The spans point
// into the tables' own arrays, so no words are copied.
std::vector<WordList> engineWordLists() {
    auto of = [](const SettingsWordTable& t) {
        return WordList{t.rowType, t.key, t.what, std::span(t.words, size_t(t.count)), false};
    };
    return {of(databaseFlagWords), of(packedCompressionWords),
            WordList{"database", "BusyBlends", brushBlendModes.what, brushBlendModes.words, true}};
}

// The configuration's row types.
constexpr const char* rowTypes[] = {"settings", "database"};

// Holds its own copy of the file name, because the site is read long after the hook's call has
// returned.
struct FieldSite {
    std::string file;
    int32_t line;
};

// A finding that waits for the scripts: what a script reads with ini:read is
// the game's own.
struct PendingKey {
    FieldSite site;
    Atom group, key;
    // Finished when the key is found, so configReport needs only the place and the group and key
    // to decide whether to raise it.
    DiagText text;
};
// Carries no text: the nearest group name is sought only in configReport, for groups no script
// reads.
struct PendingGroup {
    FieldSite site;
    Atom group;
};

struct SettingsCheckState {
    // Where each key of each group's rows stood: (group, occurrence, key).
    std::map<std::tuple<Atom, int32_t, Atom>, FieldSite> sites;
    // The last line of each (group, key): a group read again over an earlier
    // one of its name (RESET) takes its place.
    std::map<std::pair<Atom, Atom>, FieldSite> latest;
    // The BEGIN line of the group's row being read, and its occurrence.
    std::map<Atom, std::pair<int32_t, int32_t>> rowOf;
    // The file whose rows rowOf counts; occurrences start from 0 again when it changes.
    std::string lastFile;
    // The keys of the row being read, with their lines.
    int32_t keysHead = 0;
    // In reading order, repeats included, so a search from the front finds the first line of a
    // key.
    std::vector<std::pair<Atom, int32_t>> rowKeys;
    std::vector<PendingKey> pendingKeys;
    std::vector<PendingGroup> pendingGroups;
};

// Made on first use and kept for the whole run; configReport empties only the two queues.
SettingsCheckState& checkState() {
    static SettingsCheckState state;
    return state;
}

// Compares by text, since the tables hold plain strings and the configuration gives atoms. Null on
// either side never matches, not even another null.
bool sameName(const char* a, Atom b) { return a && b && !strcmp(a, atomName(b)); }

// The tables of the row: by its type, and by its name for a settings group.
std::vector<const SettingsKeyTable*> tablesOf(Atom rowType, Atom rowName) {
    std::vector<const SettingsKeyTable*> tables;
    // A table without a group applies to each row of its type; one with a group only to the row of
    // that name. Several tables may match one row.
    for (const SettingsKeyTable* t : engineKeyTables)
        if (sameName(t->rowType, rowType) && (!t->group || sameName(t->group, rowName))) tables.push_back(t);
    return tables;
}

// A settings row goes by its name alone, any other by type and name: a database row MAIN becomes
// "database MAIN".
std::string rowLabel(Atom rowType, Atom rowName) {
    if (sameName("settings", rowType)) return atomName(rowName);
    return std::string(atomName(rowType)) + " " + atomName(rowName);
}

// Accepts a key as soon as one of the row's tables lists it, so readers sharing a group don't
// report each other's keys. A row without tables is left to configRow, which queues the group as a
// whole.
void checkKey(const char* file, int32_t line, Atom rowType, Atom rowName, Atom fieldType, Atom key) {
    std::vector<const SettingsKeyTable*> tables = tablesOf(rowType, rowName);
    if (tables.empty()) return;
    bool objectsOnly = false;
    std::vector<const char*> keys;
    for (const SettingsKeyTable* t : tables) {
        objectsOnly = objectsOnly || t->objectKeysOnly;
        keys.insert(keys.end(), t->keys, t->keys + t->count);
    }
    // One table marked objectKeysOnly is enough to limit the check to OBJECT fields; fields of
    // other types then pass without a word.
    if (objectsOnly && !sameName("OBJECT", fieldType)) return;
    for (const char* k : keys)
        if (sameName(k, key)) return;
    std::string row = rowLabel(rowType, rowName);
    DiagText text;
    // Without a near name the message lists all the keys instead, so the reader of the warning can
    // still pick one.
    if (const char* near = nameNearest(atomName(key), keys)) {
        text = objectsOnly ? diagText(ShellMsg::noObjectKeyNear, row, atomName(key), near)
                           : diagText(ShellMsg::noKeyNear, row, atomName(key), near);
    } else {
        std::string list;
        for (const char* k : keys) list += std::string(list.empty() ? "" : ", ") + k;
        text = objectsOnly ? diagText(ShellMsg::noObjectKeyOf, row, atomName(key), list)
                           : diagText(ShellMsg::noKeyOf, row, atomName(key), list);
    }
    // The row's name fills the group's place, which is what the scripts' reads are compared with.
    checkState().pendingKeys.push_back(PendingKey{FieldSite{file, line}, rowName, key, text});
}

// A key given twice in one group of the engine's: its reader takes the first.
// COMMANDS binds every field, so a command may take several lines. Rows of
// other types are checked as every record's are.
void checkKeyTwice(const char* file, int32_t line, int32_t headLine, Atom rowType, Atom rowName, Atom key) {
    if (!sameName("settings", rowType)) return;
    SettingsCheckState& s = checkState();
    // A different head line means another row has begun, so the keys gathered for the last one no
    // longer count as repeats.
    if (s.keysHead != headLine) {
        s.keysHead = headLine;
        s.rowKeys.clear();
    }
    std::vector<const SettingsKeyTable*> tables = tablesOf(rowType, rowName);
    for (const SettingsKeyTable* t : tables)
        if (t->objectKeysOnly) tables.clear();
    for (const auto& [seen, seenLine] : s.rowKeys)
        if (seen == key && !tables.empty()) {
            diagWarning(file, line, DataMsg::keyGivenTwice, atomName(key), rowLabel(rowType, rowName), seenLine);
            break;
        }
    // Added only after the search, or each key would find itself and be reported as its own
    // repeat.
    s.rowKeys.emplace_back(key, line);
}

void checkWords(const char* file, int32_t line, Atom rowType, Atom rowName, Atom key, const TokenLine& field) {
    for (const WordList& list : engineWordLists()) {
        if (!sameName(list.rowType, rowType) || !sameName(list.key, key)) continue;
        // Tokens 0 and 1 are the field's type and key; the values are read from token 3 on, and
        // each one is checked by itself, so one line can give several warnings.
        for (int32_t i = 3; i < field.count; i++) {
            const Token& t = field.data[i];
            // Tokens that are not atoms are passed over: only words can be checked against a list
            // of words.
            if (t.kind != tokenAtom || !t.atom) continue;
            const char* word = atomName(t.atom);
            // A list that has a default goes through nameArgKnown, which also knows 'none'; the
            // other lists need an exact match, case included.
            bool known = list.noneIsDefault ? nameArgKnown(word, list.words)
                                            : std::find_if(list.words.begin(), list.words.end(), [word](const char* w) {
                                                  return !strcmp(w, word);
                                              }) != list.words.end();
            if (!known)
                diagWarning(file, line, DataMsg::noWordOfKey, word, list.what, rowLabel(rowType, rowName), atomName(key),
                            nameHint(word, list.words));
        }
    }
}

void noteSettingsSite(const char* file, int32_t line, int32_t headLine, Atom group, Atom key) {
    SettingsCheckState& s = checkState();
    if (s.lastFile != file) {
        s.lastFile = file;
        s.rowOf.clear();
    }
    auto at = s.rowOf.find(group);
    if (at == s.rowOf.end()) at = s.rowOf.emplace(group, std::make_pair(headLine, 0)).first;
    else if (at->second.first != headLine) at->second = {headLine, at->second.second + 1};
    // emplace leaves an existing entry alone, so a key given twice in a row keeps its first line,
    // the one its reader takes.
    s.sites.emplace(std::make_tuple(group, at->second.second, key), FieldSite{file, line});
    // Assignment overwrites, so here the last line read wins, unlike in sites.
    s.latest[std::make_pair(group, key)] = FieldSite{file, line};
}

// The hook for one field line, which must have at least two tokens. Without a row type, row name
// or key there is nothing to look up, and the line is passed over.
void configFieldLine(const char* file, int32_t line, int32_t headLine, Atom rowType, Atom rowName,
                     const TokenLine& field) {
    Atom fieldType = field.data[0].atom, key = field.data[1].atom;
    if (!rowType || !rowName || !key) return;
    if (sameName("settings", rowType)) noteSettingsSite(file, line, headLine, rowName, key);
    checkKey(file, line, rowType, rowName, fieldType, key);
    checkKeyTwice(file, line, headLine, rowType, rowName, key);
    checkWords(file, line, rowType, rowName, key, field);
}

// The hook for a row's head. An unknown type is reported at once, with no wait for the scripts; a
// settings group without a table is only queued.
void configRow(const char* file, int32_t headLine, Atom rowType, Atom rowName) {
    if (!rowType || !rowName) return;
    bool known = false;
    for (const char* t : rowTypes) known = known || sameName(t, rowType);
    if (!known) {
        diagWarning(file, headLine, ShellMsg::configRowOfNoReader, atomName(rowType), rowLabel(rowType, rowName),
                    nameHint(atomName(rowType), rowTypes));
        return;
    }
    if (sameName("settings", rowType) && tablesOf(rowType, rowName).empty())
        checkState().pendingGroups.push_back(PendingGroup{FieldSite{file, headLine}, rowName});
}

// What waited for the scripts, but what they read.
void configReport(const SettingsReads& reads) {
    SettingsCheckState& s = checkState();
    // For a group, one key read from it by a script is enough to count it as the game's own.
    auto gameReads = [&reads](Atom group) {
        if (reads.anyGroup || reads.anyKey.count(group)) return true;
        for (const auto& [g, k] : reads.keys)
            if (g == group) return true;
        return false;
    };
    // A key is kept back only by a read of that very key, of its whole group or of any group;
    // reading another key of the group does not excuse it.
    for (const PendingKey& p : s.pendingKeys)
        if (!reads.anyGroup && !reads.anyKey.count(p.group) && !reads.keys.count(std::make_pair(p.group, p.key)))
            diagRaise(DiagLevel::warning, p.site.file.c_str(), p.site.line, p.text);
    // Candidates for the hint are the named groups of settings tables; database tables have no say
    // here.
    std::vector<const char*> groups;
    for (const SettingsKeyTable* t : engineKeyTables)
        if (t->group && !strcmp(t->rowType, "settings")) groups.push_back(t->group);
    for (const PendingGroup& p : s.pendingGroups) {
        if (gameReads(p.group)) continue;
        // A group that resembles none of the engine's is passed over in silence, as it is more
        // likely the game's own than a slip.
        if (const char* near = nameNearest(atomName(p.group), groups))
            diagWarning(p.site.file.c_str(), p.site.line, ShellMsg::groupOfNoReader, atomName(p.group), near);
    }
    // Emptied so that a second report does not repeat these findings. The sites stay, because they
    // are looked up after this point.
    s.pendingKeys.clear();
    s.pendingGroups.clear();
}

}  // namespace

void settingsCheckInstall() {
    dataHooks.configFieldCheck = configFieldLine;
    dataHooks.configRowCheck = configRow;
    dataHooks.configCheckReport = configReport;
}

// On success the file pointer refers to the string kept in the state, so it holds only until that
// key is recorded again. On failure the site is left untouched.
bool settingsKeySite(Atom group, Atom key, DiagSite* site) {
    const SettingsCheckState& s = checkState();
    auto at = s.latest.find(std::make_pair(group, key));
    if (at == s.latest.end()) return false;
    site->file = at->second.file.c_str();
    site->line = at->second.line;
    return true;
}

void settingsReportInputName(Atom group, int32_t occurrence, Atom key, InputDevice* device, Atom name) {
    if (!device || !name) return;
    std::vector<const char*> names;
    // Codes without a name are skipped, so the hint can only offer names the device really has.
    for (int32_t code = 0; code < inputKeyCount; code++)
        if (Atom n = device->inputName(code)) names.push_back(atomName(n));
    if (names.empty()) return;
    const SettingsCheckState& s = checkState();
    const FieldSite* site = nullptr;
    auto at = s.sites.find(std::make_tuple(group, occurrence, key));
    if (at != s.sites.end()) site = &at->second;
    auto last = s.latest.find(std::make_pair(group, key));
    if (!site && last != s.latest.end()) site = &last->second;
    const char* file = site ? site->file.c_str() : nullptr;
    int32_t line = site ? site->line : 0;
    const char* near = nameNearest(atomName(name), names);
    diagWarning(file, line, ShellMsg::noInputOfDevice, atomName(name), atomName(device->name), atomName(group),
                atomName(key), near);
}
