/*
 * Refuses every post with a fixed reason; httpDriver points here until something reassigns it.
 */
#include "shell/http/http_driver.h"

namespace {

bool noPost(const HttpRequest&, std::string*, std::string* failure) {
    *failure = "this program sends no posts";
    return false;
}

}  // namespace

const HttpDriver httpDummy = {"dummy", noPost};
const HttpDriver* httpDriver = &httpDummy;
