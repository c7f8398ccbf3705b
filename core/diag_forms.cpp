#include "core/diag_forms.h"

#include <cstring>
#include <vector>

namespace {

struct Fill {
    std::span<const DiagValue> values;
    std::vector<std::pair<const char*, size_t>> names;  // slot names in the order they first appear
    std::string lastSlot;
};

// The value of the slot named by the text from name on, up to its '}'.
const DiagValue* slotValue(Fill& f, const char* name) {
    size_t length = size_t(strchr(name, '}') - name);
    size_t k = 0;
    while (k < f.names.size() && !(f.names[k].second == length && !strncmp(f.names[k].first, name, length))) k++;
    if (k == f.names.size()) f.names.emplace_back(name, length);
    return k < f.values.size() ? &f.values[k] : nullptr;
}

std::string valueText(const DiagValue& v) { return v.isNumber ? std::to_string(v.number) : std::string(v.text); }

// The form from p up to end (or its close), appended to out; false when a
// slot in it is empty.
bool fillPiece(Fill& f, const char*& p, char end, std::string& out) {
    bool full = true;
    for (; *p && *p != end; p++) {
        if (*p == '[') {
            std::string group;
            p++;
            if (fillPiece(f, p, ']', group)) out += group;
            if (!*p) break;
        } else if (*p == '{') {
            const char* name = p + 1;
            p = strchr(name, '}');
            if (p - name == 1 && *name == 's') {
                if (f.lastSlot != "1") out += 's';
                continue;
            }
            const DiagValue* v = slotValue(f, name);
            f.lastSlot = v ? valueText(*v) : std::string();
            full = full && !f.lastSlot.empty();
            out += f.lastSlot;
        } else {
            out += *p;
        }
    }
    return full;
}

}  // namespace

DiagText diagFill(const DiagForm& form, std::initializer_list<DiagValue> values) {
    Fill f{std::span<const DiagValue>(values.begin(), values.size()), {}, {}};
    std::string text;
    const char* p = form.form;
    fillPiece(f, p, 0, text);
    return DiagText(&form, std::move(text));
}
