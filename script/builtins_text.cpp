/*
 * Turns script values into text, text into script strings, and both into lines of the script log.
 * valueText writes one value and passes arrays to arrayText, which calls it back for each element;
 * the TextMode sets the separators and what a dead reference looks like. A script string is an
 * array of character codes, built by scriptStringFromBytes, which also bounds its length. Atom
 * names take a separate path through AtomName, which joins their parts with underscores. The log
 * built-ins share scriptLog, whose file builtinLopen selects or switches off.
 */
#include "script/builtins_text.h"

#include <unistd.h>

#include <charconv>
#include <cinttypes>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "core/diagnostics.h"
#include "core/limits.h"
#include "core/log_sink.h"
#include "data/database.h"
#include "data/game_config.h"
#include "data/path.h"
#include "data/resource_diagnostics.h"
#include "data/vfs.h"
#include "script/builtins_support.h"
#include "script/conversions.h"
#include "script/instances.h"
#include "script/interpreter.h"
#include "script/name_args.h"
#include "script/object_services.h"
#include "script/run_site.h"
#include "script/script_limits.h"
#include "script/script_messages.h"

namespace {

struct TextAtoms {
    Atom append;
};

const TextAtoms& textAtoms() { return atomsInterned<TextAtoms>("append"); }

// ARRAY values may nest, even inside themselves; text follows them this deep.
constexpr int32_t kTextNestingLimit = 64;

// printf into the end of a growing text: nothing is ever cut short.
void textFormat(std::string& out, const char* format, ...) __attribute__((format(printf, 2, 3)));
void textFormat(std::string& out, const char* format, ...) {
    va_list args;
    va_start(args, format);
    // The arguments are walked twice, once to measure and once to print, and a va_list cannot be
    // used again after vsnprintf has consumed it. The copy must therefore be made before the first
    // pass.
    va_list again;
    va_copy(again, args);
    int n = vsnprintf(nullptr, 0, format, args);
    va_end(args);
    if (n > 0) {
        size_t at = out.size();
        // One byte more than the text makes room for the null vsnprintf writes, and the second
        // resize drops it. Adding 4 characters to a text of 2 takes the size from 2 to 7 to 6.
        out.resize(at + size_t(n) + 1);
        vsnprintf(&out[at], size_t(n) + 1, format, again);
        out.resize(at + size_t(n));
    }
    va_end(again);
}

// "%i" without the format machinery: names are built from numbers in loops.
void textAppendInt(std::string& out, int32_t n) {
    // The longest value, -2147483648, has 11 characters, so the conversion always fits. to_chars
    // writes no null, hence the length taken from its end pointer.
    char digits[12];
    char* end = std::to_chars(digits, digits + sizeof(digits), n).ptr;
    out.append(digits, size_t(end - digits));
}

int32_t cellCount(Value v) { return builtinCellCount(valueArrayCell(v)); }

// A live object reads as its class name and index, such as name#3. A handle that is dead or has no
// class information reads as nul in braced text and adds nothing to plain text.
void referenceText(std::string& out, uint32_t handle, TextMode mode) {
    ObjectClassInfo info{};
    if (handleLive(handle) && objectServices.classInfo(handle, &info)) {
        textFormat(out, "%s#%i", atomName(info.name), info.index);
    } else if (mode == textBraced) {
        out += "nul";
    }
}

void arrayText(std::string& out, Value v, TextMode mode, int32_t depth);

void valueText(std::string& out, Value v, TextMode mode, int32_t depth) {
    // A value without a cell adds nothing, but inside an array its separator is still written.
    if (!valueHasCell(v)) return;
    switch (v.type) {
        case typeInteger: textAppendInt(out, *valueIntegerCell(v)); return;
        // %f always writes six decimals: 1.5 becomes 1.500000.
        case typeFloat: textFormat(out, "%f", double(*valueFloatCell(v))); return;
        case typeVector: {
            const Vector4& q = *valueVectorCell(v);
            textFormat(out, "|%f %f %f %f|", double(q.x), double(q.y), double(q.z), double(q.w));
            return;
        }
        case typeAtom: out += atomName(*valueAtomCell(v)); return;
        case typeReference: referenceText(out, *valueHandleCell(v), mode); return;
        // The handle's full value: it identifies the object for as long as it lives.
        case typeInstance: textFormat(out, "%" PRIu32, handleLive(*valueHandleCell(v))); return;
        default: arrayText(out, v, mode, depth); return;
    }
}

void arrayText(std::string& out, Value v, TextMode mode, int32_t depth) {
    // Past the limit an array adds nothing, not even its braces. This is what ends the recursion
    // for an ARRAY that holds itself.
    if (depth >= kTextNestingLimit) return;
    ArrayPin pin(v);
    int32_t n = cellCount(v);
    if (mode == textBraced) out += "{ ";
    for (int32_t i = 0; i < n; i++) {
        // The elements 1 and 2 read as { 1 , 2 } in braced text and as 1 2 in plain text.
        if (i > 0) out += mode == textBraced ? " , " : " ";
        valueText(out, valueArrayElement(v.type, valueArrayCell(v)->data, i), mode, depth + 1);
    }
    if (mode == textBraced) out += " }";
}

void resultScriptString(CallRecord* record, const std::string& text) {
    SharedArray<int32_t> s = scriptStringFromBytes(text.data(), int64_t(text.size()));
    callResultIntegers(record, &s);
}

// ---- "atom" ----

// An atom's name as it is built: in place while it fits, in a string past
// that. Names made in loops are short, and built without the heap.
struct AtomName {
    char inPlace[64];
    // Counts the characters in place and is no longer used once the name has spilled. From then on
    // the string holds the whole name.
    size_t length = 0;
    std::string spilled;

