#pragma once
// What a template record gives that its factory cannot use, named at the
// line that gives it when loadFactories reads the row: a key the template's
// kind does not read, a keyword of none of the brush's lists, a name that
// finds no template or texture, a template of a name its database defined
// before. Loading goes on as it would.
#include <cstdint>
#include <span>
#include <vector>

#include "core/atoms.h"

struct BrushKeywordList;
struct DataRecord;
struct FxEmitter;

// The keys a template kind reads (its cluster, "Texture"; for "Sprite" the
// row's type, "piece" or "sprite").
struct TemplateKeys {
    const char* kind;  // "a Texture template", as a warning names it
    std::span<const char* const> keys;
};
extern const TemplateKeys textureTemplateKeys, brushTemplateKeys, fxTemplateKeys, pieceTemplateKeys,
    spriteTemplateKeys;

// Every key of the cursor row that the kind does not read. An FX row also
// reads a FLOAT field of an emitter parameter and an ATOM pClass or pSpace
// (the emitter tells which).
void templateCheckKeys(const DataRecord* r, const TemplateKeys& keys, const FxEmitter* emitter = nullptr);
// The key's first value, when it is a word of none of the list.
void templateCheckKeyword(const DataRecord* r, Atom key, const BrushKeywordList& list);
// The key's value name found nothing (found false): "what" says what it
// names ("brush template"), names what there is.
void templateCheckFound(const DataRecord* r, Atom key, Atom name, bool found, const char* what,
                        const std::vector<const char*>& names);
// A second template of a name within one database's cluster: the later hides
// the first (a later database's template of the name overrides on purpose).
void templateCheckAgain(const DataRecord* r, const char* kind, int32_t database);
// A new load: the templates seen are forgotten.
void templateChecksStart();

// The names of the templates of a list, for the hints.
template <typename T>
std::vector<const char*> templateNames(const T* list) {
    std::vector<const char*> names;
    for (const T* t = list; t; t = t->next)
        if (t->name) names.push_back(atomName(t->name));
    return names;
}
