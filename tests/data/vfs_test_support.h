#pragma once
// Helpers shared by the file-system tests: a fresh temporary folder per test
// and short ways to write and read host files.
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "core/shared_string.h"

struct TempFolder {
    std::string path;
    TempFolder() {
        std::string pattern = (std::filesystem::temp_directory_path() / "tolmi_vfs_XXXXXX").string();
        path = mkdtemp(pattern.data()) ? pattern : std::string();
    }
    ~TempFolder() {
        std::error_code ec;
        std::filesystem::remove_all(path, ec);
    }
    std::string operator/(const std::string& name) const { return path + "/" + name; }
};

inline void hostWrite(const std::string& path, const std::string& bytes) {
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
}

inline std::string hostRead(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline bool hostExists(const std::string& path) { return std::filesystem::exists(path); }

// Takes the text and releases the string.
inline std::string take(SharedString s) {
    std::string out(stringChars(s), s.size > 0 ? size_t(s.size - 1) : 0);
    arrayRelease(s);
    return out;
}
