#include "shell/settings_check.h"

#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "core/diagnostics.h"
#include "core/name_distance.h"
#include "data/hooks.h"
#include "objects/factories.h"
#include "shell/display.h"
#include "shell/input.h"
#include "shell/shell_messages.h"
#include "shell/sound.h"
#include "shell/startup.h"

namespace {

// Every table of keys the engine reads; a group may have several readers.
const SettingsKeyTable* const engineKeyTables[] = {&startupVisualKeys, &startupPlumbexKeys, &displayKeys,
                                                   &soundKeys, &factorySettingsKeys};

struct FieldSite {
    std::string file;
    int32_t line;
};

struct SettingsCheckState {
    // Where each key of each group's rows stood: (group, occurrence, key).
    std::map<std::tuple<Atom, int32_t, Atom>, FieldSite> sites;
    // The last line of each (group, key): a group read again over an earlier
    // one of its name (RESET) takes its place.
    std::map<std::pair<Atom, Atom>, FieldSite> latest;
    // The BEGIN line of the group's row being read, and its occurrence.
    std::map<Atom, std::pair<int32_t, int32_t>> rowOf;
    std::string lastFile;
};

SettingsCheckState& checkState() {
    static SettingsCheckState state;
    return state;
}

// The keys the engine reads of the group; empty for a group of the game's own.
std::vector<const char*> engineKeysOf(const char* group) {
    std::vector<const char*> keys;
    for (const SettingsKeyTable* t : engineKeyTables)
        if (atomIntern(t->group) == atomIntern(group)) keys.insert(keys.end(), t->keys, t->keys + t->count);
    return keys;
}

void checkKey(const char* file, int32_t line, Atom group, Atom key) {
    std::vector<const char*> keys = engineKeysOf(atomName(group));
    if (keys.empty()) return;
    for (const char* k : keys)
        if (atomIntern(k) == key) return;
    if (const char* near = nameNearest(atomName(key), keys)) {
        diagWarning(file, line, ShellMsg::noKeyNear, atomName(group), atomName(key), near);
        return;
    }
    std::string list;
    for (const char* k : keys) list += std::string(list.empty() ? "" : ", ") + k;
    diagWarning(file, line, ShellMsg::noKeyOf, atomName(group), atomName(key), list);
}

void settingsFieldLine(const char* file, int32_t line, int32_t headLine, Atom group, Atom key) {
    if (!group || !key) return;
    SettingsCheckState& s = checkState();
    if (s.lastFile != file) {
        s.lastFile = file;
        s.rowOf.clear();
    }
    auto at = s.rowOf.find(group);
    if (at == s.rowOf.end()) at = s.rowOf.emplace(group, std::make_pair(headLine, 0)).first;
    else if (at->second.first != headLine) at->second = {headLine, at->second.second + 1};
    s.sites.emplace(std::make_tuple(group, at->second.second, key), FieldSite{file, line});
    s.latest[std::make_pair(group, key)] = FieldSite{file, line};
    checkKey(file, line, group, key);
}

}  // namespace

void settingsCheckInstall() { dataHooks.settingsFieldCheck = settingsFieldLine; }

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