    bool empty() const { return length == 0 && spilled.empty(); }
    void append(const char* text, size_t n) {
        // The strict comparison keeps one byte free for the null, so at most 63 characters stay in
        // place. With 60 there, 3 more still fit, while 4 more move the whole name into the
        // string.
        if (spilled.empty() && length + n < sizeof(inPlace)) {
            memcpy(inPlace + length, text, n);
            length += n;
            return;
        }
        if (spilled.empty()) spilled.assign(inPlace, length);
        spilled.append(text, n);
    }
    const char* text() {
        if (!spilled.empty()) return spilled.c_str();
        // The null is written here and not in append. The pointer holds until the next append or
        // the end of this object.
        inPlace[length] = 0;
        return inPlace;
    }
};

void atomPart(AtomName& out, const char* part) {
    // The separator depends on what is already there and not on the new part: an empty part before
    // a gives a, but an empty part after it gives a_.
    if (!out.empty()) out.append("_", 1);
    out.append(part, strlen(part));
}

void atomPartInt(AtomName& out, int32_t n) {
    if (!out.empty()) out.append("_", 1);
    char digits[12];
    char* end = std::to_chars(digits, digits + sizeof(digits), n).ptr;
    out.append(digits, size_t(end - digits));
}

void atomPartsOfIntegers(AtomName& out, const SharedArray<int32_t>* a) {
    for (int32_t i = 0; i < builtinArrayCount(a); i++) atomPartInt(out, a->data[i]);
}

void atomPartsOfAtoms(AtomName& out, const SharedArray<Atom>* a) {
    for (int32_t i = 0; i < builtinArrayCount(a); i++) atomPart(out, atomName(a->data[i]));
}

// A FLOAT or VECTOR gives one integer, and a reference goes by the name valueToAtom finds for it.
// Arrays give one part per element, as names for ATOMS and REFERENCES and as integers for the
// rest, so the atom foo with the INTEGERS 1 and 2 makes foo_1_2.
void atomParts(AtomName& out, Value v) {
    switch (v.type) {
        case typeInteger: atomPartInt(out, *valueIntegerCell(v)); return;
        case typeFloat:
        case typeVector: atomPartInt(out, valueToInteger(v)); return;
        case typeAtom: atomPart(out, atomName(*valueAtomCell(v))); return;
        case typeReference: atomPart(out, atomName(valueToAtom(v))); return;
        case typeAtoms:
        case typeReferences: atomPartsOfAtoms(out, valueGetAtoms(v)); return;
        default: atomPartsOfIntegers(out, valueGetIntegers(v)); return;
    }
}

// ---- "string:form" ----

// The values after the format, arrays taking one place per element.
struct FormValues {
    const CallRecord* record;
    // Starts at 1 because argument 0 is the format itself.
    int32_t arg = 1;
    int32_t element = 0;
};

// Gives the next value, or false when all are used up. An array argument stays current until its
// last element is out, so an empty one takes no place. With the INTEGERS 5 and 6 followed by 7,
// three calls give 5, 6 and 7.
bool formNext(FormValues& it, Value* out) {
    while (it.arg < builtinArgCount(it.record)) {
        Value v = callArg(it.arg, it.record);
        if (!valueIsArrayType(v.type)) {
            it.arg++;
            *out = v;
            return true;
        }
        if (it.element < cellCount(v)) {
            *out = valueArrayElement(v.type, valueArrayCell(v)->data, it.element++);
            return true;
        }
        it.arg++;
        it.element = 0;
    }
    return false;
}

// ---- the script log ----

void logWrite(const std::string& text) {
    // The sink takes a 32-bit length, so a longer text is cut at INT32_MAX instead of wrapping to
    // a negative count.
    logSinkWriteBytes(&scriptLog, text.data(), int32_t(text.size() > INT32_MAX ? INT32_MAX : text.size()));
}

void logPrintCodes(const SharedArray<int32_t>* a) {
    int32_t n = builtinArrayCount(a);
    std::string bytes(size_t(n), '\0');
    // Each code gives one byte, its low eight bits: 65 and 321 both write A.
    for (int32_t i = 0; i < n; i++) bytes[size_t(i)] = char(a->data[i] & 0xff);
    logSinkWriteBytes(&scriptLog, bytes.data(), n);
}

// Numbers are taken as character codes here, so the INTEGER 65 writes A and not 65. The remaining
// types are written as their text.
void logPrintArgs(CallRecord* record) {
    for (int32_t i = 0; i < builtinArgCount(record); i++) {
        Value v = callArg(i, record);
        switch (v.type) {
            case typeInteger:
            case typeFloat:
            case typeFloats:
            case typeIntegers: logPrintCodes(valueGetIntegers(v)); break;
            default: logSinkWriteText(&scriptLog, callArgText(i, record)); break;
        }
    }
}

// Writes values so that they can be read: the INTEGER 65 comes out as its digits, and arrays in
// braces. A space follows every value, the last one too.
void logWriteArgs(CallRecord* record) {
    for (int32_t i = 0; i < builtinArgCount(record); i++) {
        std::string text;
        valueTextAppend(text, callArg(i, record), textBraced);
        text += ' ';
        logWrite(text);
    }
}

}  // namespace

