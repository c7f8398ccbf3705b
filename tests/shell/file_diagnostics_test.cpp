// What a game author sees on standard error for files the game cannot find
// or read and for mistakes in its settings and record files: one line each,
// naming the file (relative to the game's folder) and the source line. A
// game without mistakes prints nothing.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>

#include "game_run_support.h"

namespace {

namespace fs = std::filesystem;
using namespace gamerun;

// A small game in a fresh temporary folder: its configuration, its class,
// its script (which runs the lines given at boot and ends) and a resource
// folder. Files given replace the defaults.
struct BrickGame : GameFolder {
    // The base class gets the finished file set, so a case states just the files that matter to it
    // and an empty map gives the plain working game.
    explicit BrickGame(const std::map<std::string, std::string>& files) : GameFolder(withDefaults(files)) {}
    // Lays the given files over the defaults by path. A path in both is replaced as a whole, not
    // merged: a case that gives its own brick.tmi loses the default Resource and Save lines unless
    // it repeats them. A path the defaults lack, such as res/Sound/bonce.wav, is added beside
    // them.
    static GameFiles withDefaults(const std::map<std::string, std::string>& files) {
        // The two .keep entries are there so that res and saves exist as folders. brick.tmi names
        // both, and a named folder that does not exist is itself reported, which would put a stray
        // line into the cases that expect none about it.
        std::map<std::string, std::string> all = {
            {"brick.tmi", "BEGIN database MAIN\n  ATOM Resource = res\n  ATOM Save = saves\nEND\n"},
            {"brick/Object/game.tme", "BEGIN game GAME\n  OBJECT Scripta = game\n  FLOAT PX = 160.0\nEND\n"},
            {"brick/Scripta/game.tme", script("")},
            {"brick/String/texts.txt", "#Title\nBrick\n"},
            {"res/Sound/.keep", ""},
            {"saves/.keep", ""},
        };
        // Assigning through the key overwrites a default already there; an insert would keep the
        // default and the case's file would be lost.
        for (const auto& [name, text] : files) all[name] = text;
        return {all.begin(), all.end()};
    }
    static std::string script(const std::string& boot) {
        return "branch init()\nend\n\nbranch new(e)\n" + boot + "  sys:shutdown()\nend\n";
    }
    // The settings file goes by its bare name with root beside it. The expected texts likewise
    // name files from that folder down, so they hold whatever the temporary folder is called.
    GameRun run() const { return runWindow({"--frames", "5", "brick.tmi"}, root); }
};

TEST(FileDiagnostics, EachMistakeIsOneLineNamingTheFile) {
    // Shared by four cases: the same call is made each time while the Resource setting or the
    // sample itself changes, so the path in the message moves from res/Sound to brik/Sound or
    // plain Sound.
    const std::string bonceScript = BrickGame::script("  soundGetSample('bonce')\n");
    // An empty expected text means the run must print nothing at all.
    struct Case {
        const char* label;
        std::map<std::string, std::string> files;
        const char* expected;
    };
    const Case cases[] = {
        {"a correct game", {}, ""},
        {"a value that is no integer",
         {{"brick.tmi", "BEGIN database MAIN\nEND\n\nBEGIN settings VISUAL\n  INTEGER ScreenX = 32O\nEND\n"}},
         "brick.tmi:5: warning: 32O is not an INTEGER (ScreenX)\n"},
        {"screen sizes out of range",
         {{"brick.tmi", "BEGIN database MAIN\nEND\n\nBEGIN settings VISUAL\n  INTEGER ScreenX = 0\n"
                        "  INTEGER ScreenY = 16385\nEND\n"}},
         "brick.tmi:5: warning: ScreenX = 0 is outside 1..16384: 540 is used (VISUAL)\n"
         "brick.tmi:6: warning: ScreenY = 16385 is outside 1..16384: 660 is used (VISUAL)\n"},
        {"an unknown type word and a group without END",
         {{"brick.tmi", "BEGIN database MAIN\nEND\nBEGIN settings VISUAL\n  INTEGR ScreenY = 240\n"}},
         "brick.tmi:4: warning: INTEGR is not a type (ScreenY)\n"
         "brick.tmi:3: warning: BEGIN settings VISUAL has no END before the end of the file: the row is dropped\n"},
        {"class lines no builder reads",
         {{"brick/Object/game.tme",
           "BEGIN game GAME\n  OBJECT Scripts = game\n  OBJECT Scripta = game\n  FLAOT PX = 160.0\n  INTEGER K\nEND\n"}},
         "brick/Object/game.tme:2: warning: OBJECT Scripts is not read: a class takes OBJECT Scripta, Parent and "
         "Datatype\n"
         "brick/Object/game.tme:4: warning: FLAOT is not a type (PX)\n"
         "brick/Object/game.tme:5: warning: INTEGER K is no field line (type, name, = and values): skipped\n"},
        {"a missing sample", {{"brick/Scripta/game.tme", bonceScript}},
         "res/Sound/bonce.wav: warning: no such file (soundGetSample)\n"},
        {"a Resource folder that does not exist",
         {{"brick.tmi", "BEGIN database MAIN\n  ATOM Resource = brik\nEND\n"}, {"brick/Scripta/game.tme", bonceScript}},
         "brick.tmi:2: warning: no such folder brik (Resource of database MAIN): brick?\n"
         "brik/Sound/bonce.wav: warning: no such file (soundGetSample)\n"},
        {"no Resource folder named",
         {{"brick.tmi", "BEGIN database MAIN\nEND\n"}, {"brick/Scripta/game.tme", bonceScript}},
         "Sound/bonce.wav: warning: no such file (soundGetSample; database MAIN names no Resource folder)\n"},
        {"a sample of another format", {{"res/Sound/bonce.wav", "not a sound"}, {"brick/Scripta/game.tme", bonceScript}},
         "res/Sound/bonce.wav: warning: refused: neither WAVE nor Ogg (soundGetSample)\n"},
        {"missing music", {{"brick/Scripta/game.tme", BrickGame::script("  musicLoad('theme')\n")}},
         "res/Music/theme.it: warning: no such file (musicLoad)\n"},
        {"a missing texture library",
         {{"brick/Scripta/game.tme", BrickGame::script("  rendLoadTextureLibrary('sprites')\n")}},
         "res/Texture/sprites: warning: no such folder (rendLoadTextureLibrary)\n"},
        {"an image that is no TGA",
         {{"res/Texture/sprites/ball.tga", "GIF89a"},
          {"brick/Scripta/game.tme", BrickGame::script("  rendLoadTextureLibrary('sprites')\n")}},
         "res/Texture/sprites/ball.tga: warning: not an uncompressed true-colour TGA of 32 bits "
         "(rendLoadTextureLibrary)\n"},
        {"missing string entries",
         {{"brick/Scripta/game.tme", BrickGame::script("  string:load('Title')\n  string:load('Titel')\n"
                                                       "  binary:load('Level')\n  string:load('Credits')\n"
                                                       "  if string:load('Credits')\n  endif\n")}},
         "brick/Scripta/game.tme:6: warning: no string entry #Titel in the txt files of brick/String (string:load): "
         "Title?\n"
         "brick/String/Level.bin: warning: no such file (binary:load)\n"
         "brick/Scripta/game.tme:8: warning: no string entry #Credits in the txt files of brick/String (string:load)\n"},
        {"a Save folder that does not exist; the missing save in it is the script's to test",
         {{"brick.tmi", "BEGIN database MAIN\n  ATOM Resource = res\n  ATOM Save = safe\nEND\n"},
          {"brick/Scripta/game.tme", BrickGame::script("  sys:import('slot')\n")}},
         "brick.tmi:3: warning: no such folder safe (Save of database MAIN)\n"},
        {"a damaged save",
         {{"saves/slot.tms", ""}, {"brick/Scripta/game.tme", BrickGame::script("  sys:import('slot')\n")}},
         "saves/slot.tms: warning: damaged save: no version (sys:import)\n"},
        {"a database whose Source folder does not exist",
         {{"brick.tmi", "BEGIN database MAIN\n  ATOM Resource = res\nEND\n"
                        "BEGIN database EXTRA\n  ATOM Source = extra\nEND\n"}},
         "brick.tmi:5: warning: no such folder extra (Source of database EXTRA)\n"},
        {"a database with neither a source folder nor a packed file",
         {{"brick.tmi", "BEGIN database MAIN\n  ATOM Resource = res\nEND\nBEGIN database EXTRA\nEND\n"}},
         "brick.tmi:4: warning: no such source folder EXTRA, nor a packed file EXTRA.tmd (database EXTRA)\n"},
    };
    for (const Case& c : cases) {
        // Each case gets a folder of its own, so a sample or save written for one cannot change
        // what another reports.
        BrickGame game(c.files);
        GameRun run = game.run();
        // These mistakes are warnings, so the program must still end normally. The check does not
        // stop the loop, and the later cases run even after a failure.
        EXPECT_EQ(run.status, 0) << c.label << ": " << run.err;
        // Compares the whole of standard error instead of searching it, so an extra, missing,
        // repeated or reordered line fails as well.
        EXPECT_EQ(run.err, c.expected) << c.label;
    }
}

}  // namespace
