#pragma once
// Boots a game written into a GameFolder in-process, as its MAIN:GAME runs
// at start-up, and gives what the diagnostics channel printed meanwhile; the
// game's modules are dropped afterwards.
#include <gtest/gtest.h>

#include <string>

#include "core/diagnostics.h"
#include "data/database.h"
#include "script/compiler_setup.h"
#include "script/expression_parser.h"
#include "script/module.h"
#include "script/runtime.h"
#include "script/value.h"
#include "tests/data/game_test_support.h"
#include "tests/script/module_list_support.h"

// Keeps the module list and the compiler's name lookup as the test found them.
struct BootedGameTest : ::testing::Test {
    ModuleList savedModules = moduleList;
    void SetUp() override { moduleList = {}; }
    void TearDown() override {
        moduleList = savedModules;
        compilerNamesReset();
        diagReset();
    }
};

inline std::string bootDiagnostics(const char* game) {
    diagReset();
    compilerState.loggingOff = 0;  // an earlier test's run-time compile turned the compiler's reports off
    gametest::gameStateReset();
    valueSystemInit();
    testing::internal::CaptureStderr();
    databaseStartup(gametest::A(game));
    runtimeBootup(gametest::A("MAIN:GAME"));
    std::string printed = testing::internal::GetCapturedStderr();
    runtimeShutdown();
    modulesDropAll();
    gametest::gameStateReset();
    return printed;
}
