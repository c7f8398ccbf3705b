#pragma once
// The HTTP form post: a script object's members sent as name and value texts
// to a web address, the answer's text handed back as a script string. The
// call blocks until the server answers or the time-out passes. Only "http"
// and "https" addresses are followed (redirects included, a few at most),
// certificates are checked, and an answer over httpAnswerLimit bytes counts
// as a failure. A failure gives the empty string and one line in the default
// log.
#include <cstdint>
#include <string>
#include <vector>

#include "core/shared_array.h"
#include "script/hooks.h"

constexpr int64_t httpAnswerLimit = 1 << 20;
constexpr int32_t httpDefaultTimeout = 3000;  // milliseconds

struct HttpField {
    std::string name;
    std::string value;
};

// "kavoPostObject", for the shell's export record.
extern const BuiltinTable httpBuiltinTable;

// Posts the fields, form-encoded in the order given, within timeoutMs.
// True with the answer's body when the server answered with success.
bool httpPost(const char* address, const std::vector<HttpField>& form, int32_t timeoutMs, std::string* answer);

// The members of the script object (a handle) that hold a value, each as the
// text of its characters up to the first 0, ordered by name; the answer up
// to its first NUL as a script string, empty for a failure or no object.
// A time-out of 0 or less means httpDefaultTimeout.
SharedArray<int32_t> httpPostObject(const char* address, uint32_t object, int32_t timeoutMs);
