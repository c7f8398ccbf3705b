#pragma once
// The transfer behind the HTTP form post: a driver that sends an encoded
// form and takes the answer, over libcurl (loaded on the first post) in the
// window program, and a dummy one that posts nothing, which every program
// starts with.
#include <cstdint>
#include <string>

struct HttpRequest {
    const char* address;
    const std::string* body;  // application/x-www-form-urlencoded
    int32_t timeoutMs;
    int32_t redirectLimit;    // redirects followed at most, "http" and "https" only
    int64_t answerLimit;      // a longer answer is a failure
};

struct HttpDriver {
    const char* name;
    // True with the body of a successful answer; false with what failed.
    bool (*post)(const HttpRequest& request, std::string* answer, std::string* failure);
};

extern const HttpDriver httpDummy;
// The driver in use: httpDummy until a program picks another.
extern const HttpDriver* httpDriver;
