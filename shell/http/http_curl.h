#pragma once
// The HTTP transfer over libcurl, loaded with dlopen on the first post: a
// program that never posts never loads it.
#include "shell/http/http_driver.h"

extern const HttpDriver httpCurl;
