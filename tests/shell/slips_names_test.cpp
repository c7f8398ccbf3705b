// Every table of names is read wherever its names appear: brush keywords in
// a script call and in a record, the keys the engine reads of each row of
// the configuration, the names a script or a record gives for a thing the
// game holds, and every declaration that can be made twice. Each rule is a
// table of slips across the contexts it applies to, beside the valid forms,
// which stay silent. A game is written afresh per case: game.tmi, the GAME
// class and its script, and whatever the case adds; texts hold no blank
// lines, so a line number is the line's place in its text.
#include <gtest/gtest.h>

#include "game_run_support.h"

namespace {

using namespace gamerun;

const std::string mainRow = "BEGIN database MAIN\n  ATOM Save = saves\nEND\n";
const std::string gameClass = "BEGIN game GAME\n  OBJECT Scripta = game\n  INSTANCE Tex =\nEND\n";
// The script of a case whose slips lie in the configuration or in the records alone. It calls
// nothing, not even loadFactories, so a case about Brush, Texture, FX or Sprite rows has to
// replace it with a script that does.
const std::string quietNew = "branch new(e)\nend\n";

// One game and the exact text it must print. The cases are written as brace lists in the order of
// these fields, so a new field belongs at the end and needs a default, or the lists below no
// longer fit.
struct Case {
    // Printed with each failed check. It is the one thing that tells which entry of a table
    // failed, since all the entries of a test go through the same lines of expectCases.
    const char* label;
    // Pairs of a path inside the game folder and the whole text of that file. A path already
    // present, among the defaults or earlier in this list, has its text replaced and not added to.
    // A case that only wants one more class must therefore repeat the GAME class in front of it,
    // as the ones starting with gameClass do.
    GameFiles files;  // beside (or over) the configuration, the class and the script
    // Everything the run writes to its error stream, in the order it comes out, with the newline
    // of each message. An empty string states that the game runs without a word, which is how the
    // valid forms are held against false warnings.
    std::string expected;
    // Left out by the cases whose slips are warnings: they then require that no Compiler.txt
    // appears. When set, the file must exist, and the counting line at the end of the error text
    // is cut off before the comparison.
    bool compileErrors = false;  // the slips are compile errors, logged in Compiler.txt too
};

// Builds a folder for each case out of the three default files and the case's own, runs the game
// there without a window, and compares the exit status, the whole error text and the presence of
// Compiler.txt. The comparison is exact, so a message too many, a missing one or two in another
// order each fail the case. The checks are of the EXPECT kind, so one failed case does not keep
// the later ones from running.
void expectCases(const std::vector<Case>& cases) {
    for (const Case& c : cases) {
        // Made anew in each round, because the loop below overwrites entries in place: a list
        // shared by the cases would carry one case's script into the next. The names here are also
        // the keys the case's files are matched against, so a case must spell a path exactly so to
        // take the place of a default.
        GameFiles files = {{"g.tmi", mainRow}, {"g/Object/game.tme", gameClass}, {"g/Scripta/game.tme", quietNew}};
        // The files are taken in the order the case lists them, and each is compared with the
        // defaults and with those already added. If a path comes twice, the later text stands.
        for (const auto& f : c.files) {
            // Starts at false for each file of the case. It decides between the two outcomes
            // below: text put over an existing entry, or a new entry at the end. Without it a
            // replaced file would also be appended, and the list would hold its path twice.
            bool replaced = false;
            // The binding is by reference, so the assignment changes the entry inside files and
            // not a copy of it. For a case that gives g.tmi, the first entry matches, mainRow is
            // dropped whole and the case's text takes its place; the class and the script stay the
            // defaults.
            for (auto& [name, text] : files)
                if (name == f.first) text = f.second, replaced = true;
            // Reached for a path not in the list so far, such as g/Scripta/tool.tme or
            // g/Brush/glow.tme. The append has to wait until the search over files is finished,
            // since growing the list while the loop walks it would invalidate the loop's position.
            if (!replaced) files.push_back(f);
        }
        // The object has to live until the end of the round, because the checks after the run
        // still look into the folder for Compiler.txt.
        GameFolder game(files);
        // The folder that Save names in the MAIN row. It is made before the game starts, so that
        // the error text of a case does not hang on whether it is there.
        std::filesystem::create_directories(game.path("saves"));
        // The configuration is given relative to the game's folder, which is why the messages
        // begin with g.tmi or g/ and not with a full path. Three frames let the branch new run and
        // leave room for a branch queued with a small delay; one case queues its branch at 100000
        // to keep it out of the run.
        GameRun run = runHeadless({"--frames", "3", "g.tmi"}, game.root);
        // Slips do not make the run fail. That holds for the case with compile errors as well,
        // which must also end with 0, so a script with a bad declaration still lets the game run
        // its frames.
        EXPECT_EQ(run.status, 0) << c.label;
        // After compile errors a last line counts them.
        std::string err = run.err;
        // The last occurrence is searched for, so the messages before it stay, and the erase takes
        // everything from there to the end of the text. The test against npos is needed, since
        // erase throws when it is given a position past the end. Cases without compile errors are
        // left uncut: a line from the program itself would then show up as a difference.
        if (c.compileErrors && err.rfind("tolmi-headless: ") != std::string::npos)
            err.erase(err.rfind("tolmi-headless: "));
        EXPECT_EQ(err, c.expected) << c.label;
        // Checked both ways: a warning must not create the file, and a compile error must. The
        // text of the file goes into the message only when the check fails, since the streamed
        // part is not evaluated otherwise.
        EXPECT_EQ(game.exists("Compiler.txt"), c.compileErrors) << c.label << ": " << game.read("Compiler.txt");
    }
}

// Each of these prefixes ends in the colon before the line number, so that a message is put
// together as prefix, number and text. One is needed in front of every message, also when two
// follow each other from the same file.
const std::string tmi = "g.tmi:";
const std::string script = "g/Scripta/game.tme:";
// A module that the GAME class does not list in its default form. Cases use it for code reached by
// a tool:: call, or by nothing at all, to show that the checks cover it as they do the game's own
// script.
const std::string tool = "g/Scripta/tool.tme:";
// The ending of a blend mode message when no word of the list is close to the one given. It has no
// newline, so the cases add one. The word none is accepted too, as the quiet case shows, but is
// not among those listed.
const std::string blends = ": it takes add, sub, mul, alpha, mask, malpha, cookie, min, max, and, or, xor, shr, shl, "
                           "posterize";

TEST(SlipsNames, ABrushKeywordOfNoListIsNamedWhereverItIsRead) {
    expectCases({
        {"each setter of a branch, near and far",
         {{"g/Scripta/game.tme", "branch new(e)\n  rendSetBlending('multiply')\n  rendSetTest('lequal')\n"
                                 "  rendSetTestRenderer('flat')\n  rendSetRenderer('ramps')\n  rendSetSampler('bilinear')\n"
                                 "  rendSetMapper('clamp')\nend\n"}},
         script + "2: warning: 'multiply' is no blend mode (rendSetBlending): mul?\n" + script +
             "3: warning: 'lequal' is no brush test (rendSetTest): equal?\n" + script +
             "4: warning: 'flat' is no renderer (rendSetTestRenderer): it takes fill, ramp, pattern, texture\n" + script +
             "5: warning: 'ramps' is no renderer (rendSetRenderer): ramp?\n" + script +
             "6: warning: 'bilinear' is no sampler (rendSetSampler): it takes min, min2, lin, lin2\n" + script +
             "7: warning: 'clamp' is no mapper (rendSetMapper): it takes wrap, clip, wrap3d, clip3d\n"},
        {"an eval, a helper module that no class lists and a timed branch",
         {{"g/Scripta/game.tme", "eval tint(x) rendSetBlending('adds')\nbranch new(e)\n  tool::paint()\n"
                                 "  q:queue('later', 20)\nend\nbranch later()\n  rendSetMapper('wrap2d')\nend\n"},
          {"g/Scripta/tool.tme", "branch paint()\n  rendSetSampler('nearest')\nend\n"}},
         script + "1: warning: 'adds' is no blend mode (rendSetBlending): add?\n" + script +
             "7: warning: 'wrap2d' is no mapper (rendSetMapper): wrap3d?\n" + tool +
             "2: warning: 'nearest' is no sampler (rendSetSampler): it takes min, min2, lin, lin2\n"},
        {"the built-in factory's kind",
         {{"g/Scripta/game.tme", "branch new(e)\n  INSTANCE h = factory('sprites', 'ship')\nend\n"}},
         script + "2: warning: 'sprites' is no factory kind (factory): sprite?\n"},
        {"a Brush template and a database row",
         {{"g.tmi", "BEGIN database MAIN\n  ATOM Save = saves\n  ATOMS BusyBlends = xor overlay\nEND\n"},
          // The first of two rows of a name keeps its own lines.
          {"g/Brush/glow.tme", "BEGIN brush glow\n  ATOM Renderer = textured\n  ATOM Blending = screen\nEND\n"
                               "BEGIN brush glow\n  ATOM Blending = add\nEND\n"},
          {"g/Scripta/game.tme", "branch new(e)\n  loadFactories()\nend\n"}},
         tmi + "3: warning: overlay is no blend mode (database MAIN BusyBlends)" + blends + "\n" +
             "g/Brush/glow.tme:2: warning: textured is no renderer (brush glow Renderer): texture?\n"
             "g/Brush/glow.tme:3: warning: screen is no blend mode (brush glow Blending)" + blends + "\n"
             "g/Brush/glow.tme:5: warning: Brush template glow defined again (the first is at line 1): it hides the "
             "first of the name\n"},
        {"every word of a list, no word, 'none', a computed word and the reset stay quiet",
         {{"g.tmi", "BEGIN database MAIN\n  ATOM Save = saves\n  ATOMS BusyBlends = add none\nEND\n"},
          {"g/Brush/glow.tme", "BEGIN brush glow\n  ATOM Renderer = fill\n  ATOM Blending = none\nEND\n"
                               "BEGIN brush plain\nEND\n"},
          {"g/Scripta/game.tme", "branch new(e)\n  loadFactories()\n  rendSetBlending('posterize')\n"
                                 "  rendSetBlending('none')\n  rendSetTest('not_equal')\n"
                                 "  rendSetSampler('min2')\n  rendSetMapper('clip3d')\n  rendSetRenderer(0)\n"
                                 "  ATOM w = 'glossy'\n  rendSetBlending(w)\n  INSTANCE h = factory('fx', 'none')\nend\n"}},
         ""},
    });
}

// The messages do not come in line order. In the case with the setting row they run 4, 12, 17 and
// then 7, because the group PLUMBAX is reported last. What counts as a slip also depends on the
// scripts: PLUMBAX is named as close to an engine group, whereas SOUNDS, just as close to SOUND,
// stays quiet since the script reads it with ini:read. The key Level in VISUAL is quiet for the
// same reason.
TEST(SlipsNames, EveryRowOfTheConfigurationIsCheckedAgainstWhatTheEngineReads) {
    auto config = [](const std::string& rows) { return GameFiles{{"g.tmi", mainRow + rows}}; };
    expectCases({
        {"a key each engine group does not have",
         config("BEGIN settings VISUAL\n  INTEGER Width = 320\n  FLOAT ParticleDensty = 2\nEND\n"
                "BEGIN settings PLUMBEX\n  INTEGER Seed = 4\nEND\n"
                "BEGIN settings DISPLAY\n  INTEGER HardwareScal = 2\nEND\n"
                "BEGIN settings SOUND\n  INTEGER Mute = 1\nEND\n"),
         tmi + "5: warning: VISUAL has no key Width (its keys: ScreenX, ScreenY, FullScreen, SpriteScale, "
               "TextureShift, ParticleDensity, ParticleIntensity)\n" +
             tmi + "6: warning: VISUAL has no key ParticleDensty: ParticleDensity?\n" + tmi +
             "9: warning: PLUMBEX has no key Seed (its keys: RndSeed, FixedFrameTime)\n" + tmi +
             "12: warning: DISPLAY has no key HardwareScal: HardwareScale?\n" + tmi +
             "15: warning: SOUND has no key Mute (its keys: Disable)\n"},
        {"the device keys of COMMANDS and JOYSTICK",
         config("BEGIN settings COMMANDS\n  OBJECT Devce = mouse\n  INTEGER Jump = 32\n  OBJECT Pad = 2\nEND\n"
                "BEGIN settings JOYSTICK\n  OBJECT Device = keyboard\n  ATOM LEFTT = A\nEND\n"),
         tmi + "5: warning: COMMANDS has no OBJECT key Devce: Device?\n" + tmi +
             "7: warning: COMMANDS has no OBJECT key Pad (its keys: Device, DeviceID)\n" + tmi +
             "11: warning: JOYSTICK has no key LEFTT: LEFT?\n"},
        {"a group given again where the text's mode ignores it",
         config("PRAGMA combine IGNORE\nBEGIN settings VISUAL\n  INTEGER ScreenX = 320\nEND\n"
                "BEGIN settings VISUAL\n  INTEGER ScreenX = 640\nEND\n"),
         tmi + "8: warning: settings VISUAL given again: the row is ignored (PRAGMA combine IGNORE), the first, at line "
               "5, counts\n"},
        {"a database row's keys and the words of its Flags and Compression",
         config("BEGIN database EXTRA\n  ATOM Sourse = extra\n  ATOMS Flags = IMPORT INSTAL\n"
                "  ATOMS Compression = huffman zip\nEND\n"),
         tmi + "6: warning: INSTAL is no database flag (database EXTRA Flags): INSTALL?\n" + tmi +
             "7: warning: zip is no compression option (database EXTRA Compression): it takes bit, char, int, float, "
             "atom, dictionary, huffman, rle\n" +
             tmi + "5: warning: database EXTRA has no key Sourse: Source?\n"},
        {"a row type nothing reads, a group near an engine group's name, a group and a key given twice",
         config("BEGIN setting VISUAL\n  INTEGER ScreenX = 320\nEND\nBEGIN settings PLUMBAX\n  INTEGER RndSeed = 1\nEND\n"
                "BEGIN settings DISPLAY\n  INTEGER HardwareScale = 2\n  INTEGER HardwareScale = 1\nEND\n"
                "BEGIN settings SOUND\n  INTEGER Disable = 1\nEND\nBEGIN settings SOUND\nEND\n"),
         tmi + "4: warning: a configuration row of type setting is read by nothing (setting VISUAL): settings?\n" +
             tmi + "12: warning: HardwareScale given twice in DISPLAY (the first is at line 11): only one of them is "
                   "read\n" +
             tmi + "17: warning: settings SOUND given again: its keys replace those of the first, at line 14\n" + tmi +
             "7: warning: settings group PLUMBAX is read by nothing: PLUMBEX?\n"},
        {"what games write stays quiet, and what a script reads with ini:read is the game's",
         GameFiles{{"g.tmi", mainRow + "BEGIN database EXTRA\n  ATOMS Flags = USER\n  ATOM Source = extra\n"
                                       "  ATOMS Compression = dictionary huffman\n  INTEGER Cluster = 4096\nEND\n"
                                       "BEGIN settings VISUAL\n  INTEGER ScreenX = 320\n  INTEGER Level = 3\n"
                                       "  VECTOR SpriteScale = |1 1 1 1|\nEND\n"
                                       "BEGIN settings SOUNDS\n  INTEGER Volume = 5\nEND\n"
                                       "BEGIN settings PLUMBEX\n  INTEGER RndSeed = 2\n  INTEGER FixedFrameTime = 20\nEND\n"
                                       "BEGIN settings COMMANDS\n  OBJECT Device = keyboard\n  OBJECT DeviceID = 1\n"
                                       "  INTEGER Fire = 32\n  ATOM Fire = RETURN\nEND\n"
                                       "BEGIN settings JOYSTICK\n  OBJECT Device = keyboard\n  ATOM UP = W\n  ATOM DOWN = S\nEND\n"},
                   {"g/Scripta/game.tme", "branch new(e)\n  INTEGER l = ini:read('VISUAL', 'Level', 1)\n"
                                          "  INTEGER v = ini:read('SOUNDS', 'Volume', 0)\nend\n"}},
         ""},
    });
}

TEST(SlipsNames, ANameThatFindsNothingTheGameHoldsIsNamedWhereItIsGiven) {
    // One valid Brush template, shared by the cases that need a name to be found. With glow
    // loaded, 'glwo' gets it as a suggestion. For a kind with no template, the message says
    // instead that none is loaded and that loadFactories makes them.
    const std::string templates = "BEGIN brush glow\n  ATOM Blending = add\nEND\n";
    // A failed lookup is no slip when the script tests the result: directly in an if, with not,
    // through a local compared with 0, or through the member Tex tested in another branch. 'none'
    // is accepted as a name as well. For records, the type of a key matters as much as its name:
    // pRate written as INTEGER sets nothing, since it is read as FLOAT. An FX Parent must have
    // been read before the row that names it, which is what the message for fire says.
    expectCases({
        {"textures and templates a branch, an eval and a helper module name",
         {{"g/Brush/glow.tme", templates},
          {"g/Scripta/game.tme", "eval font() rendGetTexture('SYSTEM_FONTS')\nbranch new(e)\n  loadFactories()\n"
                                 "  Tex = rendGetTexture('SYSTEM_FONT', 'system')\n  INSTANCE b = factory:brush('glwo')\n"
                                 "  INSTANCE t = factory:texture('ship')\n  INSTANCE h = factory('brush', 'gloww')\n"
                                 "  INSTANCE f = font()\n  tool::make()\nend\n"},
          {"g/Scripta/tool.tme", "branch make()\n  INSTANCE s = factory:sprite('rocket')\n"
                                 "  INSTANCE x = factory:fx('spark')\nend\n"}},
         // What loadFactories makes known is named when it runs, then what the calls read as they run.
         script + "6: warning: 'ship' names no texture (factory:texture): there are SYSTEM_FONT\n" + script +
             "1: warning: 'SYSTEM_FONTS' names no texture (rendGetTexture): SYSTEM_FONT?\n" + script +
             "5: warning: 'glwo' names no Brush template (factory:brush): glow?\n" + script +
             "7: warning: 'gloww' names no Brush template (factory): glow?\n" + tool +
             "3: warning: 'spark' names no FX template (factory:fx) (no template is loaded: loadFactories makes "
             "them)\n" +
             tool + "2: warning: 'rocket' names no sprite template (factory:sprite) (no template is loaded: "
                    "loadFactories makes them)\n" +
             script + "4: warning: 'SYSTEM_FONT' names no texture of library system (rendGetTexture)\n"},
        {"what template records and a class record name",
         {{"g/Brush/glow.tme", templates},
          {"g/Texture/t.tme", "BEGIN texture hull\n  ATOMS AniName = idle\n  ATOM Source = SYSTEM_FONTS\nEND\n"},
          {"g/FX/fx.tme", "BEGIN fx smoke\n  ATOM Brush = glo\n  ATOM Texture = puff\n  ATOM Parent = fire\nEND\n"},
          {"g/Sprite/s.tme", "BEGIN piece hull\n  ATOMS FX = smoke smok\n  ATOM Brush = glow\n  ATOM Texture = hul\nEND\n"
                             "BEGIN sprite ship\n  ATOMS Piece = hull hulll\nEND\n"},
          {"g/Object/game.tme", gameClass + "BEGIN object rock\n  OBJECT Parent = stone\nEND\n"},
          {"g/Scripta/game.tme", "branch new(e)\n  loadFactories()\nend\n"}},
         "g/Object/game.tme:6: warning: stone names no class (object rock Parent): there are GAME\n"
         "g/Texture/t.tme:3: warning: SYSTEM_FONTS names no texture (texture hull Source): SYSTEM_FONT?\n"
         "g/FX/fx.tme:3: warning: puff names no texture (fx smoke Texture): there are SYSTEM_FONT\n"
         "g/FX/fx.tme:2: warning: glo names no Brush template (fx smoke Brush): glow?\n"
         "g/FX/fx.tme:4: warning: fire names no FX template read before it (fx smoke Parent)\n"
         "g/Sprite/s.tme:2: warning: smok names no FX template (piece hull FX): smoke?\n"
         "g/Sprite/s.tme:4: warning: hul names no Texture template (piece hull Texture): hull?\n"
         "g/Sprite/s.tme:7: warning: hulll names no piece template (sprite ship Piece): hull?\n"},
        {"a key a template kind does not read, and a Sprite row of no kind",
         {{"g/Brush/glow.tme", "BEGIN brush glow\n  ATOM Blend = add\nEND\n"},
          {"g/Texture/t.tme", "BEGIN texture ship\n  ATOM Sorce = ship\nEND\n"},
          {"g/FX/fx.tme", "BEGIN fx smoke\n  FLOAT lifeMaxx = 2\n  INTEGER pRate = 3\n  ATOM pClas = dust\nEND\n"},
          {"g/Sprite/s.tme", "BEGIN piece hull\n  FLOATS Colider = 0 0 4 4\nEND\nBEGIN sprites ship\nEND\n"},
          {"g/Scripta/game.tme", "branch new(e)\n  loadFactories()\nend\n"}},
         "g/Texture/t.tme:2: warning: a Texture template reads no key Sorce (texture ship): Source?\n"
         "g/Brush/glow.tme:2: warning: a Brush template reads no key Blend (brush glow): Blending?\n"
         "g/FX/fx.tme:2: warning: an FX template reads no key lifeMaxx (fx smoke): lifeMax?\n"
         "g/FX/fx.tme:3: warning: INTEGER pRate sets nothing: an FX template reads pRate as FLOAT (fx smoke)\n"
         "g/FX/fx.tme:4: warning: an FX template reads no key pClas (fx smoke): pClass?\n"
         "g/Sprite/s.tme:4: warning: a Sprite row of type sprites is read by no factory (sprites ship): sprite?\n"
         "g/Sprite/s.tme:2: warning: a piece template reads no key Colider (piece hull): Collider?\n"},
        {"probes, found names and 'none' stay quiet",
         {{"g/Brush/glow.tme", templates},
          {"g/Scripta/game.tme", "branch new(e)\n  if rendGetTexture('splash')\n  endif\n  loadFactories()\n"
                                 "  INSTANCE t = rendGetTexture('bg')\n  if t == 0\n    t = rendGetTexture()\n  endif\n"
                                 "  Tex = factory:sprite('boss')\n  INSTANCE b = factory:brush('glow')\n"
                                 "  INSTANCE n = factory('sprite', 'none')\n  INSTANCE f = rendGetTexture('SYSTEM_FONT')\n"
                                 "  lwriteln(not factory:fx('smoke'))\nend\nbranch update()\n  if not Tex\n  endif\nend\n"}},
         ""},
    });
}

// A held name reaches a call or a new written there, or from a record line
// whose value no code changes: a constant, a global, a member of self. Each
// slip is named at the line that gave it, once however many calls read it,
// in every body of code: a branch, an eval, a helper module, a timed branch.
TEST(SlipsNames, AHeldNameIsNamedAtTheLineThatGaveIt) {
    // Messages for constants, globals and members start with this prefix, not with that of the
    // script: they point at the record line where the wrong name stands, so that the one place to
    // change is the one named.
    const std::string object = "g/Object/game.tme:";
    // Lines 1-5 the game class, 6-8 a class of module road, 9-12 constants, 13-15 globals.
    const std::string records = "BEGIN game GAME\n  OBJECT Scripta = game\n  INSTANCE Tex =\n  ATOM Lane = MAIN:rode\n"
                                "END\nBEGIN object road\n  OBJECT Scripta = road\nEND\n"
                                "BEGIN global CONST\n  ATOM Haul = MAIN:rood\n  ATOM Crate = crat\nEND\n"
                                "BEGIN global vars\n  ATOM Route = MAIN:raod\nEND\n";
    // A module with a single eval, price, added to the files of every case by the loop after the
    // table. Thanks to it 'MAIN:road' is a valid module everywhere in this test, also in cases
    // whose records have no class road, and 'prise' has a near name to be matched with.
    const GameFiles road = {{"g/Scripta/road.tme", "eval price() 3\n"}};
    // The ending for names close to MAIN:road, such as MAIN:rod, MAIN:rode, MAIN:rood and
    // MAIN:raod, newline included. A name without its database, plain 'road', is not close enough:
    // its message lists all the modules instead.
    const std::string modules = ": MAIN:road?\n";
    // The ending for a class name with nothing near, newline included. It fits the records above,
    // which define GAME and road; a case with other classes has to write out its own list, as the
    // one with base and kid does.
    const std::string classes = ": there are GAME, road\n";
    std::vector<Case> cases = {
        {"a module, an eval of it and a class, from a literal, a constant, a global and a member",
         {{"g/Object/game.tme", records},
          {"g/Scripta/game.tme", "eval hop() e:link($, 'hop', 'MAIN:rod', 'price')\nbranch new(e)\n"
                                 "  e:link($, 'cost', 'MAIN:rode', 'price')\n  e:link($, 'cost', Haul, 'price')\n"
                                 "  e:link($, 'cost', Route, 'price')\n  e:link($, 'cost', Lane, 'price')\n"
                                 "  e:link($, 'cost', 'MAIN:road', 'prise')\n  REFERENCES r = sys:select(Crate)\n"
                                 "  r = sys:select(Crate)\n  tool::pick()\n  q:queue('later', 1)\nend\n"
                                 "branch later()\n  REFERENCES q = sys:select('rocks')\n  q = sys:select(Crate)\n"
                                 "  REFERENCE n = new Crate\nend\n"},
          {"g/Scripta/tool.tme", "branch pick()\n  e:link($, 'cost', 'road', 'price')\n  e:link($, 'cost', Haul, 'price')\n"
                                 "  REFERENCE n = new 'stone'\nend\n"}},
         script + "1: warning: 'MAIN:rod' names no module (e:link)" + modules + script +
             "3: warning: 'MAIN:rode' names no module (e:link)" + modules + object +
             "10: warning: 'MAIN:rood' names no module (e:link)" + modules + object +
             "14: warning: 'MAIN:raod' names no module (e:link)" + modules + object +
             "4: warning: 'MAIN:rode' names no module (e:link)" + modules + script +
             "7: warning: 'prise' names no eval of the module MAIN:road (e:link): price?\n" + object +
             "11: warning: 'crat' names no class (sys:select)" + classes + script +
             "14: warning: 'rocks' names no class (sys:select)" + classes + tool +
             "2: warning: 'road' names no module (e:link): there are MAIN:game, MAIN:road, MAIN:tool\n" + tool +
             "4: warning: new of class stone, which no database defines\n"},
        {"a member written $.Lane, and one a parent class gives a class that runs the module",
         {{"g/Object/game.tme", "BEGIN game GAME\n  OBJECT Scripta = game\n  ATOM Lane = MAIN:rode\nEND\n"
                                "BEGIN object base\n  ATOM Kind = rok\nEND\n"
                                "BEGIN object kid\n  OBJECT Parent = base\n  OBJECT Scripta = kid\nEND\n"},
          {"g/Scripta/game.tme", "branch new(e)\n  e:link($, 'cost', $.Lane, 'price')\n  REFERENCE k = new 'kid'\nend\n"},
          {"g/Scripta/kid.tme", "branch new(e)\n  REFERENCES r = sys:select(Kind)\nend\n"}},
         object + "3: warning: 'MAIN:rode' names no module (e:link): MAIN:road?\n" + object +
             "6: warning: 'rok' names no class (sys:select): there are GAME, base, kid\n"},
        {"a name handed to a parameter by a call, an eval's call, a timed call, a parameter handed on, and to new",
         {{"g/Object/game.tme", "BEGIN game GAME\n  OBJECT Scripta = game\nEND\n"
                                "BEGIN global CONST\n  ATOM Crate = crat\nEND\n"},
          {"g/Scripta/game.tme", "eval make(n) factory:sprite(n)\nbranch new(e)\n  loadFactories()\n"
                                 "  link('MAIN:rood')\n  link('MAIN:road')\n  q:queue('spawn', 1, 'runner')\n"
                                 "  INSTANCE s = make('jumper')\n  hand('MAIN:raod')\n  REFERENCE r = build(Crate)\n"
                                 "end\nbranch link(m)\n  e:link($, 'cost', m, 'price')\nend\n"
                                 "branch hand(ATOM m)\n  link(m)\nend\n"
                                 "branch spawn(ATOM n)\n  INSTANCE s = factory:sprite(n)\nend\n"
                                 "branch build(k)\n  return new k\nend\n"}},
         script + "4: warning: 'MAIN:rood' names no module (e:link)" + modules + script +
             "8: warning: 'MAIN:raod' names no module (e:link)" + modules + object +
             "5: warning: new of class crat, which no database defines\n" + script +
             "6: warning: 'runner' names no sprite template (factory:sprite) (no template is loaded: loadFactories "
             "makes them)\n" +
             script + "7: warning: 'jumper' names no sprite template (factory:sprite) (no template is loaded: "
                      "loadFactories makes them)\n"},
        // Win is named once, though three calls in three bodies read it.
        {"a string entry a constant gives, read in a branch, an eval and a timed branch",
         {{"g/Object/game.tme", "BEGIN game GAME\n  OBJECT Scripta = game\nEND\n"
                                "BEGIN global CONST\n  ATOM Win = Winer\nEND\n"},
          {"g/String/texts.txt", "#Winner\n~ wins\n"},
          {"g/Scripta/game.tme", "eval won() string:load(Win)\nbranch new(e)\n  string:load(Win)\n  won()\n"
                                 "  q:queue('later', 1)\nend\nbranch later()\n  string:load(Win)\n"
                                 "  string:load('Winer')\n  string:load('Draw')\nend\n"}},
         object + "5: warning: no string entry #Winer in the txt files of g/String (string:load): Winner?\n" + script +
             "9: warning: no string entry #Winer in the txt files of g/String (string:load): Winner?\n" + script +
             "10: warning: no string entry #Draw in the txt files of g/String (string:load)\n"},
        // Skin is named once, though three calls of two built-ins read it.
        {"textures and templates a constant, a global and a member give, read in several bodies",
         {{"g/Object/game.tme", "BEGIN game GAME\n  OBJECT Scripta = game\n  INSTANCE Tex =\n  ATOM Look = runer\nEND\n"
                                "BEGIN global CONST\n  ATOM Skin = SYSTEM_FONTS\nEND\n"
                                "BEGIN global vars\n  ATOM Glow = glwo\nEND\n"},
          {"g/Brush/glow.tme", "BEGIN brush glow\n  ATOM Blending = add\nEND\n"},
          {"g/Scripta/game.tme", "eval font() rendGetTexture(Skin)\nbranch new(e)\n  loadFactories()\n"
                                 "  Tex = rendGetTexture(Skin)\n  INSTANCE f = font()\n  INSTANCE b = factory:brush(Glow)\n"
                                 "  INSTANCE s = factory:sprite(Look)\n  tool::make()\n  q:queue('later', 1)\nend\n"
                                 "branch later()\n  INSTANCE b = factory:brush('glwo')\n  INSTANCE t = factory:texture(Skin)\n"
                                 "  rendSaveTextureLibrary('art', 'SYSTEM_FONTT')\nend\n"},
          {"g/Scripta/tool.tme", "branch make()\n  INSTANCE b = factory:brush(Glow)\n  INSTANCE s = factory:sprite(Look)\nend\n"}},
         object + "7: warning: 'SYSTEM_FONTS' names no texture (rendGetTexture): SYSTEM_FONT?\n" + script +
             "14: warning: 'SYSTEM_FONTT' names no texture (rendSaveTextureLibrary): SYSTEM_FONT?\n" + object +
             "10: warning: 'glwo' names no Brush template (factory:brush): glow?\n" + script +
             "12: warning: 'glwo' names no Brush template (factory:brush): glow?\n" + object +
             "4: warning: 'runer' names no sprite template (factory:sprite) (no template is loaded: loadFactories "
             "makes them)\n"},
        // Looked up when loadFactories has read the templates: a run need not reach the call.
        {"textures and templates in code no run reaches: a branch, an eval, a helper module, a timed branch",
         {{"g/Object/game.tme", "BEGIN game GAME\n  OBJECT Scripta = game\nEND\n"},
          {"g/Brush/glow.tme", "BEGIN brush glow\n  ATOM Blending = add\nEND\n"},
          {"g/FX/fx.tme", "BEGIN fx spark\nEND\n"},
          {"g/Sprite/s.tme", "BEGIN piece hull\nEND\nBEGIN sprite ship\n  ATOMS Piece = hull\nEND\n"},
          {"g/Scripta/game.tme", "eval look() rendGetTexture('SYSTEM_FONTZ')\nbranch new(e)\n  loadFactories()\n"
                                 "  INSTANCE s = new:texture(4, 4, 'skin')\n  q:queue('later', 100000)\nend\n"
                                 "branch never()\n  INSTANCE t = rendGetTexture('skins')\n"
                                 "  INSTANCE b = factory:brush('glo')\n  INSTANCE h = factory('sprite', 'shipp')\n"
                                 "  INSTANCE x = factory('texture', 'hul')\nend\nbranch later()\n"
                                 "  INSTANCE f = factory:fx('sprak')\nend\n"},
          {"g/Scripta/tool.tme", "branch make()\n  INSTANCE s = factory:sprite('shp')\nend\n"}},
         script + "8: warning: 'skins' names no texture (rendGetTexture): skin?\n" + script +
             "1: warning: 'SYSTEM_FONTZ' names no texture (rendGetTexture): SYSTEM_FONT?\n" + script +
             "11: warning: 'hul' names no Texture template (factory) (no template is loaded: loadFactories makes "
             "them)\n" +
             script + "9: warning: 'glo' names no Brush template (factory:brush): glow?\n" + script +
             "14: warning: 'sprak' names no FX template (factory:fx): spark?\n" + tool +
             "2: warning: 'shp' names no sprite template (factory:sprite): ship?\n" + script +
             "10: warning: 'shipp' names no sprite template (factory): ship?\n"},
        {"textures the code makes under a name, renamed, built in, probed, or 'none', in code no run reaches",
         {{"g/Object/game.tme", "BEGIN game GAME\n  OBJECT Scripta = game\nEND\n"},
          {"g/Brush/glow.tme", "BEGIN brush glow\n  ATOM Blending = add\nEND\n"},
          {"g/Scripta/game.tme", "branch new(e)\n  loadFactories()\nend\nbranch never()\n"
                                 "  INSTANCE t = rendGetTexture('skin')\n  INSTANCE f = rendGetTexture('SYSTEM_FONT')\n"
                                 "  INSTANCE b = factory:brush('glow')\n  if factory:sprite('maybe')\n  endif\n"
                                 "  INSTANCE n = factory:fx('none')\n  INSTANCE h = factory:texture('hide')\nend\n"
                                 "branch make()\n  INSTANCE s = new:texture(4, 4, 'skin')\n  s.setName('hide')\nend\n"}},
         ""},
        {"a texture made under a name the code computes leaves every texture name to the run",
         {{"g/Object/game.tme", "BEGIN game GAME\n  OBJECT Scripta = game\nEND\n"},
          {"g/Scripta/game.tme", "branch new(e)\n  loadFactories()\nend\nbranch never()\n"
                                 "  INSTANCE t = rendGetTexture('skin')\nend\n"
                                 "branch make()\n  INSTANCE s = new:texture(4, 4, atom('sk', 'in'))\nend\n"}},
         ""},
        {"found names, 'none', probes, a handle, and what the code changes or tests stay quiet",
         {{"g/Object/game.tme", "BEGIN game GAME\n  OBJECT Scripta = game\n  INSTANCE Tex =\n  ATOM Lane = MAIN:rode\n"
                                "  ATOM Look = runer\nEND\nBEGIN object road\n  OBJECT Scripta = road\nEND\n"
                                "BEGIN global CONST\n  ATOM Haul = MAIN:road\n  ATOM Skin = SYSTEM_FONT\n"
                                "  ATOM Crate = road\nEND\nBEGIN global vars\n  ATOM Route = MAIN:raod\n"
                                "  ATOM Glow = glwo\nEND\n"},
          {"g/Brush/glow.tme", "BEGIN brush glow\n  ATOM Blending = add\nEND\n"},
          {"g/Scripta/game.tme", "eval hop() e:link($, 'hop', Haul, 'price')\nbranch new(e)\n  loadFactories()\n"
                                 "  e:link($, 'cost', 'MAIN:road', 'price')\n  e:link($, 'cost', Haul, 'price')\n"
                                 "  INTEGER h = eval({'n'})\n  e:link($, 'plus', h)\n  e:link($, 'cost', 'none', 'price')\n"
                                 "  Route = 'MAIN:road'\n  e:link($, 'cost', Route, 'price')\n  Lane = Route\n"
                                 "  e:link($, 'cost', Lane, 'price')\n  REFERENCES r = sys:select(Crate)\n"
                                 "  if sys:select('rocks')\n  endif\n  REFERENCE n = new Crate\n  Tex = rendGetTexture(Skin)\n"
                                 "  Glow = 'glow'\n  INSTANCE b = factory:brush(Glow)\n  if factory:sprite(Look)\n  endif\n"
                                 "  q:queue('later', 1)\n  pick('MAIN:rood')\n  tool::pick('MAIN:rood')\n"
                                 "  swap('MAIN:rood')\nend\nbranch later()\n  INSTANCE t = rendGetTexture(Skin)\nend\n"
                                 "branch pick(m)\n  e:link($, 'cost', m, 'price')\nend\n"
                                 "branch swap(ATOM m)\n  m = 'MAIN:road'\n  e:link($, 'cost', m, 'price')\nend\n"},
          // Two branches answer pick: what it is handed is not judged.
          {"g/Scripta/tool.tme", "branch pick(m)\nend\n"}},
         ""},
    };
    // Taken by reference, so that the cases in the table change and not copies of them. The files
    // go to the end of each list, where expectCases would let them win over an earlier entry of
    // the same path: a case that wants a road.tme of its own could not have it in this test.
    for (Case& c : cases) c.files.insert(c.files.end(), road.begin(), road.end());
    // Has to come after the loop. Without the module, each valid 'MAIN:road' in the quiet cases
    // would itself name nothing, and the suggestions ending in MAIN:road? would have no module to
    // offer.
    expectCases(cases);
}

// Which of two declarations wins differs by kind, and each message states it: new makes the first
// class of a name and string:load reads the first entry, but a later Brush template hides the
// earlier one, and classes run the later of two modules. For evals both count: calls on an object
// run the second, e:link the first. When the first stands in another file, the message gives the
// file with the line, as in a.txt:3, otherwise the line alone.
TEST(SlipsNames, ADeclarationMadeTwiceIsNamedAtTheSecond) {
    expectCases({
        {"parameters of a branch and of an eval",
         {{"g/Scripta/game.tme", "branch new(e)\nend\nbranch move(INTEGER x, INTEGER y, FLOAT x)\nend\n"
                                 "eval mid(a, a) a\n"}},
         script + "3: warning: parameter x given twice: the argument for the first is never read\n" + script +
             "5: warning: parameter a given twice: the argument for the first is never read\n"},
        {"a member of a class record, a class, a key of a template row and a template",
         {{"g/Object/game.tme", gameClass + "BEGIN object rock\n  INTEGER Size = 2\n  FLOAT Size = 1\nEND\n"
                                            "BEGIN actor rock\nEND\n"},
          {"g/Brush/b.tme", "BEGIN brush glow\n  ATOM Blending = add\n  ATOM Blending = mul\nEND\n"
                            "BEGIN brush glow\nEND\n"},
          {"g/Scripta/game.tme", "branch new(e)\n  loadFactories()\nend\n"}},
         "g/Brush/b.tme:3: warning: Blending given twice in brush glow (the first is at line 2): only one of them is "
         "read\n"
         "g/Object/game.tme:7: warning: Size given twice in object rock (the first is at line 6): only one of them "
         "is read\n"
         "g/Object/game.tme:9: warning: class rock defined again (the first is at line 5): new makes the first of the "
         "name\n"
         "g/Brush/b.tme:5: warning: Brush template glow defined again (the first is at line 1): it hides the first of "
         "the name\n"},
        {"string entries of one database, in one file and across two",
         {{"g/String/a.txt", "#Title\nSnake\n#Over\nGame over\n#Title\nSnakes\n"},
          {"g/String/b.txt", "#Over\nThe end\n"}},
         "g/String/a.txt:5: warning: string entry #Title given again (the first is at line 1): string:load reads the "
         "first of the name\n"
         "g/String/b.txt:1: warning: string entry #Over given again (the first is at a.txt:3): string:load reads the "
         "first of the name\n"},
        {"evals of one module, in each of a class's modules, one of them a class record file",
         {{"g/Object/game.tme", "BEGIN game GAME\n  OBJECT Scripta = game tool extra\n  INSTANCE Tex =\nEND\n"},
          {"g/Scripta/game.tme", "eval half(v) v / 2\nbranch new(e)\n  lwriteln(half(4), go(), dbl(1))\nend\n"
                                 "eval half(v) v * 0.5\n"},
          {"g/Scripta/tool.tme", "eval one() 1\nbranch go()\n  return one()\nend\neval one()\n  2\nend\n"},
          {"g/Object/extra.tme", "BEGIN object rock\nEND\neval dbl(n) n * 2\neval dbl(n) n + n\n"}},
         script + "5: warning: eval half again (the first is at line 1): calls on an object run this one, e:link "
                  "of 'MAIN:game', 'half' the first\n" +
             tool + "5: warning: eval one again (the first is at line 1): calls on an object run this one, e:link of "
                    "'MAIN:tool', 'one' the first\n" +
             "g/Object/extra.tme:4: warning: eval dbl again (the first is at line 3): calls on an object run this one, "
             "e:link of 'MAIN:extra', 'dbl' the first\n"},
        {"a branch and an eval of one name in one module, either first",
         {{"g/Scripta/game.tme", "eval hit(n) n\nbranch new(e)\n  lwriteln(hit(1), tool::mid(1, 3))\nend\n"
                                 "branch hit(INTEGER n)\n  return n + 1\nend\n"},
          {"g/Scripta/tool.tme", "branch mid(INTEGER a, INTEGER b)\n  return (a + b) / 2\nend\neval mid(a, b) a\n"}},
         script + "5: warning: branch hit beside the eval hit of line 1: calls on an object run the eval, game::hit() "
                  "the branch\n" +
             tool + "4: warning: eval mid beside the branch mid of line 1: calls on an object run the eval, "
                    "tool::mid() the branch\n"},
        {"a branch of a class's later module under an eval of its name, the class's own and a parent's",
         {{"g/Object/game.tme", gameClass + "BEGIN object animal\n  OBJECT Scripta = animalm\nEND\n"
                                            "BEGIN object bird\n  OBJECT Parent = animal\n"
                                            "  OBJECT Scripta = @ birdm\nEND\n"
                                            "BEGIN object fish\n  OBJECT Scripta = animalm fishm\nEND\n"},
          {"g/Scripta/animalm.tme", "eval sound() 'hmm'\n"},
          {"g/Scripta/birdm.tme", "branch sound()\n  return 'tweet'\nend\n"},
          {"g/Scripta/fishm.tme", "branch sound()\n  return 'blub'\nend\n"}},
         "g/Object/game.tme:10: warning: branch sound of module birdm never answers a call on a bird: the eval sound "
         "of module animalm, listed before it, answers first\n"
         "g/Object/game.tme:13: warning: branch sound of module fishm never answers a call on a fish: the eval sound "
         "of module animalm, listed before it, answers first\n"},
        {"a local, a parameter and a global declared again: in one block, a nested block, a loop and an eval",
         {{"g/Object/game.tme", gameClass + "BEGIN global vars\n  INTEGER Lives = 3\nEND\n"},
          {"g/Scripta/game.tme", "branch new(e)\n  INTEGER n = 1\n  FLOAT n = 2\n  if n\n    ATOM n = 'a'\n  endif\n"
                                 "  for INTEGER e = 1 .. 2\n  next\n  INTEGER Lives = 1\nend\n"
                                 "eval twice(v) INTEGER v\n"}},
         script + "3: error: Variable already declared (n is the local of line 2)\n" + script +
             "5: error: Variable already declared (n is the local of line 2)\n" + script +
             "7: error: Variable already declared (e is the parameter of line 1)\n" + script +
             "9: error: Variable already declared (Lives is a global)\n" + script +
             "11: error: Variable already declared (v is the parameter of line 11)\n",
         true},
        {"a module of one name in two folders, a module listed twice by a class, once more beside @, and @ twice",
         {{"g/Object/game.tme", "BEGIN game GAME\n  OBJECT Scripta = game tool game\n  INSTANCE Tex =\nEND\n"
                                "BEGIN object rock\n  OBJECT Scripta = tool\nEND\n"
                                "BEGIN object stone\n  OBJECT Parent = rock\n  OBJECT Scripta = @ tool\nEND\n"
                                "BEGIN object pebble\n  OBJECT Parent = rock\n  OBJECT Scripta = @ @\nEND\n"},
          {"g/Scripta/tool.tme", "branch go()\nend\n"},
          {"g/Scripta/more/tool.tme", "branch go()\nend\n"}},
         "g/Scripta/more/tool.tme: warning: module tool again (the first is tool.tme): classes run this one, the "
         "first never\n"
         "g/Object/game.tme:2: warning: module game comes twice in the modules of class GAME: its new and free "
         "branches run once for each\n"
         "g/Object/game.tme:10: warning: module tool comes twice in the modules of class stone: its new and free "
         "branches run once for each\n"
         "g/Object/game.tme:14: warning: module tool comes twice in the modules of class pebble: its new and free "
         "branches run once for each\n"},
        {"class rows of one name in two files, and a template row of a name in two files",
         {{"g/Object/rocks.tme", "BEGIN object rock\nEND\n"},
          {"g/Object/stones.tme", "BEGIN object stone\nEND\nBEGIN actor rock\nEND\n"},
          {"g/Brush/a.tme", "BEGIN brush glow\n  ATOM Blending = add\nEND\n"},
          {"g/Brush/b.tme", "BEGIN brush dim\nEND\nBEGIN brush glow\nEND\n"},
          {"g/Scripta/game.tme", "branch new(e)\n  loadFactories()\nend\n"}},
         "g/Object/stones.tme:3: warning: class rock defined again (the first is at rocks.tme:1): new makes the "
         "first of the name\n"
         "g/Brush/b.tme:3: warning: Brush template glow defined again (the first is at a.tme:1): it hides the first "
         "of the name\n"},
        {"one of each, once, stays quiet",
         {{"g/Object/game.tme", gameClass + "BEGIN object rock\n  INTEGER Size = 2\nEND\nBEGIN object stone\n"
                                            "  OBJECT Parent = rock\nEND\n"},
          {"g/String/a.txt", "#Title\nSnake\n#Over\nGame over\n"},
          {"g/Scripta/game.tme", "branch new(e)\n  INTEGER x = 1\n  if x\n    INTEGER y = 2\n  endif\n"
                                 "  if x\n    INTEGER z = 3\n  endif\nend\nbranch move(INTEGER x, INTEGER y)\nend\n"}},
         ""},
        {"what a name of one kind may be given again for stays quiet: an override, a member a child class sets "
         "again, a global and its constant, loops and blocks one after the other, evals of a name in two modules, "
         "an eval over an earlier module's branch",
         {{"g/Object/game.tme", gameClass + "BEGIN object rock\n  OBJECT Scripta = rockm\n  INTEGER Size = 2\nEND\n"
                                            "BEGIN object stone\n  OBJECT Parent = rock\n  OBJECT Scripta = @ stonem\n"
                                            "  INTEGER Size = 3\nEND\nBEGIN global vars\n  INTEGER Lives = 3\nEND\n"
                                            "BEGIN global CONST\n  INTEGER Lives = 5\nEND\n"},
          {"g/Scripta/rockm.tme", "eval weight() Size * 2\nbranch hit(INTEGER n)\n  Size -= n\nend\n"
                                  "branch size()\n  return Size\nend\n"},
          {"g/Scripta/stonem.tme", "eval weight() Size * 3\nbranch hit(INTEGER n)\n  @.hit(n + 1)\nend\n"
                                   "eval size() Size + 1\n"},
          {"g/Scripta/game.tme", "branch new(e)\n  for INTEGER i = 1 .. 2\n    INTEGER k = i\n  next\n"
                                 "  for INTEGER i = 1 .. 3\n    INTEGER k = i\n  next\n  REFERENCE s = new 'stone'\n"
                                 "  s.hit(1)\n  lwriteln(s.weight(), Lives)\nend\n"}},
         ""},
    });
}

}  // namespace