SharedArray<int32_t> scriptStringFromBytes(const char* bytes, int64_t length) {
    SharedArray<int32_t> s;
    if (length > kMaxScriptElements) {
        // The cut is reported before the length is lowered, and the rest of the text is dropped.
        scriptTextCut();
        length = kMaxScriptElements;
    }
    if (!bytes || length <= 0) {
        arrayInit(s, 0);
        return s;
    }
    arrayInit(s, int32_t(length));
    // Bytes above 127 become negative codes, so 0xE9 is stored as -23. The mask with 0xff used
    // when codes are turned back into bytes gives 0xE9 again.
    for (int32_t i = 0; i < s.count; i++) s.data[i] = static_cast<signed char>(bytes[i]);
    return s;
}

SharedArray<int32_t> scriptStringFromText(const char* text) {
    return scriptStringFromBytes(text, text ? int64_t(strlen(text)) : 0);
}

// Takes the array: it is released once its codes are copied out, so the caller must not use it
// afterwards. The count is held between 0 and the elements really there.
SharedString scriptStringToText(SharedArray<int32_t> array, int32_t count) {
    int32_t n = count < 0 ? 0 : count;
    if (n > builtinArrayCount(&array)) n = builtinArrayCount(&array);
    std::string bytes(size_t(n), '\0');
    for (int32_t i = 0; i < n; i++) bytes[size_t(i)] = char(array.data[i] & 0xff);
    arrayRelease(array);
    SharedString s;
    stringAssignText(s, bytes.data(), n);
    return s;
}

void valueTextAppend(std::string& out, Value v, TextMode mode) { valueText(out, v, mode, 0); }

SharedString valueToText(Value v, TextMode mode) {
    std::string text;
    valueTextAppend(text, v, mode);
    SharedString s;
    stringAssignText(s, text.data(), memByteSize(int64_t(text.size()), 1));
    return s;
}

void builtinAtom(CallRecord* record) {
    AtomName name;
    for (int32_t i = 0; i < builtinArgCount(record); i++) atomParts(name, callArg(i, record));
    callResultAtom(record, atomIntern(name.text()));
}

void builtinStringMake(CallRecord* record) {
    std::string text;
    // Nothing is put between arguments: 1 and 2 as two arguments give 12, while one array of both
    // gives 1 2.
    for (int32_t i = 0; i < builtinArgCount(record); i++) valueTextAppend(text, callArg(i, record), textPlain);
    resultScriptString(record, text);
}

