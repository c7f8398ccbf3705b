// Any bytes read as record text without a crash, merged twice (the first
// byte picks the two modes), and the text written back settles: bytes 0x80
// to 0xFF are blanks, so a name that the writer puts at the end of a line
// loses its trailing high bytes once; from the next read on, reading the
// text and writing again gives the same lines. Read as a named file, with
// its mistakes reported, the bytes give the same rows.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "core/diagnostics.h"
#include "data/record_text.h"

static std::string join(StringList lines) {
    std::string out;
    for (int32_t i = 0; i < lines.count; i++) {
        out += stringChars(lines.items[i]);
        out += '\n';
    }
    stringListRelease(lines);
    return out;
}

static void merge(DataRecord* record, int32_t mode, const std::string& text) {
    StringList lines = recordTextLines(text.data(), int64_t(text.size()));
    recordMerge(record, mode, lines);
    stringListRelease(lines);
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    std::string text(reinterpret_cast<const char*>(data) + 1, size - 1);
    DataRecord* first = recordNew();
    merge(first, data[0] % 5, text);
    merge(first, data[0] / 5 % 5, text);
    if (first->cursor != -1) abort();

    DataRecord* second = recordNew();
    merge(second, mergeDuplicate, join(recordToText(first)));
    std::string written = join(recordToText(second));
    DataRecord* third = recordNew();
    merge(third, mergeDuplicate, written);
    written = join(recordToText(third));
    DataRecord* fourth = recordNew();
    merge(fourth, mergeDuplicate, written);
    if (join(recordToText(fourth)) != written) abort();

    diagSetStderr(false);
    diagReset();
    DataRecord* named = recordNew();
    recordMergeText(named, data[0] % 5, text.data(), int64_t(text.size()), RecordTextOrigin{"fuzz.tmi", nullptr});
    DataRecord* silent = recordNew();
    merge(silent, data[0] % 5, text);
    if (join(recordToText(named)) != join(recordToText(silent))) abort();
    recordFree(named);
    recordFree(silent);

    recordFree(first);
    recordFree(second);
    recordFree(third);
    recordFree(fourth);
    return 0;
}
