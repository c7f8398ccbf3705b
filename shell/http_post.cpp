#include "shell/http_post.h"

#include <curl/curl.h>

#include <cstring>
#include <map>

#include "core/log_sink.h"
#include "script/builtins_text.h"
#include "script/call_record.h"
#include "script/conversions.h"
#include "script/script_object.h"

namespace {

constexpr long httpRedirectLimit = 3;

struct HttpAnswer {
    std::string* body;
    bool tooLong;
};

// Stops the transfer (by taking less than offered) once the answer would
// pass the limit.
size_t answerWrite(char* bytes, size_t size, size_t count, void* user) {
    auto* answer = static_cast<HttpAnswer*>(user);
    size_t n = size * count;
    if (int64_t(answer->body->size() + n) > httpAnswerLimit) {
        answer->tooLong = true;
        return 0;
    }
    answer->body->append(bytes, n);
    return n;
}

void postFailed(const char* reason) {
    std::string line = std::string("HTTP post failed: ") + reason + "\n";
    logSinkWriteText(&defaultLog, line.c_str());
}

// name=value&... with both sides percent-encoded.
bool formEncode(CURL* curl, const std::vector<HttpField>& form, std::string* out) {
    for (const HttpField& f : form) {
        char* name = curl_easy_escape(curl, f.name.data(), int(f.name.size()));
        char* value = curl_easy_escape(curl, f.value.data(), int(f.value.size()));
        bool ok = name && value;
        if (ok) {
            if (!out->empty()) out->push_back('&');
            *out += name;
            out->push_back('=');
            *out += value;
        }
        curl_free(name);
        curl_free(value);
        if (!ok) return false;
    }
    return true;
}

// The member's value as text: a script string's characters, any other
// value converted to one first; the text ends at the first 0.
std::string memberText(Value v) {
    SharedArray<int32_t> converted{};
    const SharedArray<int32_t>* chars = nullptr;
    if (v.type == typeIntegers) {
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
    arrayRelease(converted);
    return text;
}

void builtinPostObject(CallRecord* record) {
    const char* address = callArgText(0, record);
    uint32_t object = callArgReference(1, record);
    SharedArray<int32_t> answer = httpPostObject(address, object, callArgInteger(2, record));
    callResultIntegers(record, &answer);
}

BuiltinHandler httpBuiltin(const char* name) {
    return strcmp(name, "kavoPostObject") == 0 ? builtinPostObject : nullptr;
}

const ScriptProvider httpProvider = {"http", httpBuiltin, nullptr};

}  // namespace

void httpPostInstall() { scriptProviderAdd(&httpProvider); }

bool httpPost(const char* address, const std::vector<HttpField>& form, int32_t timeoutMs, std::string* answer) {
    static bool curlUp = false;
    if (!curlUp) {  // once: libcurl's global set-up is not cheap
        curlUp = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
    }
    CURL* curl = curlUp ? curl_easy_init() : nullptr;
    if (!curl) {
        postFailed("the HTTP library does not start");
        return false;
    }
    std::string body;
    HttpAnswer received{answer, false};
    answer->clear();
    bool encoded = formEncode(curl, form, &body);
    char error[CURL_ERROR_SIZE] = "";
    long timeout = timeoutMs > 0 ? timeoutMs : httpDefaultTimeout;
    curl_easy_setopt(curl, CURLOPT_URL, address ? address : "");
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(curl, CURLOPT_MAXREDIRS, httpRedirectLimit);
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
    curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, timeout);
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, timeout);
    // Time-outs must not raise signals in a program that handles none.
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_FAILONERROR, 1L);
    curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(body.size()));
    curl_easy_setopt(curl, CURLOPT_COPYPOSTFIELDS, body.c_str());
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, answerWrite);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &received);
    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, error);
    CURLcode result = encoded ? curl_easy_perform(curl) : CURLE_OUT_OF_MEMORY;
    curl_easy_cleanup(curl);
    if (result == CURLE_OK) return true;
    answer->clear();
    if (received.tooLong) postFailed("the answer is too long");
    else postFailed(error[0] ? error : curl_easy_strerror(result));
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
    return scriptStringFromBytes(answer.data(), int64_t(strnlen(answer.data(), answer.size())));
}
