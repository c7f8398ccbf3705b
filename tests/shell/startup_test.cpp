// The game argument as the engine reads it.
#include <gtest/gtest.h>

#include <string>

#include "shell/startup.h"

namespace {

TEST(Startup, GameArgumentForms) {
    struct Case {
        const char* arg;
        bool names;
        const char* folder;
        const char* name;
    } cases[] = {
        {"games/pong/pong.tmi", true, "games/pong/", "pong"},
        {"pong.TMD", true, "", "pong"},
        {"  \"C:\\Games\\Pong\\Pong.TMI\"  ", true, "C:/Games/Pong/", "Pong"},
        {"pong", true, "", "pong"},
        {"games/pong", true, "", "games/pong"},
        {"pong.zip", true, "", "pong.zip"},
        {"my.games/pong", true, "", "my.games/pong"},
        {"\"\"", false, "", ""},
        {"   ", false, "", ""},
        {"", false, "", ""},
    };
    for (const Case& c : cases) {
        GameArgument game;
        EXPECT_EQ(startupParseGameArgument(c.arg, &game), c.names) << c.arg;
        EXPECT_EQ(std::string(stringChars(game.folder)), c.folder) << c.arg;
        EXPECT_EQ(std::string(stringChars(game.name)), c.name) << c.arg;
        gameArgumentRelease(&game);
    }
}

}  // namespace
