// A Pong written from the guide, and the slips a new author makes in it:
// each row writes one mistake into a copy of the game and gives the lines
// the window program must print for it (its closing count of compile errors
// aside). The game runs three frames on SDL's dummy drivers, so the key
// names of COMMANDS are read as well.
#include <gtest/gtest.h>

#include <sstream>

#include "game_run_support.h"

namespace {

using namespace gamerun;

// One row of the trial. The text fields are std::string since expectPongSlips needs the length of
// written and passes both to string operations; expected is compared whole, so it has to hold the
// complete output, with a newline after its last line.
struct PongSlip {
    // Shown with a failed check, so that the row can be found among the many of one table.
    const char* label;
    // The reported messages name a file by this same path, as in pong/Scripta/game.tme:20, so file
    // and expected agree word for word.
    const char* file;      // inside the game's folder
    // Has to occur in the fixture, and its first occurrence is the one replaced. Where a short
    // text would be ambiguous, the row takes in a neighbouring line: the endfi row writes the
    // Speed line together with endif to pick out one endif.
    std::string written;   // text of the fixture
    std::string mistaken;  // what the author wrote in its place
    // Messages in the order they are printed, which need not be the order of their line numbers.
    // An empty text demands that nothing is reported.
    std::string expected;
};

// Standard error without the program's own summary lines ("tolmi: ...").
std::string diagnosticsOf(const std::string& err) {
    // Text without any line gives an empty result, which is what the rows with an empty expected
    // text compare against.
    std::istringstream in(err);
    std::string line, kept;
    // rfind with position 0 can match at the start of the line and nowhere else, so a diagnostic
    // that mentions "tolmi: " further along is kept. getline strips the newline and the append
    // puts it back, also after a last line that had none.
    while (std::getline(in, line))
        if (line.rfind("tolmi: ", 0) != 0) kept += line + "\n";
    return kept;
}

// Applies each row to its own game, runs the window program on it and compares what it reports. It
// returns void because ASSERT_NE leaves the function with a plain return; a row whose text is not
// found therefore ends its whole table, while a failed EXPECT lets the following rows run.
void expectPongSlips(const std::vector<PongSlip>& slips) {
    for (const PongSlip& s : slips) {
        // Built inside the loop, so the mistake of one row cannot show up in the output of the
        // next.
        GameCopy game("pong");
        std::string text = game.read(s.file);
        // A row that no longer matches the fixture must stop here: without a position the
        // replacement below has nowhere to go, and an unchanged game would be run in place of the
        // mistaken one.
        size_t at = text.find(s.written);
        ASSERT_NE(at, std::string::npos) << s.label;
        // replace changes text in place and returns it, and the stream truncates the file, so the
        // whole text is written back. The stream is a temporary that is closed at the end of this
        // statement; the content is thus on disk before the program below reads it.
        std::ofstream(game.path(s.file)) << text.replace(at, s.written.size(), s.mistaken);
        // The game is named by a path that starts at the folder above it, hence the second
        // argument, yet the messages leave that leading folder out: the settings file is reported
        // as pong.tmi.
        GameRun run = runWindow({"--frames", "3", "pong/pong.tmi"}, game.path(".."));
        // Holds for the rows that expect an error line too: a mistake in a script is reported and
        // the program still ends with status 0.
        EXPECT_EQ(run.status, 0) << s.label;
        // Whole texts are compared, so an extra line, a line printed twice over the three frames
        // or a change of order fails the row.
        EXPECT_EQ(diagnosticsOf(run.err), s.expected) << s.label;
    }
}

// Covers names that resolve to nothing. Case counts: height is reported and Height offered. A bare
// name or a branch gets a near match where one is known, as Dri gets Dir, whereas an unknown
// member behind a reference, $ or an instance is reported with the class and no suggestion.
TEST(SlipsTrial, NamesReadWrittenAndCalledAreCheckedAgainstWhatTheGameDeclares) {
    expectPongSlips({
        {"member read through a ref", "pong/Scripta/game.tme",
         "  Frame += 1",
         "  Frame += 1\n  lwriteln(Ball.Poss)",
         "pong/Scripta/game.tme:20: warning: Ball.Poss: a ball has no member Poss\n"},
        {"members written through references", "pong/Scripta/game.tme", "  Frame += 1",
         "  Frame += 1\n  Ball.Poss = |1 2|\n  Left.Dri += 1",
         "pong/Scripta/game.tme:20: warning: Ball.Poss: a ball has no member Poss\n"
         "pong/Scripta/game.tme:21: warning: Left.Dri: a paddle has no member Dri\n"},
        {"member read on $", "pong/Scripta/paddle.tme",
         "200 - Height)",
         "200 - $.Heigth)",
         "pong/Scripta/paddle.tme:6: warning: $.Heigth: a paddle has no member Heigth\n"},
        {"member wrong case on self", "pong/Scripta/paddle.tme",
         "  X = x",
         "  X = x\n  lwriteln(height)",
         "pong/Scripta/paddle.tme:3: warning: no variable named height (no local, parameter, member, global or constant) (Height?)\n"},
        {"member read on self", "pong/Scripta/paddle.tme",
         "Y + Dir *",
         "Y + Dri *",
         "pong/Scripta/paddle.tme:6: warning: no variable named Dri (no local, parameter, member, global or constant) "
         "(Dir?)\n"},
        {"instance member", "pong/Scripta/game.tme",
         "  Frame += 1",
         "  Frame += 1\n  INSTANCE s = new:sprite()\n  lwriteln(s.Posx, s.posX(), s.(s|name))",
         "pong/Scripta/game.tme:21: warning: s.Posx: a sprite has no member Posx\n"},
        {"branch misspelt on ref", "pong/Scripta/game.tme",
         "  Left.move()",
         "  Left.mvoe()",
         "pong/Scripta/game.tme:20: warning: no branch or built-in named mvoe (move?)\n"},
        {"branch misspelt via module", "pong/Scripta/game.tme",
         "  Left.place(0)",
         "  paddle::plcae(0)",
         "pong/Scripta/game.tme:9: warning: no branch or built-in named plcae (place?)\n"},
        {"module misspelt", "pong/Scripta/game.tme",
         "  Left.place(0)",
         "  padle::place(0)",
         "pong/Scripta/game.tme:9: warning: no module named padle (padle::place): paddle?\n"},
        {"new misspelt class", "pong/Scripta/game.tme",
         "new 'ball'",
         "new 'bal'",
         "pong/Scripta/game.tme:11: warning: new of class bal, which no database defines (ball?)\n"},
        {"local misspelt", "pong/Scripta/game.tme",
         "if out <> 0",
         "if ot <> 0",
         "pong/Scripta/game.tme:23: warning: no variable named ot (no local, parameter, member, global or constant) "
         "(out?)\n"},
        {"global misspelt", "pong/Scripta/game.tme",
         ">= Winning",
         ">= Winnig",
         "pong/Scripta/game.tme:39: warning: no variable named Winnig (no local, parameter, member, global or constant) "
         "(Winning?)\n"},
        {"local assign undeclared", "pong/Scripta/game.tme",
         "INTEGER white =",
         "whit =",
         "pong/Scripta/game.tme:49: warning: no variable named whit (no local, parameter, member, global or constant)\npong/Scripta/game.tme:50: warning: no variable named white (no local, parameter, member, global or constant)\npong/Scripta/game.tme:51: warning: no variable named white (no local, parameter, member, global or constant)\n"},
        {"builtin case", "pong/Scripta/game.tme",
         "lopen('pong')",
         "Lopen('pong')",
         "pong/Scripta/game.tme:2: warning: no branch or built-in named Lopen (lopen?)\n"},
        {"True", "pong/Scripta/paddle.tme",
         "return y >= Y and y <= Y + Height",
         "return True",
         "pong/Scripta/paddle.tme:11: warning: no variable named True (no local, parameter, member, global or constant) (1?)\n"},
        {"string entry", "pong/Scripta/game.tme",
         "string:load('Title')",
         "string:load('Titel')",
         "pong/Scripta/game.tme:15: warning: no string entry #Titel in the txt files of pong/String (string:load): "
         "Title?\n"},
    });
}

// Covers misspelt keywords, blocks that are not closed and notation from other languages. A
// misspelt word that can be skipped gives a warning, as esle does, while one that leads an
// expression, such as wihle or elsif, gives an error.
TEST(SlipsTrial, KeywordsBlocksAndTheFormsOfOtherLanguagesAreNamed) {
    expectPongSlips({
        {"endfi", "pong/Scripta/ball.tme",
         "    Speed = |-2 1|\n  endif",
         "    Speed = |-2 1|\n  endfi",
         "pong/Scripta/ball.tme:6: warning: endfi is no statement: endif?\npong/Scripta/ball.tme:7: error: Unexpected keyword: end\npong/Scripta/ball.tme:4: warning: if has no endif (endfi at line 6 is no keyword; the end at line 7 comes first)\n"},
        {"nexxt", "pong/Scripta/game.tme",
         "  next\n  Ball",
         "  nexxt\n  Ball",
         "pong/Scripta/game.tme:43: warning: nexxt is no statement: next?\npong/Scripta/game.tme:45: error: Unexpected keyword: end\npong/Scripta/game.tme:38: warning: for has no next (nexxt at line 43 is no keyword; the end at line 45 comes first)\n"},
        {"esle", "pong/Scripta/game.tme",
         "  else\n    Score[1]",
         "  esle\n    Score[1]",
         "pong/Scripta/game.tme:35: warning: esle is no statement: else?\n"},
        {"elsif", "pong/Scripta/ball.tme",
         "  elseif Pos[1] > 324",
         "  elsif Pos[1] > 324",
         "pong/Scripta/ball.tme:23: error: Unrecognised syntax: elsif is no keyword: elseif?\n"},
        {"wihle", "pong/Scripta/game.tme",
         "  Frame += 1",
         "  wihle Frame < 3\n  Frame += 1",
         "pong/Scripta/game.tme:19: error: Unrecognised syntax: wihle is no keyword: while?\n"},
        {"while unclosed", "pong/Scripta/game.tme",
         "  Frame += 1",
         "  while Frame < 0\n  Frame += 1",
         "pong/Scripta/game.tme:31: error: Unexpected keyword: end\npong/Scripta/game.tme:19: warning: while has no endwhile (the end at line 31 comes first)\n"},
        {"end for endif", "pong/Scripta/game.tme",
         "    score(out)\n  endif",
         "    score(out)\n  end",
         "pong/Scripta/game.tme:25: error: Unexpected keyword: end\npong/Scripta/game.tme:23: warning: if has no endif (the end at line 25 comes first)\npong/Scripta/game.tme:26: warning: text outside any branch or eval is ignored\n"},
        {"then", "pong/Scripta/game.tme",
         "if out <> 0",
         "if out <> 0 then",
         "pong/Scripta/game.tme:23: error: Unrecognised syntax: no operator between 0 and then\n"},
        {"brace block", "pong/Scripta/game.tme",
         "if out <> 0",
         "if (out <> 0) {",
         "pong/Scripta/game.tme:23: error: Unrecognised syntax: stray {\n"},
        {"branh", "pong/Scripta/game.tme",
         "branch score(INTEGER side)",
         "branh score(INTEGER side)",
         "pong/Scripta/game.tme:32: warning: text outside any branch or eval is ignored (branh is no keyword: branch?)\n"},
        {"function kw", "pong/Scripta/game.tme",
         "branch score(INTEGER side)",
         "function score(INTEGER side)",
         "pong/Scripta/game.tme:32: warning: text outside any branch or eval is ignored (function is no keyword: branch?)\n"},
        {"text after else", "pong/Scripta/game.tme",
         "  else\n    Score[1]",
         "  else if side > 0\n    Score[1]",
         "pong/Scripta/game.tme:35: warning: else ignores the rest of its line: write elseif for a condition\n"},
        {"not equal of other languages", "pong/Scripta/game.tme",
         "if out <> 0",
         "if out != 0 && Frame > 0",
         "pong/Scripta/game.tme:23: error: Unrecognised syntax: != is no operator: write <> for not equal\n"},
        {"hex literal", "pong/Scripta/game.tme",
         "rendColor(0, 0, 40, 255)",
         "0x000028",
         "pong/Scripta/game.tme:48: warning: 0x000028 is no number: numbers are written in decimal (40)\n"},
        {"numbers of other languages", "pong/Scripta/game.tme",
         "  Frame += 1",
         "  Frame += 1\n  FLOAT f = 1e3 + 0b11",
         "pong/Scripta/game.tme:20: warning: 1e3 is no number: a name cannot begin with a digit\npong/Scripta/game.tme:20: warning: 0b11 is no number: numbers are written in decimal (3)\n"},
        {"trailing operators", "pong/Scripta/game.tme",
         "  Frame += 1",
         "  Frame++\n  Frame += 1;",
         "pong/Scripta/game.tme:19: warning: ++ has nothing on its right: it reads none there (write Frame += 1)\npong/Scripta/game.tme:20: warning: ; has nothing on its right: it reads none there\n"},
        {"double quotes", "pong/Scripta/game.tme", "string:load('Title')", "string:load(\"Title\")",
         "pong/Scripta/game.tme:15: warning: \" is no quote: a name is quoted with ' ('Title')\n"
         "pong/Scripta/game.tme:15: warning: no variable named Title (no local, parameter, member, global or constant)\n"},
        {"a bang for not", "pong/Scripta/game.tme", "if out <> 0", "if !(out == 0)",
         "pong/Scripta/game.tme:23: error: Unrecognised syntax: ! is no operator: write not\n"
         "pong/Scripta/game.tme:23: error: Missing operand: if or elseif\n"},
        {"operators of other languages in a call", "pong/Scripta/game.tme", "  Frame += 1",
         "  Frame += 1\n  lwriteln(Frame != 1, Frame && 1, !Frame)",
         "pong/Scripta/game.tme:20: warning: != is no operator: write <> for not equal\n"},
    });
}

// Covers the settings file, the arguments of calls and the records of pong/Object. Arguments are
// counted from 1: in "6, 'Height'" the 6 is the third argument of rendFill, so the atom is
// reported as argument 4.
TEST(SlipsTrial, SettingsRecordsAndCallsAreCheckedAgainstWhatTheEngineReads) {
    expectPongSlips({
        {"key PLUMBEX", "pong.tmi",
         "FixedFrameTime",
         "FixedFrameTim",
         "pong.tmi:10: warning: PLUMBEX has no key FixedFrameTim: FixedFrameTime?\n"},
        {"key SOUND", "pong.tmi",
         "Disable = 1",
         "Disabel = 1",
         "pong.tmi:13: warning: SOUND has no key Disabel: Disable?\n"},
        {"key name COMMANDS", "pong.tmi",
         "= DOWN",
         "= DOWNN",
         "pong.tmi:19: warning: DOWNN is no input of the keyboard (COMMANDS RightDown): DOWN?\n"},
        {"key name other lang", "pong.tmi",
         "= UP",
         "= ARROWUP",
         "pong.tmi:18: warning: ARROWUP is no input of the keyboard (COMMANDS RightUp)\n"},
        {"key lowercase", "pong.tmi",
         "ATOM LeftUp = W",
         "ATOM LeftUp = w",
         "pong.tmi:16: warning: w is no input of the keyboard (COMMANDS LeftUp): W?\n"},
        {"arg kind atom for number", "pong/Scripta/paddle.tme",
         "6, Height",
         "6, 'Height'",
         "pong/Scripta/paddle.tme:15: warning: argument 4 of rendFill ('Height') is an ATOM, not a number\n"},
        {"arg kind int for text", "pong/Scripta/game.tme",
         "rendText(140, 4, string:form(string:load('Score'), Score[1], Score[2]))",
         "rendText(140, 4, Frame)",
         "pong/Scripta/game.tme:53: warning: argument 3 of rendText (Frame) is an INTEGER, not text\n"},
        {"arg kind atom frameFPSLock", "pong/Scripta/game.tme",
         "frameFPSLock(50)",
         "frameFPSLock('fast')",
         "pong/Scripta/game.tme:6: warning: argument 1 of frameFPSLock ('fast') is an ATOM, not a number\n"},
        {"too few via ref", "pong/Scripta/game.tme",
         "Ball.serve(1)",
         "Ball.serve()",
         "pong/Scripta/game.tme:12: warning: branch serve wants 1 argument, the call gives 0\n"},
        {"too few string:load", "pong/Scripta/game.tme",
         "string:load('Title')",
         "string:load()",
         "pong/Scripta/game.tme:15: warning: string:load reads 1 argument, the call gives 0\n"},
        {"too many and too few on self", "pong/Scripta/game.tme",
         "  Left.move()",
         "  render(1)\n  Left.move()\n  Left.draw()",
         "pong/Scripta/game.tme:20: warning: branch render takes 0 arguments, the call gives 1\n"},
        {"record type word", "pong/Object/game.tme",
         "INTEGER Winning",
         "INTEGR Winning",
         "pong/Object/game.tme:30: warning: INTEGR is not a type (Winning)\npong/Scripta/game.tme:39: warning: no variable named Winning (no local, parameter, member, global or constant)\n"},
        {"record value", "pong/Object/game.tme",
         "PaddleSpeed = 3.0",
         "PaddleSpeed = fast",
         "pong/Object/game.tme:31: warning: fast is not a FLOAT (PaddleSpeed)\n"},
        {"record vector unclosed", "pong/Object/game.tme",
         "Pos = |160 100|",
         "Pos = |160 100",
         "pong/Object/game.tme:21: warning: the last | of VECTOR Pos is not closed: write |x y| with a | at each end\n"},
        {"record scripta module missing", "pong/Object/game.tme",
         "OBJECT Scripta = ball",
         "OBJECT Scripta = bal",
         "pong/Object/game.tme:19: warning: no module named bal (OBJECT Scripta of class ball): ball?\npong/Scripta/game.tme:12: warning: no method named serve for ball (in Ball.serve)\npong/Scripta/game.tme:22: warning: no method named step for ball (in Ball.step)\npong/Scripta/game.tme:52: warning: no method named draw for ball (in Ball.draw)\n"},
    });
}

// The shapes the checks above look at, written as the guide gives them.
TEST(SlipsTrial, ValidCodeOfTheSameShapesStaysQuiet) {
    // These rows guard against false alarms by using the reported shapes correctly: x2 ++ 1 has a
    // right side where Frame++ has none, and '!' and '"' are quoted characters, not operators or
    // quotes. Extra is declared through $ and then used by its bare name. In the second row the
    // inserted text closes the ball record, adds a spare one whose Scripta is left empty, and
    // leaves the child record open, so the fixture's own lines after Speed finish it.
    expectPongSlips({
        {"members declared at run time, computed names, engine methods, module calls", "pong/Scripta/game.tme",
         "  Frame += 1",
         "  Frame += 1\n  INTEGER $.Extra = 2\n  Extra += 1\n  ATOM field = 'Pos'\n  lwriteln(Ball.(field), Extra)\n"
         "  INSTANCE s = new:sprite()\n  lwriteln(s.posX(), s.(s|name), s|name)\n  paddle::covers(3.5)\n"
         "  INTEGER x2 = 16 % 5 + -3\n  lwriteln(x2 ++ 1, x2; 4)\n  render()\n  free(s)\n"
         "  INTEGER k = inputDevice('keyboard')\n  lwriteln(inputDeviceKeyCode('!', k), '\"', x2 <> 1)",
         ""},
        {"vectors and class modules in records", "pong/Object/game.tme", "  VECTOR Speed = |2 1|",
         "  VECTOR Speed = |2 1|\n  VECTORS Far = |1 2| |3 4|\nEND\nBEGIN object spare\n  OBJECT Scripta =\nEND\n"
         "BEGIN object child\n  OBJECT Parent = ball",
         ""},
    });
}

}  // namespace
