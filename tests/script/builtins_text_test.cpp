// Text of values, atoms and script strings made from values, and the script log.
#include <unistd.h>

#include <cfloat>
#include <cinttypes>
#include <climits>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "builtins_test_support.h"
#include "core/diagnostics.h"
#include "core/log_sink.h"
#include "data/database.h"
#include "data/game_config.h"
#include "data/settings.h"
#include "data/vfs.h"
#include "script/builtins_text.h"
#include "script/instances.h"
#include "script/interpreter.h"
#include "script/object_services.h"
#include "script/temporaries.h"
#include "script/variable_set.h"

namespace {

using namespace builtinsTest;

// The class service these tests install. It answers for the live hero handle alone, giving the
// hero atom and the number 7, the two halves of the text "hero#7". For other handles, and for the
// hero once it is no longer live, it returns false and leaves *info as it was.
bool heroInfo(uint32_t h, ObjectClassInfo* info) {
    if (!handleLive(h) || h != testObjects.heroHandle) return false;
    *info = ObjectClassInfo{testObjects.heroAtom, 0, 0, 0, 7};
    return true;
}

// Value tests whose references can be named. The hook goes in after the base set-up and comes out
// before the base tear-down, so it is in place only while the base fixture is up.
class TextBuiltins : public ValueTest {
protected:
    void SetUp() override {
        ValueTest::SetUp();
        objectServices.classInfo = heroInfo;
    }
    void TearDown() override {
        // The service table is global: without this reset heroInfo would stay installed for
        // whatever test runs next.
        objectServicesReset();
        ValueTest::TearDown();
    }
};

// Writes the handle straight into the cell with no check on it, so 0 and stale handles can be
// wrapped just like live ones. The null and stale cases depend on that.
Value tempRef(uint32_t h) {
    Value v = tempReference();
    *valueHandleCell(v) = h;
    return v;
}

Value tempInstance(uint32_t h) {
    // The :: is needed: the function being defined hides the global one of the same name, which
    // takes no handle.
    Value v = ::tempInstance();
    *valueHandleCell(v) = h;
    return v;
}

// Elements are copied as type and cell pointer, so each goes on sharing the cell of the value
// passed in, and an array may be an element of another.
Value tempArray(std::initializer_list<Value> xs) {
    Value v = ::tempArray(int32_t(xs.size()));
    int32_t i = 0;
    for (Value x : xs) valueValuesCell(v)->data[i++] = x;
    return v;
}

std::string text(Value v, TextMode mode) {
    SharedString s = valueToText(v, mode);
    // The characters belong to the shared string, so they are copied out before the release; the
    // other way round, out would be built from memory already given up.
    std::string out = stringChars(s);
    arrayRelease(s);
    return out;
}

// A script string result as its bytes.
std::string scriptText(Value v) {
    if (v.type != typeIntegers) return "<" + renderValue(v) + ">";
    const SharedArray<int32_t>* a = valueTypedCell<int32_t>(v);
    std::string out;
    // An empty array may have no block at all, hence the test of data. The mask brings an element
    // back to one byte: -1 gives 0xff.
    for (int32_t i = 0; a->data && i < a->count; i++) out += char(a->data[i] & 0xff);
    return out;
}

// The temporary is made from the array first and the local hold released after, so the value
// returned relies on the temporary's own hold on the elements.
Value tempString(const char* s) {
    SharedArray<int32_t> a = scriptStringFromText(s);
    Value v = tempIntegersFrom(&a);
    arrayRelease(a);
    return v;
}

// Braced text marks each array level with braces and commas and writes a null or stale reference
// as "nul". Plain text puts single spaces between elements and writes such a reference as nothing.
// Scalars, vectors and atoms read the same in both modes.
TEST_F(TextBuiltins, ValueTextByTypeAndMode) {
    char fltMax[64];
    // The expected text comes from the same %f format. The largest float has 39 digits before the
    // point, so with the point, six decimals and the terminator it takes 47 of the 64 bytes.
    snprintf(fltMax, sizeof fltMax, "%f", double(FLT_MAX));
    Value inst = tempInstance(testObjects.engineHandle);
    char instText[16];
    snprintf(instText, sizeof instText, "%" PRIu32, testObjects.engineHandle);
    // Three levels of interest in one value: an integer, an inner array, and an empty integer
    // array at the end. Plain text flattens the inner array, and the empty one adds nothing after
    // its separator, which is why the expected plain text ends in a space.
    Value nested = tempArray({tempInt(1), tempArray({tempAtom("a"), tempFloat(0.5f)}), tempInts({})});
    struct Case {
        const char* label;
        Value v;
        std::string braced, plain;
    } cases[] = {
        {"none", noneValue(), "", ""},
        {"integer", tempInt(-42), "-42", "-42"},
        {"float", tempFloat(2.5f), "2.500000", "2.500000"},
        {"largest float in full", tempFloat(FLT_MAX), fltMax, fltMax},
        {"vector", tempVector(1, -2, 0.5f, 0), "|1.000000 -2.000000 0.500000 0.000000|",
         "|1.000000 -2.000000 0.500000 0.000000|"},
        {"atom", tempAtom("hello"), "hello", "hello"},
        {"reference", tempRef(testObjects.heroHandle), "hero#7", "hero#7"},
        {"null reference", tempRef(0), "nul", ""},
        {"stale reference", tempRef(staleHandle()), "nul", ""},
        {"instance", inst, instText, instText},
        {"stale instance", tempInstance(staleHandle()), "0", "0"},
        {"integers", tempInts({1, 2}), "{ 1 , 2 }", "1 2"},
        {"empty integers", tempInts({}), "{  }", ""},
        {"floats", tempFloats({1.5f}), "{ 1.500000 }", "1.500000"},
        {"nested array", nested, "{ 1 , { a , 0.500000 } , {  } }", "1 a 0.500000 "},
        {"references with a null", [] {
             Value v = tempReferences();
             // Room for both handles has to be made before the slots are written. The second
             // handle is 0, so the plain text is "hero#7", a separator and then nothing.
             arrayPrepare(*valueTypedCell<uint32_t>(v), 2);
             valueTypedCell<uint32_t>(v)->data[0] = testObjects.heroHandle;
             valueTypedCell<uint32_t>(v)->data[1] = 0;
             return v;
         }(), "{ hero#7 , nul }", "hero#7 "},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(text(c.v, textBraced), c.braced) << c.label;
        EXPECT_EQ(text(c.v, textPlain), c.plain) << c.label;
    }
}

// Handles are unsigned: printed as a signed number, 0x80000000 would come out as -2147483648
// instead of 2147483648.
TEST_F(TextBuiltins, HugeInstanceHandlePrintsInFull) {
    // Reuse slots until a handle's generation reaches its top bit.
    int dummy;
    uint32_t h = objectTableAdd(&dummy);
    // Removing before adding keeps a single entry of the test's in the table, so its slot can be
    // used again. The bound of 1048576 rounds ends the loop even if the top bit never gets set,
    // and the assertion after it then reports that.
    for (int i = 0; i < (1 << 20) && h < 0x80000000u; i++) {
        objectTableRemove(h);
        h = objectTableAdd(&dummy);
    }
    ASSERT_GE(h, 0x80000000u);
    char want[16];
    snprintf(want, sizeof want, "%" PRIu32, h);
    EXPECT_EQ(text(tempInstance(h), textPlain), want);
    // The table holds the address of a local, so the entry has to go before the function returns.
    objectTableRemove(h);
}

// Text of an array that is its own first element must come to an end. Only the start, which shows
// that one inner level was entered, and the presence of the 5 are checked, so the depth at which
// the text stops is left open.
TEST_F(TextBuiltins, SelfContainingArrayEnds) {
    Value v = globalVariable("loop", typeArray);
    valueArrayResizeFresh(valueValuesCell(v), 2);
    // This stores a second Value for the same cell, not a copy of the array, and so closes the
    // loop.
    valueValuesCell(v)->data[0] = v;
    valueValuesCell(v)->data[1] = tempInt(5);
    std::string t = text(v, textBraced);
    EXPECT_EQ(t.substr(0, 4), "{ { ");
    EXPECT_NE(t.find("5"), std::string::npos);
    // Emptying the array breaks the loop, so the variable no longer holds itself when the fixture
    // clears up.
    valueArrayResizeFresh(valueValuesCell(v), 0);
}

// A script string is an integer array with one element per byte, taken as signed: 'A' is 65 and
// 0xff is -1. Going back, 328 is 256 + 72 and so gives 'H', while -1 gives 0xff again.
TEST_F(TextBuiltins, ScriptStrings) {
    SharedArray<int32_t> s = scriptStringFromText("A\xff");
    ASSERT_EQ(s.count, 2);
    EXPECT_EQ(s.data[0], 65);
    EXPECT_EQ(s.data[1], -1);
    s.data[0] = 328;  // only the low byte counts
    SharedString t = scriptStringToText(s, 2);
    EXPECT_STREQ(stringChars(t), "H\xff");
    arrayRelease(t);
    SharedArray<int32_t> empty = scriptStringFromText("");
    EXPECT_EQ(empty.count, 0);
    arrayRelease(empty);
}

// Atoms join the elements with '_', cut floats towards zero (-3.9 gives -3), and take just the
// class name of a reference and the first component of a vector. A null reference is empty text:
// after the 1 it still gets a separator, "1_", but in front it gets none, "1".
TEST_F(TextBuiltins, AtomsAndStrings) {
    Value nullRef = tempRef(0);
    // With "_-2147483648_end" behind it the name comes to 76 characters.
    const std::string longPart(60, 'x');
    // In a form each ~ takes the next value, with arrays handing out their elements singly; a ~
    // with no value left becomes nothing. A lone format or an empty one gives none, whereas make
    // gives an empty string when it has nothing to join.
    struct Case {
        const char* label;
        std::string got, want;
    } cases[] = {
        {"atom of 1, 2.7 and x", renderValue(builtinCall(builtinAtom, {tempInt(1), tempFloat(2.7f), tempAtom("x")})),
         "'1_2_x'"},
        {"atom of integers", renderValue(builtinCall(builtinAtom, {tempInts({3, 4, 5})})), "'3_4_5'"},
        {"atom of nothing", renderValue(builtinCall(builtinAtom, {})), "''"},
        {"atom of 1 and a null reference", renderValue(builtinCall(builtinAtom, {tempInt(1), nullRef})), "'1_'"},
        {"atom of a null reference and 1", renderValue(builtinCall(builtinAtom, {nullRef, tempInt(1)})), "'1'"},
        {"atom of a reference and a vector",
         renderValue(builtinCall(builtinAtom, {tempRef(testObjects.heroHandle), tempVector(-3.9f, 8, 8, 8)})),
         "'hero_-3'"},
        {"atom longer than a short name",
         renderValue(builtinCall(builtinAtom, {tempAtom(longPart.c_str()), tempInt(INT_MIN), tempAtom("end")})),
         "'" + longPart + "_-2147483648_end'"},
        {"atom of atoms and floats",
         renderValue(builtinCall(builtinAtom, {tempAtoms({atomIntern("p"), atomIntern("q")}), tempFloats({1.9f})})),
         "'p_q_1'"},
        {"form with a value too few", scriptText(builtinCall(builtinStringForm, {tempString("~ and ~"), tempInt(1)})),
         "1 and "},
        {"form takes array elements", scriptText(builtinCall(builtinStringForm, {tempString("a~b"), tempInts({1, 2})})),
         "a1b"},
        {"form over several arguments",
         scriptText(builtinCall(builtinStringForm, {tempString("~,~,~"), tempInts({1}), tempAtom("z"), tempFloat(1)})),
         "1,z,1.000000"},
        {"form of one argument", scriptText(builtinCall(builtinStringForm, {tempString("x")})), "<none>"},
        {"form with an empty format", scriptText(builtinCall(builtinStringForm, {tempString(""), tempInt(1)})),
         "<none>"},
        {"form keeps high bytes", renderValue(builtinCall(builtinStringForm, {tempString("\xe9~"), tempInt(7)})),
         "[-23,55]"},
        {"make of integers", scriptText(builtinCall(builtinStringMake, {tempInts({1, 2})})), "1 2"},
        {"make joins with nothing", scriptText(builtinCall(builtinStringMake, {tempAtom("a"), tempInt(3)})), "a3"},
        {"make of a null reference", scriptText(builtinCall(builtinStringMake, {nullRef})), ""},
        {"make of nothing", scriptText(builtinCall(builtinStringMake, {})), ""},
    };
    for (const Case& c : cases) EXPECT_EQ(c.got, c.want) << c.label;
}

// The script log in a fresh work folder.
class ScriptLog : public TextBuiltins {
protected:
    std::string folder, previous;
    void SetUp() override {
        TextBuiltins::SetUp();
        // mkdtemp overwrites the six X in place, so the pattern has to be a writable string, and
        // folder is taken from it only afterwards.
        std::string pattern = (std::filesystem::temp_directory_path() / "tolmi_log_XXXXXX").string();
        ASSERT_TRUE(mkdtemp(pattern.data()));
        folder = pattern;
        std::filesystem::create_directories(folder + "/Users/tester/Work");
        std::ofstream(folder + "/user.txt") << "tester\n";
        // With a null buffer getcwd allocates the result, which is copied and then freed here.
        // TearDown goes back to this directory.
        char* cwd = getcwd(nullptr, 0);
        previous = cwd;
        free(cwd);
        gameConfigReset();
        vfsSetCurrentDir(folder.c_str());
        // The folder tree, user.txt and the current directory are all set by now, so the folders
        // opened are those of the user "tester".
        gameConfigOpenFolders();
        diagSetStderr(false);
        diagReset();
        // Diagnostics go to a file beside the Users folder instead of stderr, where diagnostics()
        // reads them back.
        logSinkSetFile(&defaultLog, (folder + "/default.txt").c_str());
    }
    // Both logs are closed and the old directory is restored before the folder is deleted, so
    // nothing still writes into it or looks names up there.
    void TearDown() override {
        logSinkFree(&scriptLog);
        scriptLog.fileOn = 0;
        logSinkFree(&defaultLog);
        defaultLog.fileOn = 0;
        diagReset();
        diagSetStderr(true);
        gameConfigReset();
        vfsSetCurrentDir(previous.c_str());
        std::filesystem::remove_all(folder);
        TextBuiltins::TearDown();
    }
    // A file that does not exist reads as an empty string, the same as an empty one. Binary mode
    // keeps zero and high bytes as they are.
    std::string read(const std::string& name) {
        std::ifstream in(folder + "/Users/tester/Work/" + name, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    void call(BuiltinHandler h, std::initializer_list<Value> args) { builtinCall(h, args); }
    // The lines the diagnostics channel printed since the last look.
    std::string diagnostics() {
        std::ifstream in(folder + "/default.txt", std::ios::binary);
        // The extra parentheses keep this from being parsed as the declaration of a function.
        std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        // Setting the same path again starts the file over, which is what limits each look to new
        // lines.
        logSinkSetFile(&defaultLog, (folder + "/default.txt").c_str());
        return text;
    }
};

// Printing takes numbers as character codes, 72 and 105 giving "Hi" and 33.9 giving '!' (33).
// Writing puts out braced text with a space after each value, so the empty atom shows up as the
// second of two spaces after "nul".
TEST_F(ScriptLog, WritesGoToTheWorkFolder) {
    call(builtinLprint, {tempInt(66)});  // before lopen: nowhere
    call(builtinLopen, {tempAtom("log")});
    call(builtinLprint, {tempInt(72), tempInt(105)});
    call(builtinLprintln, {});
    call(builtinLwrite, {tempInts({1, 2}), tempRef(0), tempAtom("")});
    call(builtinLwriteln, {tempFloat(0.25f)});
    call(builtinLprint, {tempInts({79, 0, 75}), tempFloats({33.9f}), tempAtom("end")});
    // The integer 0 is written as a real zero byte, so the length comes from the array less its
    // terminator; as a plain C string the text would end at the 'O'.
    const char want[] = "Hi\n{ 1 , 2 } nul  0.250000 \nO\0K!end";
    EXPECT_EQ(read("log.txt"), std::string(want, sizeof want - 1));

    call(builtinLopen, {tempAtom("log")});  // afresh
    call(builtinLprint, {tempAtom("one")});
    call(builtinLopen, {tempAtom("log"), tempAtom("append")});
    call(builtinLprint, {tempAtom("two")});
    EXPECT_EQ(read("log.txt"), "onetwo");
}

// Each name is opened after a log "safe" and written "x": a usable name takes
// the write, no name leaves it to "safe", any other sends it nowhere and is
// named on the diagnostics channel.
TEST_F(ScriptLog, NamesInsideTheWorkFolderOnly) {
    std::filesystem::create_directories(folder + "/Users/tester/Work/sub/deeper");
    // Refused names are quoted as given, while names that pass but cannot be opened are reported
    // with ".txt" added. "sub/../x" would still end up inside the work folder and is refused all
    // the same.
    struct Case {
        const char* name;
        const char* file;  // inside the work folder, where the "x" lands; null: nowhere
        const char* warning;
    } cases[] = {
        {"plain", "plain.txt", nullptr},
        {"sub/inner", "sub/inner.txt", nullptr},
        {"sub/deeper/log", "sub/deeper/log.txt", nullptr},
        {"missing/log", nullptr, "warning: cannot open the log missing/log.txt for writing (lopen)"},
        {"sub", nullptr, "warning: cannot open the log sub.txt for writing (lopen)"},
        {"../escape", nullptr, "warning: '../escape' is not a log name inside the work folder (lopen)"},
        {"sub/../x", nullptr, "warning: 'sub/../x' is not a log name inside the work folder (lopen)"},
        {"/tmp/abs", nullptr, "warning: '/tmp/abs' is not a log name inside the work folder (lopen)"},
        {"PAK>x", nullptr, "warning: 'PAK>x' is not a log name inside the work folder (lopen)"},
        {"c:d", nullptr, "warning: 'c:d' is not a log name inside the work folder (lopen)"},
        {"back\\slash", nullptr, "warning: 'back\\slash' is not a log name inside the work folder (lopen)"},
        {"", "safe.txt", nullptr},
    };
    std::filesystem::create_directories(folder + "/Users/tester/Work/sub.txt");  // a folder: no log file
    for (const Case& c : cases) {
        diagReset();
        call(builtinLopen, {tempAtom("safe")});
        call(builtinLopen, {tempAtom(c.name)});
        call(builtinLprint, {tempAtom("x")});
        // The empty name is left out because its "x" is meant to land in safe.txt.
        if (strcmp(c.name, "") != 0) {
            EXPECT_EQ(read("safe.txt"), "") << c.name << ": the log before takes nothing";
        }
        if (c.file) {
            EXPECT_EQ(read(c.file), "x") << c.name;
        }
        // The whole channel is compared, so a second line, or a warning for a usable name, fails
        // the row as well.
        EXPECT_EQ(diagnostics(), c.warning ? std::string(c.warning) + "\n" : "") << c.name;
    }
    EXPECT_FALSE(std::filesystem::exists(folder + "/Users/tester/escape.txt"));
    EXPECT_FALSE(std::filesystem::exists(folder + "/Users/tester/Work/missing"));
    EXPECT_FALSE(std::filesystem::exists("/tmp/abs.txt"));
    // With no argument at all the log keeps its file too.
    call(builtinLopen, {tempAtom("safe")});
    call(builtinLopen, {});
    call(builtinLprint, {tempAtom("x")});
    // The empty-name row already left an "x" in this file; a single one here shows that opening it
    // again began afresh.
    EXPECT_EQ(read("safe.txt"), "x");
    // Appending to a log in a sub-folder, and an unusable name that leaves no file.
    call(builtinLopen, {tempAtom("sub/inner"), tempAtom("append")});
    call(builtinLprint, {tempAtom("y")});
    // The "x" was written by the "sub/inner" row of the table above.
    EXPECT_EQ(read("sub/inner.txt"), "xy");
    call(builtinLopen, {tempAtom("missing/log"), tempAtom("append")});
    call(builtinLprint, {tempAtom("z")});
    EXPECT_EQ(read("sub/inner.txt"), "xy");
}

}  // namespace

namespace {

// Files are laid out first, then the database is started and set up, and last its zone MAIN is
// made current; the lookups go through that zone.
TEST_F(ScriptLog, StringEntriesOfTheCurrentZone) {
    auto put = [this](const std::string& name, const std::string& bytes) {
        std::filesystem::create_directories(std::filesystem::path(folder + "/" + name).parent_path());
        std::ofstream(folder + "/" + name, std::ios::binary) << bytes;
    };
    put("Users/tester/g.tmi", "BEGIN database MAIN\nEND\n");
    put("g/String/s.txt", "#Greeting\nHi\xff\n");
    put("g/String/raw.bin", "\xff\x01");
    put("g/String/none.bin", "");
    databaseStartup(atomIntern("g"));
    databaseSetup();
    zoneSetCurrent(atomIntern("MAIN"));
    // The same byte 0xff loads as -1 from a text entry and as 255 from a binary one. The line end
    // closing the text is not part of it, and an empty binary entry gives none just as an absent
    // one does.
    struct Case {
        const char* label;
        BuiltinHandler handler;
        const char* name;
        const char* want;
    } cases[] = {
        {"text", builtinStringLoad, "Greeting", "[72,105,-1]"},
        {"bytes", builtinBinaryLoad, "raw", "[255,1]"},
        {"bytes of an empty entry", builtinBinaryLoad, "none", "none"},
        {"missing text", builtinStringLoad, "absent", "none"},
        {"missing bytes", builtinBinaryLoad, "absent", "none"},
    };
    for (const Case& c : cases) EXPECT_EQ(builtinRun(c.handler, {tempAtom(c.name)}), c.want) << c.label;
    // An atom argument prints the string entry of its name, else its name.
    builtinCall(builtinLopen, {tempAtom("entries")});
    builtinCall(builtinLprint, {tempAtom("Greeting"), tempAtom("absent")});
    // The literal is split because "\xffab" would be read as one longer hex escape.
    EXPECT_EQ(read("entries.txt"), "Hi\xff" "absent");
    // The zone is let go before the databases are freed, so no freed zone stays current; the
    // settings records are global too and are emptied for later tests.
    zoneSetCurrent(0);
    databaseListFree();
    recordClear(settingsMain());
    recordClear(settingsScratch());
}

}  // namespace
