#pragma once
// The default log written to a file of the test process's own while a test
// runs, read back line by line.
#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <string>

#include "core/log_sink.h"

namespace logtest {

struct DefaultLogCapture {
    std::string path = ::testing::TempDir() + "objects_default_log_" + std::to_string(getpid()) + ".txt";

    DefaultLogCapture() { logSinkSetFile(&defaultLog, path.c_str()); }
    ~DefaultLogCapture() {
        defaultLog.fileOn = 0;
        unlink(path.c_str());
    }
    // What was written since the last take; the file starts afresh.
    std::string take() {
        std::ifstream in(path);
        std::stringstream text;
        text << in.rdbuf();
        logSinkSetFile(&defaultLog, path.c_str());
        return text.str();
    }
};

}  // namespace logtest
