#pragma once
// The HTTP transfer over libcurl, loaded with dlopen on the first post: a
// program that never posts never loads it.
#include "shell/http/http_driver.h"

extern const HttpDriver httpCurl;

// The library file the next post opens ("libcurl.so.4" unless a test names
// another); whatever the last one did is forgotten.
void httpCurlLibraryFile(const char* file);
