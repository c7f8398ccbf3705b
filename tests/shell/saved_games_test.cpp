// Games run by the headless program that save, reboot from and import their
// own state: what they leave in the save folder and what they say.
#include <gtest/gtest.h>

#include "game_run_support.h"

namespace {

using namespace gamerun;

TEST(SavedGames, SavesStayInTheSaveFolder) {
    GameCopy game("saving");
    std::string broken = game.read("saves/broken.tms");
    GameRun run = runHeadless({"saving/saving.tmi"}, game.path(".."));
    EXPECT_EQ(run.status, 0) << run.err;
    for (const char* name : {"saves/slot.tms", "saves/party.tms"}) EXPECT_TRUE(game.exists(name)) << name;
    EXPECT_EQ(game.read("saves/broken.tms"), broken);  // a cut save is read, never rewritten
}

// A game of one class, GAME, with the members and the script given; its
// saves go to saves/.
GameFiles savingGame(const std::string& members, const std::string& script, const std::string& more = "") {
    return {{"game.tmi", "BEGIN database MAIN\n  ATOM Save = saves\nEND\n"},
            {"game/Object/game.tme",
             "BEGIN game GAME\n  OBJECT Scripta = game\n  OBJECT Datatype = import\n" + members + "END\n" + more},
            {"game/Scripta/game.tme", script},
            {"saves/.keep", ""}};
}

// Every save a script can make is written and read back, its largest
// arrays too; past a bound of what one save holds (kept so that a damaged
// file cannot make the reader allocate without end), the save is refused
// and named at the call, and the old one stays.
TEST(SavedGames, LargeSavesAreWrittenOrNamed) {
    const std::string reboot =
        "branch new(e)\n"
        "  if e == 'bootup'\n"
        "    lopen('game')\n"
        "    q:queue('save', 0)\n"
        "  else\n"
        "    lwriteln(e, A)\n"
        "    sys:shutdown()\n"
        "  endif\n"
        "end\n";
    struct Case {
        const char* label;
        std::string members, save, log, err;
    } cases[] = {
        {"2^24 integers and members",
         "  INTEGERS Big =\n  INTEGER A = 1\n  INTEGER B = 2\n",
         "  Big = repeat(3, 16777216)\n"
         "  Big[16777216] = 9\n"
         "  A = count Big + Big[16777216] + B\n"
         "  sys:snapshot('slot')\n"
         "  Big = repeat(0, 1)\n",
         "import 16777227 \n", ""},
        {"more values than a save holds",
         "  REFERENCES R =\n  REFERENCES S =\n  INTEGER A = 1\n",
         "  sys:snapshot('slot')\n"
         "  R = resize(R, 16777216)\n"
         "  S = R\n"
         "  A = 2\n"
         "  sys:snapshot('slot')\n",
         "import 1 \n",
         "game/Scripta/game.tme:16: warning: sys:snapshot of slot not written: it holds more than 20971520 values "
         "(members, elements and references), the most one save holds\n"},
    };
    for (const Case& c : cases) {
        std::string script = reboot + "\nbranch save()\n" + c.save + "  sys:reboot('slot')\n  return 0\nend\n";
        GameFolder game(savingGame(c.members, script));
        GameRun run = runHeadless({"--frames", "10", "game.tmi"}, game.root);
        EXPECT_EQ(run.status, 0) << c.label;
        EXPECT_EQ(run.err, c.err) << c.label;
        EXPECT_EQ(game.read("game.txt"), c.log) << c.label;
    }
}

// The frame step's reboot from a save names the save when it does not read
// as a snapshot, as sys:import does for an export; the game starts afresh.
TEST(SavedGames, ARebootFromADamagedSaveNamesIt) {
    const std::string members = "  INTEGER A = 1\n  REFERENCE Hero =\n";
    const std::string item = "BEGIN object item\n  INTEGER Hp = 0\nEND\n";
    GameFolder game(savingGame(members,
                               "branch new(e)\n"
                               "  q:queue('save', 0)\n"
                               "end\n\n"
                               "branch save()\n"
                               "  A = 5\n"
                               "  Hero = new 'item'\n"
                               "  Hero.Hp = 9\n"
                               "  sys:snapshot('slot')\n"
                               "  sys:export('party', Hero)\n"
                               "  sys:shutdown()\n"
                               "  return 0\n"
                               "end\n",
                               item));
    ASSERT_EQ(runHeadless({"--frames", "5", "game.tmi"}, game.root).err, "");
    const std::string whole = game.read("saves/slot.tms");
    std::string flipped = whole;
    flipped[whole.size() / 2] = char(flipped[whole.size() / 2] ^ 0xff);
    game.write("game/Scripta/game.tme",
               "branch new(e)\n"
               "  if e == 'bootup'\n"
               "    lopen('game')\n"
               "    sys:reboot('slot')\n"
               "  else\n"
               "    lwriteln(e, A)\n"
               "    sys:shutdown()\n"
               "  endif\n"
               "end\n");
    struct Case {
        const char* label;
        std::string save, log, err;
    } cases[] = {
        {"the snapshot", whole, "import 5 \n", ""},
        {"an export in its place", game.read("saves/party.tms"), "reboot 1 \n",
         "saves/slot.tms: warning: not a snapshot (sys:reboot)\n"},
        {"cut to 7 bytes", whole.substr(0, 7), "reboot 1 \n",
         "saves/slot.tms: warning: damaged save: no version (sys:reboot)\n"},
        {"a byte flipped", flipped, "reboot 1 \n", "saves/slot.tms: warning: "},
    };
    for (const Case& c : cases) {
        game.write("saves/slot.tms", c.save);
        GameRun run = runHeadless({"--frames", "5", "game.tmi"}, game.root);
        EXPECT_EQ(run.status, 0) << c.label;
        EXPECT_EQ(run.err.substr(0, c.err.size()), c.err) << c.label << ": " << run.err;
        EXPECT_EQ(run.err.empty(), c.err.empty()) << c.label;
        EXPECT_EQ(game.read("game.txt"), c.log) << c.label;
    }
}

}  // namespace
