/*
 * Checks template rows as they are loaded and reports, through diagWarning, fields and names that
 * would have no effect; the rows themselves are not changed. Key checks compare a row's fields
 * with fixed key tables, or for FX rows also with the emitter's parameters, while the keyword and
 * lookup checks take a value and the list it should come from. The repeat check alone keeps state
 * between calls, a map that templateChecksStart must empty before a new load.
 */
#include "objects/template_checks.h"

#include <cstring>
#include <map>
#include <string>
#include <utility>

#include "core/diagnostics.h"
#include "core/name_distance.h"
#include "data/data_messages.h"
#include "data/data_record.h"
#include "data/row_sites.h"
#include "objects/fx.h"
#include "objects/objects_messages.h"
#include "render/brush.h"

namespace {

constexpr const char* textureKeys[] = {"Source", "AniName", "AniStart", "AniStop", "Clone", "Downscale"};
constexpr const char* brushKeys[] = {"Renderer", "Blending"};
// The order matters: fxReads and templateCheckKeys take the first four as object keys of any type
// and the last two as ATOM keys, by position.
constexpr const char* fxKeys[] = {"Texture", "Palette", "Parent", "Brush", "pClass", "pSpace"};
constexpr const char* pieceKeys[] = {"FX",       "Brush",         "Texture",       "Ani",
                                     "Collider", "ColliderFilter", "ColliderMatch", "Plane"};
constexpr const char* spriteKeys[] = {"Duration", "PiecePos", "Piece"};

bool holds(std::span<const char* const> keys, const char* key) {
    for (const char* k : keys)
        if (!strcmp(k, key)) return true;
    return false;
}

// "fx spark": the row, as the text wrote it.
std::string rowText(const DataRecord* r) {
    return std::string(atomName(recordRowType(r))) + " " + atomName(recordRowName(r));
}

DiagSite keySite(const DataRecord* r, Atom key) { return recordFieldSite(r, key); }

// An FX row's field: a FLOAT sets the emitter parameter of its name, any
// field of the four object keys names an object; other fields set nothing.
bool fxReads(const FxEmitter* emitter, Atom type, Atom key) {
    const char* name = atomName(key);
    if (holds(std::span(fxKeys, 4), name)) return true;
    const char* t = atomName(type);
    // Only whether the result is null counts here: a null means the emitter has no parameter of
    // that name.
    if (!strcmp(t, "FLOAT")) return setFxParam(const_cast<FxEmitter*>(emitter), key) != nullptr;
    if (!strcmp(t, "ATOM")) return holds(std::span(fxKeys + 4, 2), name);
    return false;
}

// The database of each template read by this load, by kind and name, and
// where the first of them was read.
struct TemplateSeen {
    int32_t database;
    DiagSite site;
};
struct TemplatesSeen {
    // The name is compared as an atom and the kind as text, so an FX and a Brush template may
    // share a name.
    std::map<std::pair<std::string, Atom>, TemplateSeen> byKindAndName;
};

TemplatesSeen& templatesSeen() {
    static TemplatesSeen seen;
    return seen;
}

}  // namespace

const TemplateKeys textureTemplateKeys{"a Texture template", textureKeys};
const TemplateKeys brushTemplateKeys{"a Brush template", brushKeys};
const TemplateKeys fxTemplateKeys{"an FX template", fxKeys};
const TemplateKeys pieceTemplateKeys{"a piece template", pieceKeys};
const TemplateKeys spriteTemplateKeys{"a sprite template", spriteKeys};

void templateCheckKeys(const DataRecord* r, const TemplateKeys& keys, const FxEmitter* emitter) {
    // For an FX row this list also gains the parameter names, so it serves both the spelling hint
    // and the test for a known key of the wrong type.
    std::vector<const char*> known(keys.keys.begin(), keys.keys.end());
    if (emitter) {
        std::vector<const char*> params = fxParamNames();
        known.insert(known.end(), params.begin(), params.end());
    }
    for (int32_t c = 0; c < recordFieldCount(r); c++) {
        Atom type = recordFieldTypeAt(r, c), key = recordFieldNameAt(r, c);
        if (!key || !type) continue;
        const char* name = atomName(key);
        bool read = emitter ? fxReads(emitter, type, key) : holds(keys.keys, name);
        if (read) continue;
        DiagSite site = keySite(r, key);
        // The name is known but its field type is not the one read: pClass given as FLOAT is told
        // to be ATOM, and an emitter parameter given as ATOM is told to be FLOAT.
        if (emitter && holds(known, name))
            diagWarning(site.file, site.line, ObjectsMsg::fxKeySetsNothing, atomName(type), name,
                        holds(std::span(fxKeys + 4, 2), name) ? "ATOM" : "FLOAT", rowText(r));
        else
            diagWarning(site.file, site.line, ObjectsMsg::templateNoKey, keys.kind, name, rowText(r),
                        nameHint(name, known));
    }
}

void templateCheckKeyword(const DataRecord* r, Atom key, const BrushKeywordList& list) {
    Atom word = recordAtomByName(r, key, 0);
    if (brushKeywordKnown(list, word)) return;
    DiagSite site = keySite(r, key);
    diagWarning(site.file, site.line, DataMsg::noWordOfKey, atomName(word), list.what, rowText(r), atomName(key),
                nameHint(atomName(word), list.words));
}

void templateCheckFound(const DataRecord* r, Atom key, Atom name, bool found, const char* what,
                        const std::vector<const char*>& names) {
    // A zero name asks for nothing, so a failed lookup of it is no mistake.
    if (found || !name) return;
    DiagSite site = keySite(r, key);
    diagWarning(site.file, site.line, DataMsg::namesNothingIn, atomName(name), what, rowText(r), atomName(key),
                nameHint(atomName(name), names, NameHintList::names));
}

void templateChecksStart() { templatesSeen().byKindAndName.clear(); }

void templateCheckAgain(const DataRecord* r, const char* kind, int32_t database) {
    Atom name = recordRowName(r);
    DiagSite site = recordRowSite(r);
    auto [at, fresh] =
        templatesSeen().byKindAndName.emplace(std::make_pair(std::string(kind), name), TemplateSeen{database, site});
    // Only the latest database is remembered. Rows from databases 1, 2, 2 warn once, at the third,
    // which points to the second. A repeat leaves the entry alone, so further repeats still point
    // to the first row of that database.
    if (fresh || at->second.database != database) {
        at->second = TemplateSeen{database, site};
        return;
    }
    const DiagSite& first = at->second.site;
    diagWarning(site.file, site.line, ObjectsMsg::templateAgain, kind, atomName(name),
                first.file ? diagFirstWhere(first.file, first.line, site.file) : "");
}
