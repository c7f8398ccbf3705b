#pragma once
// Streams on files of a fresh temporary folder, written and read back the
// way saves are, and a text dump of every instance for before/after checks.
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "data/chunk_stream.h"
#include "object_test_support.h"
#include "script/global_sets.h"
#include "script/saved_state.h"
#include "script/value_stream.h"

namespace savetest {

using namespace objtest;

struct StreamFile {
    std::string dir;
    StreamFile() {
        std::string pattern = (std::filesystem::temp_directory_path() / "tolmi_save_XXXXXX").string();
        dir = mkdtemp(pattern.data()) ? pattern : std::string();
    }
    ~StreamFile() {
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    }
    std::string path(const std::string& name = "save.tms") const { return dir + "/" + name; }

    // A writer already holding the version 0: with the options of a save,
    // with only the dictionary (every byte of the contents stands in the file
    // as written), or with none (atoms written as texts, so any run of the
    // contents makes a stream of its own).
    enum Options { saveOptions, dictionaryOnly, noOptions };
    ChunkStream* writer(const std::string& name = "save.tms", Options options = saveOptions) const {
        ChunkStream* s = streamCreate(path(name).c_str());
        if (options == saveOptions) {
            streamSetOption(s, atomIntern("huffman"));
            streamSetOption(s, atomIntern("rle"));
        }
        if (options != noOptions) streamSetOption(s, atomIntern("dictionary"));
        int32_t version = 0;
        streamWriteInts(s, &version, 1);
        return s;
    }
    // A reader past the version; null when even that cannot be read.
    ChunkStream* reader(const std::string& name = "save.tms") const {
        ChunkStream* s = streamOpenPath(path(name).c_str());
        int32_t version = 0;
        if (!streamReadInts(s, &version, 1)) {
            streamClose(s);
            return nullptr;
        }
        return s;
    }
    std::string bytes(const std::string& name = "save.tms") const {
        std::ifstream in(path(name), std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    void put(const std::string& name, const std::string& bytes) const {
        std::ofstream(path(name), std::ios::binary) << bytes;
    }
    // Everything a reader hands out on channel 0 (the version included).
    std::string contents(const std::string& name = "save.tms") const {
        ChunkStream* s = streamOpenPath(path(name).c_str());
        std::string out;
        uint8_t c = 0;
        while (streamRead(s, streamTypeRaw, &c, 1)) out += char(c);
        streamClose(s);
        return out;
    }
    // A stream without options holding the bytes on channel 0.
    bool putContents(const std::string& name, const std::string& bytes) const {
        ChunkStream* s = streamCreate(path(name).c_str());
        return streamWrite(s, streamTypeRaw, bytes.data(), int32_t(bytes.size())) && streamFlushClose(s);
    }
};

inline bool readKind(ChunkStream* s, uint8_t want) {
    uint8_t kind = 0xff;
    return s && streamRead(s, streamTypeChar, &kind, 1) && kind == want;
}

// Every occupied slot in walk order: class#index, its flags when set, and
// its members with their values.
inline std::string dumpAll() {
    std::string out;
    for (ScriptObject* o = instanceFirst(); o; o = instanceNext()) {
        out += renderHandle(o->handle);
        if (o->stateFlags & objectDeleted) out += " deleted";
        if (o->stateFlags & objectPositional) out += " positional";
        for (int32_t i = 0; i < o->members.names.count && i < o->members.values.count; i++)
            out += std::string(" ") + atomName(o->members.names.data[i]) + "=" + render(o->members.values.data[i]);
        out += "\n";
    }
    return out;
}

inline std::string dumpGlobals() {
    std::string out;
    for (int32_t i = 0; i < scriptGlobals.names.count; i++)
        out += std::string(atomName(scriptGlobals.names.data[i])) + "=" + render(scriptGlobals.values.data[i]) + " ";
    return out;
}

inline void setReference(ScriptObject* from, const char* member, ScriptObject* to) {
    *valueHandleCell(memberFind(from, atomIntern(member))) = to ? to->handle : 0;
}

inline void addReference(ScriptObject* from, const char* member, ScriptObject* to) {
    *arrayGrow(*valueTypedCell<uint32_t>(memberFind(from, atomIntern(member))), 1) = to ? to->handle : 0;
}

inline SharedArray<uint32_t> handlesOf(std::initializer_list<ScriptObject*> objects) {
    SharedArray<uint32_t> list;
    for (ScriptObject* o : objects) *arrayGrow(list, 1) = o ? o->handle : 0;
    return list;
}

}  // namespace savetest
