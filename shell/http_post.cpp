/*
 * Turns a script object's members into a percent-encoded form, sends it through the driver in
 * httpDriver and hands the answer back as a script string. The built-in unpacks its arguments for
 * httpPostObject, which gathers the members in a sorted map and passes them to httpPost; that one
 * encodes the body and sets the limits. A failed post gives the same empty array as a handle with
 * no object, but also logs a line.
 */
#include "shell/http_post.h"

#include <cstring>
#include <map>

#include "core/log_sink.h"
#include "script/builtins_text.h"
#include "script/call_record.h"
#include "script/conversions.h"
#include "script/script_object.h"
#include "shell/http/http_driver.h"

namespace {

constexpr int32_t httpRedirectLimit = 3;

void postFailed(const char* reason) {
    std::string line = std::string("HTTP post failed: ") + reason + "\n";
    logSinkWriteText(&defaultLog, line.c_str());
}

// Every byte but letters, digits and "-._~" as %XX.
void percentEncode(const std::string& text, std::string* out) {
    static const char hex[] = "0123456789ABCDEF";
    // Unsigned, so that a byte over 127 still shifts to an index of 0 to 15: 0xE9 becomes %E9. A
    // space becomes %20, not a plus sign.
    for (unsigned char c : text) {
        bool alnum = (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
        if (alnum || c == '-' || c == '.' || c == '_' || c == '~') {
            out->push_back(char(c));
        } else {
            out->push_back('%');
            out->push_back(hex[c >> 4]);
            out->push_back(hex[c & 15]);
        }
    }
}

// name=value&... with both sides percent-encoded.
std::string formEncode(const std::vector<HttpField>& form) {
    std::string out;
    for (const HttpField& f : form) {
        // out is empty only before the first field, because even a field with two empty texts adds
        // its '='.
        if (!out.empty()) out.push_back('&');
        percentEncode(f.name, &out);
        out.push_back('=');
        percentEncode(f.value, &out);
    }
    return out;
}

// The member's value as text: a script string's characters, any other
// value converted to one first; the text ends at the first 0.
std::string memberText(Value v) {
    SharedArray<int32_t> converted{};
    const SharedArray<int32_t>* chars = nullptr;
    if (v.type == typeIntegers) {
        // A script string is read in place through its cell; only the other branch fills the local
        // array.
        chars = valueTypedCell<int32_t>(v);
    } else {
        valueToIntegers(&converted, v);
        chars = &converted;
    }
    std::string text;
    for (int32_t i = 0; chars->data && i < chars->count; i++) {
        char c = char(chars->data[i] & 0xff);
        if (c == 0) break;
        text.push_back(c);
    }
    // Lets go only of what the conversion made. For a script string, converted is still empty here
    // and the characters stay with their owner.
    arrayRelease(converted);
    return text;
}

void builtinPostObject(CallRecord* record) {
    const char* address = callArgText(0, record);
    uint32_t object = callArgReference(1, record);
    SharedArray<int32_t> answer = httpPostObject(address, object, callArgInteger(2, record));
    callResultIntegers(record, &answer);
}

const ExportBuiltin httpBuiltinRows[] = {{"kavoPostObject", builtinPostObject, 2, "s.n"}};

}  // namespace

const BuiltinTable httpBuiltinTable = httpBuiltinRows;

bool httpPost(const char* address, const std::vector<HttpField>& form, int32_t timeoutMs, std::string* answer) {
    answer->clear();
    std::string body = formEncode(form);
    // The request borrows address and body by pointer, so both must live until post returns.
    HttpRequest request{address, &body, timeoutMs > 0 ? timeoutMs : httpDefaultTimeout, httpRedirectLimit,
                        httpAnswerLimit};
    std::string failure;
    if (httpDriver->post(request, answer, &failure)) return true;
    // Drops whatever the driver wrote before it failed, so false comes with an empty answer.
    answer->clear();
    postFailed(failure.c_str());
    return false;
}

SharedArray<int32_t> httpPostObject(const char* address, uint32_t object, int32_t timeoutMs) {
    ScriptObject* o = scriptObjectGet(object);
    if (!o) return SharedArray<int32_t>{};
    // By name, byte-wise; a later member of a repeated name wins.
    std::map<std::string, std::string> fields;
    for (int32_t i = 0; i < variableSetCount(&o->members); i++) {
        Value v = variableSetValueAt(&o->members, i);
        if (v.type == typeNone) continue;
        fields[atomName(o->members.names.data[i])] = memberText(v);
    }
    std::vector<HttpField> form;
    for (auto& [name, value] : fields) form.push_back(HttpField{name, value});
    std::string answer;
    if (!httpPost(address, form, timeoutMs, &answer)) return SharedArray<int32_t>{};
    // The size bounds the search for a NUL: an answer of "ab", NUL, "cd" gives two characters, one
    // without a NUL gives them all.
    return scriptStringFromBytes(answer.data(), int64_t(strnlen(answer.data(), answer.size())));
}
