/*
 * Sends one blocking HTTP POST per call through libcurl, which is opened with dlopen on the first
 * post. curlPost has curlLoad resolve the entry points, sets up a fresh handle, and lets
 * answerWrite gather the body while the transfer runs. The entry points and the outcome of loading
 * are kept in the static curl and shared by later posts.
 */
#include "shell/http/http_curl.h"

#define CURL_DISABLE_TYPECHECK
#include <curl/curl.h>
#include <dlfcn.h>

namespace {


// The library's entry points, resolved once.
struct CurlLibrary {
    const char* file = "libcurl.so.4";
    bool tried;
    bool up;
    CURLcode (*globalInit)(long flags);
    CURL* (*easyInit)();
    CURLcode (*easySetopt)(CURL* curl, CURLoption option, ...);
    CURLcode (*easyPerform)(CURL* curl);
    void (*easyCleanup)(CURL* curl);
    const char* (*easyStrerror)(CURLcode code);
};

// Static storage starts the flags and pointers at zero; the struct gives a default only to file.
CurlLibrary curl;

template <typename F>
bool resolve(void* library, const char* name, F* out) {
    *out = reinterpret_cast<F>(dlsym(library, name));
    return *out != nullptr;
}

// Loads and starts the library once a process; false, for good, when it
// cannot be.
bool curlLoad() {
    if (curl.tried) return curl.up;
    // Set before the attempt, so a failure is remembered as well and later posts do not search for
    // the library again.
    curl.tried = true;
    void* library = dlopen(curl.file, RTLD_NOW | RTLD_LOCAL);
    if (!library) return false;
    bool resolved = resolve(library, "curl_global_init", &curl.globalInit) &&
                    resolve(library, "curl_easy_init", &curl.easyInit) &&
                    resolve(library, "curl_easy_setopt", &curl.easySetopt) &&
                    resolve(library, "curl_easy_perform", &curl.easyPerform) &&
                    resolve(library, "curl_easy_cleanup", &curl.easyCleanup) &&
                    resolve(library, "curl_easy_strerror", &curl.easyStrerror);
    // The short circuit matters: globalInit is called only when every symbol was found, never
    // through a null pointer.
    curl.up = resolved && curl.globalInit(CURL_GLOBAL_DEFAULT) == CURLE_OK;
    return curl.up;
}

struct Received {
    // The caller's own string, not cleared here: text already in it counts towards the limit.
    std::string* body;
    int64_t limit;
    bool tooLong;
};

// Stops the transfer (by taking less than offered) once the answer would
// pass the limit.
size_t answerWrite(char* bytes, size_t size, size_t count, void* user) {
    auto* received = static_cast<Received*>(user);
    size_t n = size * count;
    // Checked before appending: with a limit of 100 and 90 bytes held, a chunk of 10 is kept and
    // one of 11 ends the transfer.
    if (int64_t(received->body->size() + n) > received->limit) {
        received->tooLong = true;
        return 0;
    }
    received->body->append(bytes, n);
    return n;
}

bool curlPost(const HttpRequest& request, std::string* answer, std::string* failure) {
    if (!curlLoad()) {
        *failure = std::string("the HTTP library ") + curl.file + " cannot be loaded";
        return false;
    }
    CURL* handle = curl.easyInit();
    if (!handle) {
        *failure = "the HTTP library does not start";
        return false;
    }
    Received received{answer, request.answerLimit, false};
    // Starts empty so that, if libcurl writes no message, the failure text falls back to
    // easyStrerror.
    char error[CURL_ERROR_SIZE] = "";
    long timeout = request.timeoutMs;
    auto set = curl.easySetopt;
    set(handle, CURLOPT_URL, request.address ? request.address : "");
    set(handle, CURLOPT_PROTOCOLS_STR, "http,https");
    set(handle, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    set(handle, CURLOPT_FOLLOWLOCATION, 1L);
    set(handle, CURLOPT_MAXREDIRS, long(request.redirectLimit));
    set(handle, CURLOPT_SSL_VERIFYPEER, 1L);
    set(handle, CURLOPT_SSL_VERIFYHOST, 2L);
    set(handle, CURLOPT_TIMEOUT_MS, timeout);
    set(handle, CURLOPT_CONNECTTIMEOUT_MS, timeout);
    // Time-outs must not raise signals in a program that handles none.
    set(handle, CURLOPT_NOSIGNAL, 1L);
    set(handle, CURLOPT_FAILONERROR, 1L);
    set(handle, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(request.body->size()));
    set(handle, CURLOPT_COPYPOSTFIELDS, request.body->c_str());
    set(handle, CURLOPT_WRITEFUNCTION, answerWrite);
    set(handle, CURLOPT_WRITEDATA, &received);
    set(handle, CURLOPT_ERRORBUFFER, error);
    CURLcode result = curl.easyPerform(handle);
    // Freed before the result is examined, so success and failure both release the handle; error
    // and received are locals and remain readable.
    curl.easyCleanup(handle);
    if (result == CURLE_OK) return true;
    // libcurl reports a refused chunk as a plain write error, so the flag is tested first to give
    // the real reason.
    if (received.tooLong) *failure = "the answer is too long";
    else *failure = error[0] ? error : curl.easyStrerror(result);
    // answer may already hold part of the body here.
    return false;
}

}  // namespace

const HttpDriver httpCurl = {"curl", curlPost};

void httpCurlLibraryFile(const char* file) {
    // Clears tried as well, so the next post loads afresh from the new name. Only the pointer is
    // stored, so the string must outlive its use.
    curl = CurlLibrary{};
    curl.file = file;
}
