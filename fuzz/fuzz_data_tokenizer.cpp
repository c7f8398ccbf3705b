// Any bytes tokenize: every line's tokens are well formed.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "data/tokenizer.h"

// Tokenizes the input once and checks the kind of every token, and that each punctuation atom's
// name is one character long.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string text(reinterpret_cast<const char*>(data), size);
    // Passed on as a C string, so the text ends at the first zero byte; even an empty text must
    // give one line.
    TokenLines lines = tokenizeLines(text.c_str());
    if (lines.count < 1) abort();
    for (int32_t l = 0; l < lines.count; ++l) {
        const TokenLine& line = lines.items[l];
        for (int32_t t = 0; t < line.count; ++t) {
            const Token& token = line.data[t];
            if (token.kind < tokenAtom || token.kind > tokenFloat) abort();
            if (token.kind == tokenAtom && tokenIsPunctuation(token) && std::strlen(atomName(token.atom)) != 1)
                abort();
        }
    }
    tokenLinesRelease(lines);
    return 0;
}
