/*
 * Edit distance by dynamic programming over two names, with the search and wording of a hint built
 * on it. nameHint tries nameNearest first and falls back to listing the candidates; nameNearest
 * judges each candidate by nameDistance and by the shared start. Letters are compared through
 * folded, and nothing is kept between calls.
 */
#include "core/name_distance.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "core/core_messages.h"

namespace {

char folded(char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; }

}  // namespace

int32_t nameDistance(const char* a, const char* b) {
    size_t n = strlen(a), m = strlen(b);
    // Three rows of the table: two back for the swap of neighbours.
    std::vector<int32_t> back2(m + 1), back(m + 1), row(m + 1);
    // An empty start of a becomes j letters of b by j inserts.
    for (size_t j = 0; j <= m; j++) back[j] = int32_t(j);
    for (size_t i = 1; i <= n; i++) {
        row[0] = int32_t(i);
        for (size_t j = 1; j <= m; j++) {
            int32_t change = folded(a[i - 1]) == folded(b[j - 1]) ? 0 : 1;
            row[j] = std::min({back[j] + 1, row[j - 1] + 1, back[j - 1] + change});
            // For "ab" against "ba" the swap costs back2[0] + 1 = 1, where two changes cost 2.
            if (i > 1 && j > 1 && folded(a[i - 1]) == folded(b[j - 2]) && folded(a[i - 2]) == folded(b[j - 1]))
                row[j] = std::min(row[j], back2[j - 2] + 1);
        }
        // Rotates the rows: the one just filled ends in back, and the oldest becomes row, to be
        // overwritten.
        std::swap(back2, back);
        std::swap(back, row);
    }
    return back[m];
}

// Letters the two names start with alike.
static int32_t sharedStart(const char* a, const char* b) {
    int32_t n = 0;
    while (a[n] && b[n] && folded(a[n]) == folded(b[n])) n++;
    return n;
}

const char* nameNearest(const char* word, std::span<const char* const> candidates) {
    // Seven letters allow one edit, eight allow two.
    int32_t most = std::max<int32_t>(1, int32_t(strlen(word)) / 4);
    const char* best = nullptr;
    int32_t bestDistance = INT32_MAX;
    for (const char* c : candidates) {
        // A long shared start (ScreenWdith, ScreenX) says the same key too.
        int32_t start = sharedStart(word, c);
        // ScreenWdith and ScreenX share 6 letters and 12 >= 7, so a distance of 5 still passes.
        bool near = start >= 3 && 2 * start >= int32_t(strlen(c));
        int32_t d = nameDistance(word, c);
        if ((d <= most || near) && d < bestDistance) {
            best = c;
            bestDistance = d;
        }
    }
    return best;
}

DiagText nameHint(const char* word, std::span<const char* const> candidates, NameHintList list) {
    if (const char* near = nameNearest(word, candidates)) return diagText(CoreMsg::nearName, near);
    if (candidates.empty() || candidates.size() > 16) return DiagText{};
    std::string words;
    for (size_t i = 0; i < candidates.size(); i++) words += (i ? ", " : "") + std::string(candidates[i]);
    return list == NameHintList::words ? diagText(CoreMsg::wordsTaken, words) : diagText(CoreMsg::namesHeld, words);
}
