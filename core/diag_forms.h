#pragma once
// Every line the diagnostics channel prints is a row of a table: its id, the
// rule that raises it (the check, as the guide groups them) and its form, the
// text with slots the raiser fills. A subsystem keeps its rows in its own
// *_messages.h, made with DIAG_TABLE; shell/message_table.h joins them into
// the one table the tests and the guide are checked against. A row of a lower
// subsystem serves every one above it.
//
// A form is plain text with
//   {name}  a slot: the values given fill the slots in the order they first
//           appear, and a name used again repeats its value;
//   {s}     "s" unless the slot before it gave 1 ("{least} argument{s}");
//   [...]   left out when a slot inside it is empty ("[ ({near}?)]").
// Braces and brackets stand for nothing else, and [...] does not nest.
//
// A row is raised by its id, the count of values checked against its slots
// when the call compiles: diagWarning(file, line, ScriptMsg::noVariable,
// name, near).
#include <cstdint>
#include <initializer_list>
#include <span>
#include <string>
#include <type_traits>
#include <utility>

struct DiagForm {
    const char* id;
    const char* rule;
    const char* form;
};

// The slots of a form (distinct names, {s} not counted); -1 for a form that
// breaks the rules above.
constexpr int32_t diagFormSlots(const char* form) {
    int32_t slots = 0;
    bool inGroup = false, groupSlot = false;
    for (const char* p = form; *p; p++) {
        if (*p == '[') {
            if (inGroup) return -1;
            inGroup = true, groupSlot = false;
        } else if (*p == ']') {
            if (!inGroup || !groupSlot) return -1;
            inGroup = false;
        } else if (*p == '}') {
            return -1;
        } else if (*p == '{') {
            const char* name = p + 1;
            const char* end = name;
            while (*end && *end != '}' && *end != '{' && *end != '[' && *end != ']') end++;
            if (*end != '}' || end == name) return -1;
            p = end;
            if (end - name == 1 && *name == 's') continue;
            groupSlot = true;
            bool seen = false;
            for (const char* q = form; q < name - 1 && !seen; q++) {
                if (*q != '{') continue;
                const char* a = q + 1;
                const char* b = name;
                while (*a == *b && *a != '}') a++, b++;
                seen = *a == '}' && *b == '}';
            }
            if (!seen) slots++;
        }
    }
    return inGroup ? -1 : slots;
}

template <size_t N>
constexpr bool diagTableWellFormed(const DiagForm (&rows)[N]) {
    for (const DiagForm& row : rows)
        if (diagFormSlots(row.form) < 0 || !*row.rule) return false;
    return true;
}

#define DIAG_TABLE_ID(id, rule, form) id,
#define DIAG_TABLE_ROW(id, rule, form) {#id, rule, form},
// One subsystem's rows: the enum Enum of their ids, the array table in the
// same order, and the lookup the raising functions use.
#define DIAG_TABLE(Enum, table, ROWS)                                                                \
    enum class Enum : uint16_t { ROWS(DIAG_TABLE_ID) };                                              \
    inline constexpr DiagForm table[] = {ROWS(DIAG_TABLE_ROW)};                                      \
    static_assert(diagTableWellFormed(table), "a form of " #table " breaks the form rules");         \
    constexpr const DiagForm& diagFormOf(Enum id) { return table[static_cast<uint16_t>(id)]; }

// Not defined: a row raised with another count of values than its form has
// slots fails to compile here.
void formSlotsDoNotMatchTheValuesGiven();

// A row id, taken where N values go with it.
template <int32_t N>
struct DiagRow {
    const DiagForm* form;
    template <typename Id>
    consteval DiagRow(Id id) : form(&diagFormOf(id)) {
        if (diagFormSlots(form->form) != N) formSlotsDoNotMatchTheValuesGiven();
    }
};

struct DiagValue;

// A row with its slots filled: the only text the channel prints. Empty when
// made without a row.
class DiagText {
public:
    DiagText() = default;
    const DiagForm* form() const { return form_; }
    const std::string& text() const { return text_; }
    bool empty() const { return text_.empty(); }

private:
    friend DiagText diagFill(const DiagForm& form, std::initializer_list<DiagValue> values);
    DiagText(const DiagForm* form, std::string text) : form_(form), text_(std::move(text)) {}
    const DiagForm* form_ = nullptr;
    std::string text_;
};

// A value for a slot: text (null reads as empty), a whole number, or the text
// of another row (a hint inside a message).
struct DiagValue {
    const char* text = "";
    int64_t number = 0;
    bool isNumber = false;

    DiagValue(const char* s) : text(s ? s : "") {}
    DiagValue(const std::string& s) : text(s.c_str()) {}
    DiagValue(const DiagText& t) : text(t.text().c_str()) {}
    template <typename T>
        requires(std::is_integral_v<T> && !std::is_same_v<T, bool>)
    DiagValue(T n) : number(int64_t(n)), isNumber(true) {}
};

DiagText diagFill(const DiagForm& form, std::initializer_list<DiagValue> values);

// The row's text with the values in its slots.
template <typename... A>
DiagText diagText(DiagRow<int32_t(sizeof...(A))> row, const A&... values) {
    return diagFill(*row.form, {DiagValue(values)...});
}
