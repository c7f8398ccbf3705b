// A game run by the headless program that saves, reboots from and imports
// its own state: what it leaves in its save folder.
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

}  // namespace
