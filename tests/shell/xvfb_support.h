#pragma once
// What the tests of a real window share: Xvfb on a display it picks itself,
// screenshots of its root window taken with ImageMagick's "import" in xwd
// format, and their pixels.
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace xvfbtest {

inline bool onPath(const char* program) {
    std::string command = std::string("command -v ") + program + " >/dev/null 2>&1";
    return system(command.c_str()) == 0;
}

// The tools a window test needs that are not installed, blank-separated.
inline std::string missingTools() {
    std::string missing;
    for (const char* tool : {"Xvfb", "import"})
        if (!onPath(tool)) missing += std::string(missing.empty() ? "" : " ") + tool;
    return missing;
}

// A window test skips itself where its tools are missing, but fails in CI
// (the environment variable CI is set), where a skip would go unseen.
#define XVFB_TOOLS_OR_SKIP()                                                              \
    do {                                                                                  \
        std::string missing_ = xvfbtest::missingTools();                                  \
        if (!missing_.empty()) {                                                          \
            if (getenv("CI")) FAIL() << "missing in CI: " << missing_;                    \
            GTEST_SKIP() << "missing: " << missing_;                                      \
        }                                                                                 \
    } while (0)

// The whole screen of the display as an xwd file at the path; true on success.
inline bool screenshot(const std::string& display, const std::string& path) {
    std::string command = "DISPLAY=" + display + " import -silent -window root xwd:" + path + " 2>/dev/null";
    return system(command.c_str()) == 0;
}

// Xvfb with one screen of the geometry ("WxHxDEPTH"); stopped by the destructor.
struct VirtualScreen {
    pid_t pid = -1;
    std::string display;
    explicit VirtualScreen(const char* geometry) {
        int fds[2];
        if (pipe(fds) != 0) return;
        pid = fork();
        if (pid == 0) {
            close(fds[0]);
            std::string fd = std::to_string(fds[1]);
            if (!freopen("/dev/null", "w", stderr)) _exit(127);
            execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", geometry, "-nolisten", "tcp",
                   static_cast<char*>(nullptr));
            _exit(127);
        }
        close(fds[1]);
        char buffer[32] = {};
        ssize_t n = pid > 0 ? read(fds[0], buffer, sizeof buffer - 1) : -1;
        close(fds[0]);
        if (n > 0) display = ":" + std::to_string(atoi(buffer));
    }
    ~VirtualScreen() {
        if (pid > 0) {
            kill(pid, SIGTERM);
            waitpid(pid, nullptr, 0);
        }
    }
};

// Starts the program with the arguments in the folder, in a window of the
// display at its top-left corner, sound on the dummy driver; standard output
// goes nowhere, standard error to the file (nowhere for ""). The child's pid,
// or -1.
inline pid_t startInWindow(const std::string& program, const std::vector<std::string>& args,
                           const std::string& folder, const std::string& display, const std::string& errPath = "") {
    pid_t pid = fork();
    if (pid != 0) return pid;
    setenv("SDL_VIDEODRIVER", "x11", 1);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    setenv("DISPLAY", display.c_str(), 1);
    setenv("SDL_VIDEO_WINDOW_POS", "0,0", 1);
    int devNull = open("/dev/null", O_WRONLY);
    int err = errPath.empty() ? devNull : open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (devNull < 0 || err < 0 || chdir(folder.c_str()) != 0) _exit(127);
    dup2(devNull, 1);
    dup2(err, 2);
    std::vector<char*> argv = {const_cast<char*>(program.c_str())};
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execv(program.c_str(), argv.data());
    _exit(127);
}

inline uint32_t bigEndian(const std::string& bytes, size_t word) {
    const auto* p = reinterpret_cast<const uint8_t*>(bytes.data()) + word * 4;
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
}

// The red, green and blue of pixel (x, y) of an xwd screenshot in Z format
// with 3 or 4 bytes a pixel; -1 outside it.
inline int64_t xwdPixel(const std::string& shot, int32_t x, int32_t y) {
    if (shot.size() < 100) return -1;
    uint32_t headerSize = bigEndian(shot, 0), bitsPerPixel = bigEndian(shot, 11), bytesPerLine = bigEndian(shot, 12);
    uint32_t byteOrder = bigEndian(shot, 7), colours = bigEndian(shot, 19);
    size_t pixelBytes = bitsPerPixel / 8;
    size_t at = size_t(headerSize) + size_t(colours) * 12 + size_t(y) * bytesPerLine + size_t(x) * pixelBytes;
    if ((pixelBytes != 3 && pixelBytes != 4) || at + pixelBytes > shot.size()) return -1;
    const auto* p = reinterpret_cast<const uint8_t*>(shot.data()) + at;
    const uint8_t* q = pixelBytes == 4 && byteOrder != 0 ? p + 1 : p;
    return byteOrder == 0 ? int64_t(q[2]) << 16 | int64_t(q[1]) << 8 | q[0]
                          : int64_t(q[0]) << 16 | int64_t(q[1]) << 8 | q[2];
}

}  // namespace xvfbtest