void builtinStringForm(CallRecord* record) {
    if (builtinArgCount(record) < 2) return;
    const char* format = callArgText(0, record);
    if (!*format) return;
    FormValues values{record};
    std::string text;
    for (const char* p = format; *p; p++) {
        if (*p != '~') {
            text += *p;
            continue;
        }
        Value v;
        // A tilde with no value left is dropped, so a~b~ with the single value 5 gives a5b. Values
        // beyond the last tilde go unused.
        if (formNext(values, &v)) valueTextAppend(text, v, textPlain);
    }
    resultScriptString(record, text);
}

void builtinStringLoad(CallRecord* record) {
    int32_t index = zoneCurrentIndex(zoneCurrent());
    Atom key = callArgAtom(0, record);
    const SharedString* text = databaseStringText(index, key);
    if (!text) {
        // Compiled code has no lines to keep the once-per-site record by.
        DiagSite site{nullptr, 0};
        const CodeNode* call = runSiteCurrent();
        // Without a call node or a line the report is asked for on each call, with an empty site.
        // With one, both tests must pass, and callArgSettleMissing comes last so that it is not
        // reached for an argument the first test turns down.
        if (!call || !runSiteOf(call, &site)) databaseReportMissingString(index, key, DiagSite{nullptr, 0}, "string:load");
        else if (callArgMissingNamed(0, record) && callArgSettleMissing(&site))
            databaseReportMissingString(index, key, site, "string:load");
        return;
    }
    SharedArray<int32_t> s = scriptStringFromText(stringChars(*text));
    callResultIntegers(record, &s);
}

void builtinBinaryLoad(CallRecord* record) {
    int32_t index = zoneCurrentIndex(zoneCurrent());
    Atom key = callArgAtom(0, record);
    // A missing entry is reported, yet the bytes are still asked for. The result is set when at
    // least one byte came back.
    if (!databaseStringText(index, key)) databaseReportMissingBinary(index, key, "binary:load");
    ByteBuffer bytes = databaseStringBytes(index, key);
    if (builtinArrayCount(&bytes) > 0) {
        int32_t* codes = builtinResultTyped<int32_t>(record, typeIntegers, bytes.count);
        for (int32_t i = 0; i < bytes.count; i++) codes[i] = bytes.data[i];
    }
    arrayRelease(bytes);
}

// Whether a log file at the path can be written: its folder exists and lets
// us. Leaves no file behind that was not there before.
static bool logFileWritable(const char* path) {
    // Noted before fopen, because append mode creates a missing file. The same mode leaves the
    // contents of an existing log untouched during the test.
    bool existed = access(path, F_OK) == 0;
    FILE* f = fopen(path, "a");
    if (!f) return false;
    fclose(f);
    if (!existed) unlink(path);
    return true;
}

void builtinLopen(CallRecord* record) {
    Atom atom = callArgAtom(0, record);
    if (!atom) return;  // no name: the log keeps its file
    const char* name = atomName(atom);
    // A log stays inside the work folder, in a sub-folder or not. After a
    // name that cannot be used the writes go nowhere, never into the log
    // opened before.
    if (!pathIsInsideName(name)) {
        scriptLog.fileOn = 0;
        diagWarningHere(ScriptMsg::logOutside, name);
        return;
    }
    // The work folder is opened on first need. If there is still none, the path stays empty and
    // ends in the same warning as a file that cannot be written.
    if (!gameConfig.workFolder) gameConfigOpenFolders();
    SharedString path = gameConfig.workFolder ? vfsDirFilePath(*gameConfig.workFolder, name, "txt") : SharedString{};
    if (stringLength(path) == 0 || !logFileWritable(stringChars(path))) {
        scriptLog.fileOn = 0;
        diagWarningHere(ScriptMsg::logNotWritable, name);
    } else if (callArgAtom(1, record) == textAtoms().append) {
        logSinkAppendFile(&scriptLog, stringChars(path));
    } else {
        logSinkSetFile(&scriptLog, stringChars(path));
    }
    arrayRelease(path);
}

void builtinLprint(CallRecord* record) { logPrintArgs(record); }

void builtinLwrite(CallRecord* record) { logWriteArgs(record); }

void builtinLprintln(CallRecord* record) {
    logPrintArgs(record);
    logSinkWriteText(&scriptLog, "\n");
}

void builtinLwriteln(CallRecord* record) {
    logWriteArgs(record);
    // The line ends in a space and then the newline, since logWriteArgs puts a space after its
    // last value.
    logSinkWriteText(&scriptLog, "\n");
}
