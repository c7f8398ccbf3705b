// The system, settings and queue built-ins, called as compiled calls call
// them. Saves go to the current folder, which is the user folder of a game
// without databases.
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "core/diagnostics.h"
#include "data/chunk_stream.h"
#include "data/record_text.h"
#include "data/save_folders.h"
#include "data/settings.h"
#include "data/vfs.h"
#include "object_test_support.h"
#include "script/builtin_registry.h"
#include "script/builtins_system.h"
#include "script/engine_kinds.h"
#include "script/global_sets.h"
#include "script/runtime.h"
#include "script/temporaries.h"
#include "tests/diag_capture.h"

namespace {

using namespace objtest;

// Runs the system, settings and queue-side built-ins against real files in a fresh temporary
// folder that is made the current one, so saves land there and can be listed, damaged and
// compared. The fixture builds a few small classes and makes the GAME object both the caller and
// the main instance, which a snapshot needs. Tests go through a call record as compiled scripts
// do, then look at the rendered result, the files left behind or the warnings printed. Save
// settings, the main instance, hooks and the current folder are process-wide, so whatever a test
// changes has to be put back.
Value atomValue(const char* name) { return tempAtom(A(name)); }
// The value of an argument that holds nothing, as opposed to an argument that is not passed.
Value none() { return Value{typeNone, nullptr}; }
// The array holds handles, not pointers; a null object becomes handle 0.
Value refs(std::initializer_list<ScriptObject*> objects) {
    Value v = tempReferences();
    for (ScriptObject* o : objects) *arrayGrow(*valueTypedCell<uint32_t>(v), 1) = o ? o->handle : 0;
    return v;
}

// Engine objects of a given kind, as the game objects make them.
struct Owned {
    // Key into the object table; the block's address is looked up from it when needed.
    uint32_t handle;
    // Handle of the last owner reported, or the starting mark 999 while none was.
    uint32_t owner;
};
// Global because the setOwner hook is a plain function and cannot capture a test's variables.
std::vector<Owned> ownerCalls;
// The hook receives an address, so the entry is found by resolving the stored handles and
// comparing. An object that is not listed changes nothing.
void recordOwner(void* object, uint32_t owner) {
    for (Owned& o : ownerCalls)
        if (objectTableGet(o.handle) == object) o.owner = owner;
}
// Knows one name of one kind. Its 77 is a handle with no object behind it, and 0 means not found.
uint32_t fakeFactory(int32_t kind, Atom name) { return kind == 2 && name == atomIntern("wall") ? 77 : 0; }

// Gives each test its own folder, classes and main instance, and undoes the global changes
// afterwards.
class SystemBuiltins : public ObjectsTest {
protected:
    std::string folder;
    // The folder to return to, read before the switch.
    char previous[4096] = {};
    // Copied when the fixture is constructed, which is before SetUp overwrites the global.
    SaveFolders savedFolders = saveFolders;
    ScriptObject* caller = nullptr;

    void SetUp() override {
        ObjectsTest::SetUp();
        ASSERT_NE(getcwd(previous, sizeof previous), nullptr);
        // mkdtemp writes the final name over the X characters, so this must be a writable array
        // and not a pointer to a literal.
        char pattern[] = "/tmp/tolmi-system-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        folder = pattern;
        ASSERT_TRUE(vfsSetCurrentDir(folder.c_str()));
        // Zeros stand for the defaults: the extension tms and no version range.
        saveFolders = SaveFolders{0, 0, 0};
        build(R"(
BEGIN probe GAME
  INTEGER Score = 1
  REFERENCE Hero =
END
BEGIN probe node
  INTEGER Hp = 10
  REFERENCE Next =
END
BEGIN probe loaded
  OBJECT Datatype = import
  REFERENCE Next =
END
)");
        // GAME#0 plays two parts, the object that calls and the main instance that snapshots save.
        caller = instanceAtOrCreate(0, A("GAME"));
        runtimeState.mainInstance = caller->handle;
    }
    // The main instance is cleared before the objects go, so the handle does not outlive its
    // object. The current folder is switched back before the temporary one is removed, and the
    // error code keeps a failed removal from throwing.
    void TearDown() override {
        runtimeState.mainInstance = 0;
        saveFolders = savedFolders;
        recordClear(settingsMain());
        ObjectsTest::TearDown();
        vfsSetCurrentDir(previous);
        std::error_code ec;
        std::filesystem::remove_all(folder, ec);
    }
    // Packs the arguments into a record the way a compiled call does, runs the handler and reads
    // the result from the record. Without a caller the handle is 0.
    Value call(BuiltinHandler handler, std::initializer_list<Value> args) {
        CallRecord record{};
        SharedArray<Value>* a = tempValueArray(int32_t(args.size()));
        int32_t i = 0;
        for (Value v : args) a->data[i++] = v;
        record.args = *a;
        record.caller = caller ? caller->handle : 0;
        handler(&record);
        return Value{record.resultType, record.result};
    }
    std::string run(BuiltinHandler handler, std::initializer_list<Value> args) { return render(call(handler, args)); }
    bool exists(const std::string& name) { return std::filesystem::exists(folder + "/" + name); }
    // Reads in binary so that saves compare byte for byte. A file that cannot be opened gives an
    // empty string.
    std::string bytes(const std::string& name) {
        std::ifstream in(folder + "/" + name, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    // Objects of the class are numbered from 1 in order of creation, which the expected texts
    // below rely on.
    ScriptObject* node(int32_t hp) {
        ScriptObject* o = instanceCreate(A("node"), true);
        *valueIntegerCell(memberFind(o, A("Hp"))) = hp;
        return o;
    }
};

TEST_F(SystemBuiltins, SnapshotsExportsImportsAndTheSaveFolder) {
    ScriptObject* a = node(1);
    ScriptObject* b = node(2);
    *valueHandleCell(memberFind(a, A("Next"))) = b->handle;
    *valueIntegerCell(memberFind(caller, A("Score"))) = 42;

    EXPECT_EQ(run(builtinSysSnapshot, {atomValue("slot")}), "none");
    EXPECT_TRUE(exists("slot.tms"));
    // With 'tree' the export follows Next from a, so b is saved although only a is passed.
    EXPECT_EQ(run(builtinSysExport, {atomValue("party"), refs({a}), atomValue("tree")}), "none");
    EXPECT_EQ(run(builtinSysExport, {atomValue("empty"), refs({})}), "none");
    // An empty list of objects leaves no file behind.
    EXPECT_FALSE(exists("empty.tms"));
    // Names are listed without their extension, and party comes before slot although it was
    // written later.
    EXPECT_EQ(run(builtinSysDirectory, {}), "['party' 'slot']");

    // An export reads back; a snapshot, a missing save and no name do not.
    EXPECT_EQ(run(builtinSysImport, {atomValue("party"), atomValue("append")}), "[MAIN:node#3 MAIN:node#4]");
    // The link inside the save points at the new copy, node#4, and not at the old node#2 it was
    // saved from.
    EXPECT_EQ(memberText(instanceFindNoCreate(3, A("node")), "Next"), "MAIN:node#4");
    EXPECT_EQ(run(builtinSysImport, {atomValue("slot")}), "none");
    EXPECT_EQ(run(builtinSysImport, {atomValue("missing")}), "none");
    EXPECT_EQ(run(builtinSysImport, {none()}), "none");
    EXPECT_EQ(run(builtinSysImport, {atomValue("party")}), "none");  // slots 1 and 2 are taken

    // Another extension lists other files; 0 brings "tms" back.
    call(builtinSysGroup, {atomValue("dat")});
    // The two saves are still on disk, but their tms extension hides them from the list.
    EXPECT_EQ(run(builtinSysDirectory, {}), "[]");
    call(builtinSysSnapshot, {atomValue("other")});
    EXPECT_TRUE(exists("other.dat"));
    // The extension of the game's own settings file is no save extension:
    // the one before stays, and one line says so.
    std::ofstream(folder + "/other.tmi") << "settings";
    diagSetStderr(true);
    diagReset();
    testing::internal::CaptureStderr();
    call(builtinSysGroup, {atomValue("tmi")});
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "warning: tmi is not a save extension: the engine's own files or no plain name; dat stays (sys:group)\n");
    // Still goes to other.dat; had the refused extension been taken, this would overwrite the
    // settings text.
    call(builtinSysSnapshot, {atomValue("other")});
    EXPECT_EQ(run(builtinSysDirectory, {}), "['other']");
    std::string settings;
    std::getline(std::ifstream(folder + "/other.tmi"), settings);
    EXPECT_EQ(settings, "settings");
    // Taken away so that the count of folder entries further down comes out right.
    std::filesystem::remove(folder + "/other.tmi");
    diagReset();
    call(builtinSysGroup, {none()});
    call(builtinSysDelete, {atomValue("party")});
    EXPECT_FALSE(exists("party.tms"));
    EXPECT_EQ(run(builtinSysDirectory, {}), "['slot']");

    // Names that would leave the save folder write, read and delete nothing.
    std::filesystem::create_directory(folder + "/inner");
    // A file that a wrongly accepted name would overwrite or delete.
    std::ofstream(folder + "/inner/keep.tms") << "keep";
    // The names go up a level, start at the root or carry a prefix. The first is refused too,
    // although its path would end up inside the save folder again.
    for (const char* name : {"inner/../inner/keep", "/inner/keep", "../keep", "..", "RAM>keep", "x:keep"}) {
        call(builtinSysSnapshot, {atomValue(name)});
        call(builtinSysExport, {atomValue(name), refs({a})});
        EXPECT_EQ(run(builtinSysImport, {atomValue(name)}), "none") << name;
        call(builtinSysDelete, {atomValue(name)});
    }
    EXPECT_TRUE(exists("inner/keep.tms"));
    // The iterator does not enter sub-folders, so keep.tms does not count. A save written under
    // one of the names into this folder would raise the number.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder), {}), 3);  // slot, other, inner
    // A sub-folder of the save folder holds saves like the folder itself.
    call(builtinSysExport, {atomValue("inner/party"), refs({a})});
    EXPECT_TRUE(exists("inner/party.tms"));
    // Without 'tree' the export holds a alone, and slots 3 and 4 went to the earlier import, so
    // the copy is number 5.
    EXPECT_EQ(run(builtinSysImport, {atomValue("inner/party"), atomValue("append")}), "[MAIN:node#5]");
}

// A save deleted from the "new" its own import raises goes once the import
// has read it; the import still delivers every object.
TEST_F(SystemBuiltins, DeletingTheSaveAnImportReadsTakesItAfterTheRead) {
    // Objects of an import class hear "new" as the import reads them.
    ScriptObject* a = instanceCreate(A("loaded"), true);
    *valueHandleCell(memberFind(a, A("Next"))) = instanceCreate(A("loaded"), true)->handle;
    call(builtinSysExport, {atomValue("party"), refs({a}), atomValue("tree")});
    ASSERT_TRUE(exists("party.tms"));
    int deletes = 0;
    probeOnNew = [&](ProbeObject*, Atom event) {
        // Creating an object by other means can raise events as well; just those of the import
        // count here.
        if (event != A("import")) return;
        call(builtinSysDelete, {atomValue("party")});
        // The delete is put off while the import has the file open.
        EXPECT_TRUE(exists("party.tms")) << "still being read";
        deletes++;
    };
    EXPECT_EQ(run(builtinSysImport, {atomValue("party"), atomValue("append")}), "[MAIN:loaded#3 MAIN:loaded#4]");
    // The hook captures local variables by reference and must not outlive this test.
    probeOnNew = nullptr;
    // Both objects of the save raised the event, so the delete was asked for twice and the second
    // time did no harm.
    EXPECT_EQ(deletes, 2);
    EXPECT_FALSE(exists("party.tms"));
    EXPECT_EQ(run(builtinSysDirectory, {}), "[]");
    // Exported again, it stays until asked to go.
    call(builtinSysExport, {atomValue("party"), refs({a})});
    // Shows that the earlier delete was used up and does not reach a save written later under the
    // same name.
    EXPECT_EQ(run(builtinSysImport, {atomValue("party"), atomValue("append")}), "[MAIN:loaded#5]");
    EXPECT_TRUE(exists("party.tms"));
}

// Saves written from the "new" an import raises land beside the save being
// read, which reads on whole; a delete asked there takes the file being read
// alone, never one written after the import opened it.
TEST_F(SystemBuiltins, SavesWrittenAndDeletedWhileAnImportReadsThem) {
    ScriptObject* loaded = instanceCreate(A("loaded"), true);
    // The file written during the import holds a node and the one being read a loaded object, so
    // the two can be told apart by class.
    ScriptObject* n = node(5);
    auto snapshot = [&] { call(builtinSysSnapshot, {atomValue("party")}); };
    auto exportNode = [&] { call(builtinSysExport, {atomValue("party"), refs({n})}); };
    auto remove = [&] { call(builtinSysDelete, {atomValue("party")}); };
    // What "party" holds: the kind byte of the save, or "-" when there is none.
    auto kindLeft = [&]() -> std::string {
        // Reads the first byte of the opened save: 0 is an export and 1 a snapshot. A save that
        // cannot be opened or read gives the dash.
        ChunkStream* s = saveOpen(A("party"));
        uint8_t kind = 0xff;
        bool read = s && streamRead(s, streamTypeChar, &kind, 1);
        streamClose(s);
        return read ? std::to_string(kind) : "-";
    };
    // The steps run while the import reads, and left is what should remain of the save when it is
    // over.
    struct Case {
        const char* label;
        std::vector<std::function<void()>> during;
        const char* left;
    } cases[] = {
        {"an export written again", {exportNode}, "0"},
        {"a snapshot in its place", {snapshot}, "1"},
        {"used up, then written again", {remove, exportNode}, "0"},
        {"used up, then a snapshot", {remove, snapshot}, "1"},
        {"written again, then deleted", {exportNode, remove}, "-"},
        {"used up", {remove}, "-"},
    };
    for (const Case& c : cases) {
        // Starts the case from the same save, whatever the case before left on disk.
        call(builtinSysExport, {atomValue("party"), refs({loaded})});
        bool ran = false;
        probeOnNew = [&](ProbeObject*, Atom event) {
            // The flag makes the steps run once per import, so the order they are listed in is the
            // whole story of the case.
            if (event != A("import") || ran) return;
            ran = true;
            for (const auto& step : c.during) step();
        };
        std::string read = run(builtinSysImport, {atomValue("party"), atomValue("append")});
        probeOnNew = nullptr;
        EXPECT_TRUE(ran) << c.label;
        // Looking for the prefix at position 0 tests the start of the text. The slot number is
        // left open, as it grows with each appended copy.
        EXPECT_EQ(read.rfind("[MAIN:loaded#", 0), 0u) << c.label << ": " << read;
        EXPECT_EQ(kindLeft(), c.left) << c.label;
        // An export can be read back to show whose data it holds; a snapshot gives none on import,
        // so its kind byte has to do.
        if (std::string(c.left) == "0") {
            std::string again = run(builtinSysImport, {atomValue("party"), atomValue("append")});
            EXPECT_EQ(again.rfind("[MAIN:node#", 0), 0u) << c.label << ": the export written during the import";
        }
        // One save or nothing may remain, so a leftover working file would raise the count.
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder), {}), c.left[0] == '-' ? 0 : 1)
            << c.label << ": no temporary is left";
    }
}

// A snapshot taken once the main instance is gone (the game has booted)
// holds the globals alone, and says so.
TEST_F(SystemBuiltins, ASnapshotWithoutTheMainInstanceSaysSo) {
    runtimeState.mainInstance = 0;
    DiagCapture capture;
    EXPECT_EQ(run(builtinSysSnapshot, {atomValue("slot")}), "none");
    // The missing main instance brings a warning, not a refusal: the file is written all the same.
    EXPECT_TRUE(exists("slot.tms"));
    EXPECT_EQ(capture.take(), "warning: sys:snapshot of slot holds no main instance\n");
}

// A save past a bound of what one save holds is not written, and says so;
// the old save stays. (The bounds on counts are met by whole games.)
TEST_F(SystemBuiltins, ASaveItCannotHoldIsNamedAndLeavesTheOldOne) {
    ScriptObject* n = node(3);
    call(builtinSysSnapshot, {atomValue("slot")});
    call(builtinSysExport, {atomValue("party"), refs({n})});
    // The bytes are kept to prove later that the refused saves did not touch the files.
    std::string slot = bytes("slot.tms");
    std::string party = bytes("party.tms");
    // An ARRAY that holds itself nests without end.
    auto selfHolding = [](VariableSet* set) {
        Value bag = variableSetAdd(set, A("Bag"), typeArray);
        valueArrayResizeFresh(valueValuesCell(bag), 1);
        valueValuesCell(bag)->data[0] = bag;
    };
    // The snapshot meets the loop through the globals and the export through the members of n, so
    // each save is refused on its own account.
    selfHolding(&scriptGlobals);
    selfHolding(&n->members);
    diagSetStderr(true);
    diagReset();
    testing::internal::CaptureStderr();
    EXPECT_EQ(run(builtinSysSnapshot, {atomValue("slot")}), "none");
    EXPECT_EQ(run(builtinSysExport, {atomValue("party"), refs({n})}), "none");
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "warning: sys:snapshot of slot not written: it holds more than 64 levels of ARRAY inside ARRAY, the most "
              "one save holds\n"
              "warning: sys:export of party not written: it holds more than 64 levels of ARRAY inside ARRAY, the most "
              "one save holds\n");
    diagReset();
    EXPECT_EQ(bytes("slot.tms"), slot);
    EXPECT_EQ(bytes("party.tms"), party);
    // Just the two old saves are there, so no partly written file was left.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder), {}), 2);
}

// A reboot from a save reads the snapshot or names the save with what was
// wrong, whatever the damage: every truncation, every byte flipped, an
// export in its place.
TEST_F(SystemBuiltins, EveryRefusedRebootNamesTheSave) {
    ScriptObject* a = node(4);
    *valueHandleCell(memberFind(a, A("Next"))) = node(5)->handle;
    *valueHandleCell(memberFind(caller, A("Hero"))) = a->handle;
    *valueIntegerCell(memberFind(caller, A("Score"))) = 42;
    *valueIntegerCell(variableSetAdd(&scriptGlobals, A("MAIN:Lives"), typeInteger)) = 3;
    // Links, integers and a float array give the snapshot varied content, so the damage below
    // falls on different kinds of data.
    Value weights = variableSetAdd(&scriptGlobals, A("MAIN:Weights"), typeFloats);
    for (float f : {0.5f, 2.0f}) *arrayGrow(*valueTypedCell<float>(weights), 1) = f;
    call(builtinSysSnapshot, {atomValue("slot")});
    call(builtinSysExport, {atomValue("party"), refs({a})});
    const std::string whole = bytes("slot.tms");
    // Guards the loops below: a nearly empty save would let them pass without testing much.
    ASSERT_GT(whole.size(), 40u);
    // As the frame step serves sys:reboot('slot'): whether the snapshot was
    // read, and what was said.
    auto reboot = [&](const std::string& save, bool* read) {
        std::ofstream(folder + "/slot.tms", std::ios::binary) << save;
        runtimeTeardown(A("reboot"));
        diagReset();
        testing::internal::CaptureStderr();
        // The second argument is the name that appears in brackets at the end of the warnings.
        ChunkStream* s = saveOpen(A("slot"), "sys:reboot");
        *read = runtimeReboot(s, A("MAIN:GAME"), A("slot"));
        streamClose(s);
        return testing::internal::GetCapturedStderr();
    };
    diagSetStderr(true);
    bool read = false;
    EXPECT_EQ(reboot(whole, &read), "");
    EXPECT_TRUE(read);
    // 42 comes from the save; a fresh start from the class would give 1.
    EXPECT_EQ(memberText(runtimeMainInstance(), "Score"), "42");
    EXPECT_EQ(reboot(bytes("party.tms"), &read), "slot.tms: warning: not a snapshot (sys:reboot)\n");
    EXPECT_FALSE(read);
    EXPECT_EQ(reboot(whole.substr(0, 7), &read), "slot.tms: warning: damaged save: no version (sys:reboot)\n");
    // Streams whole themselves, holding the version and then these bytes.
    auto after = [&](const std::string& tail) {
        ChunkStream* w = streamCreate((folder + "/tail.tms").c_str());
        int32_t version = 0;
        streamWriteInts(w, &version, 1);
        streamWrite(w, streamTypeChar, tail.data(), int32_t(tail.size()));
        streamFlushClose(w);
        std::string out = bytes("tail.tms");
        std::filesystem::remove(folder + "/tail.tms");
        return out;
    };
    EXPECT_EQ(reboot(after(""), &read), "slot.tms: warning: damaged save: no kind byte (sys:reboot)\n");
    EXPECT_EQ(reboot(after("\x07"), &read),
              "slot.tms: warning: damaged save: kind byte 7, neither a snapshot nor an export (sys:reboot)\n");
    // Kind byte 1 announces a snapshot, but a single stray byte follows in place of its content.
    EXPECT_EQ(reboot(after("\x01\x05"), &read), "slot.tms: warning: damaged snapshot (sys:reboot)\n");

    std::vector<std::pair<std::string, std::string>> damaged;
    // Covers the lengths from 0, an empty file, up to one byte short of the whole.
    for (size_t n = 0; n < whole.size(); n++) damaged.push_back({"cut to " + std::to_string(n), whole.substr(0, n)});
    for (size_t i = 0; i < whole.size(); i++) {
        // Flips the lowest bit, the highest bit and all eight: a byte 0x41 becomes 0x40, 0xc1 and
        // 0xbe.
        for (int flip : {0x01, 0x80, 0xff}) {
            std::string bytesFlipped = whole;
            bytesFlipped[i] = char(bytesFlipped[i] ^ flip);
            damaged.push_back({"byte " + std::to_string(i) + " ^ " + std::to_string(flip), bytesFlipped});
        }
    }
    int refused = 0;
    for (const auto& [label, save] : damaged) {
        std::string err = reboot(save, &read);
        // A refused save must still end in a running game, so a main instance is there either way.
        ASSERT_NE(runtimeMainInstance(), nullptr) << label;
        // Some damage may leave a readable snapshot; then nothing may be printed.
        if (read) {
            EXPECT_EQ(err, "") << label;
            continue;
        }
        refused++;
        // A refusal is one line that starts with the file's name and carries the name of the
        // built-in that asked.
        EXPECT_EQ(err.rfind("slot.tms: warning: ", 0), 0u) << label << ": " << err;
        EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << label << ": " << err;
        EXPECT_NE(err.find(" (sys:reboot)\n"), std::string::npos) << label << ": " << err;
    }
    // The cut versions number exactly whole.size(), so a higher count means that some flipped ones
    // were refused as well.
    EXPECT_GT(refused, int(whole.size()));
    diagReset();
}

TEST_F(SystemBuiltins, VersionRange) {
    // Sets the version that the export on the next line is stamped with.
    call(builtinSysVersion, {tempInteger(3)});
    call(builtinSysExport, {atomValue("v3"), refs({node(1)})});
    struct Case {
        // The arguments of sys:version: one number, a lowest and highest pair, or nothing. The
        // save has version 3, so 4 to 5 shuts it out and 1 to 3 lets it in, the upper end
        // included.
        std::initializer_list<int32_t> range;
        bool opens;
    } cases[] = {{{3}, true}, {{4, 5}, false}, {{1, 3}, true}, {{}, false}};
    for (const Case& c : cases) {
        // The helper takes a list written out in the call, so a list of varying length needs its
        // record built by hand.
        std::vector<Value> args;
        for (int32_t v : c.range) args.push_back(tempInteger(v));
        CallRecord record{};
        SharedArray<Value>* a = tempValueArray(int32_t(args.size()));
        for (size_t i = 0; i < args.size(); i++) a->data[i] = args[i];
        record.args = *a;
        builtinSysVersion(&record);
        EXPECT_EQ(run(builtinSysImport, {atomValue("v3"), atomValue("append")}) != "none", c.opens);
    }
    // The last row passed no numbers, which sets the range back to zeros.
    EXPECT_EQ(saveFolders.versionLowest, 0);
    EXPECT_EQ(saveFolders.versionHighest, 0);
}

TEST_F(SystemBuiltins, ZonesNamesAndSelections) {
    zoneSetCurrent(A("MAIN"));
    EXPECT_EQ(run(builtinZone, {}), "'MAIN'");
    EXPECT_EQ(run(builtinZone, {atomValue("EXTRA")}), "'MAIN'");  // the zone on entry
    EXPECT_EQ(zoneCurrent(), A("EXTRA"));
    EXPECT_EQ(run(builtinZone, {}), "'EXTRA'");
    // node is declared in MAIN, so the bare name finds no class here.
    EXPECT_EQ(instanceCreate(A("node"), true), nullptr);  // plain names resolve in EXTRA now
    zoneSetCurrent(A("MAIN"));

    EXPECT_EQ(run(builtinFullname, {atomValue("MAIN"), atomValue("GAME")}), "'MAIN:GAME'");
    EXPECT_EQ(run(builtinFullname, {atomValue("MAIN")}), "none");
    EXPECT_EQ(run(builtinSysZones, {}), "[]");  // no databases here

    node(1);
    node(2);
    instanceDelete(instanceFindNoCreate(1, A("node")));
    // The deleted node#1 is left out, and the other keeps its number.
    EXPECT_EQ(run(builtinSysSelect, {atomValue("node")}), "[MAIN:node#2]");
    EXPECT_EQ(run(builtinSysSelect, {atomValue("MAIN:GAME")}), "[MAIN:GAME#0]");
    EXPECT_EQ(run(builtinSysSelect, {none()}), "none");

    // The list is long, so a few names are looked for in its text instead of comparing the whole.
    std::string caps = run(builtinSysCaps, {atomValue("branch")});
    for (const char* name : {"'sys:caps'", "'q:queue'", "'ini:read'", "'seqi'"})
        EXPECT_NE(caps.find(name), std::string::npos) << name;
    EXPECT_EQ(run(builtinSysCaps, {atomValue("other")}), "none");
}

TEST_F(SystemBuiltins, IniRead) {
    const char* text = "BEGIN settings GAMEPLAY\n"
                       "INTEGER Lives = 5\nFLOAT Speed = 2.5\nVECTOR Tint = |1 2 3 4|\nATOM Mode = hard\n"
                       "INTEGERS Levels = 1 2 3\nATOMS Names = ann bob\nEND\n";
    StringList lines = recordTextLines(text, int64_t(strlen(text)));
    // The settings are global; TearDown clears them again.
    recordMerge(settingsMain(), mergeDuplicate, lines);
    stringListRelease(lines);

    struct Case {
        const char* group;
        const char* key;
        // Its type decides how the setting is read, and its value is the answer when the group or
        // key is missing. A fallback of no type gives none even though Lives exists.
        Value fallback;
        const char* want;
    } cases[] = {
        {"GAMEPLAY", "Lives", tempInteger(1), "5"},
        {"GAMEPLAY", "Speed", tempFloat(1), "2.5f"},
        {"GAMEPLAY", "Tint", tempVector(0, 0, 0, 0), "(1 2 3 4)"},
        {"GAMEPLAY", "Mode", atomValue("easy"), "'hard'"},
        {"GAMEPLAY", "Names", tempAtoms(), "['ann' 'bob']"},
        {"GAMEPLAY", "Missing", tempInteger(9), "9"},
        {"GAMEPLAY", "Missing", tempIntegers(), "[]"},
        {"NOGROUP", "Lives", tempInteger(9), "9"},
        {"GAMEPLAY", "Lives", none(), "none"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(run(builtinIniRead, {atomValue(c.group), atomValue(c.key), c.fallback}), c.want)
            << c.group << " " << c.key;
    EXPECT_EQ(run(builtinIniRead, {atomValue("GAMEPLAY"), atomValue("Lives")}), "none");

    // The result lands in the default's own cell, never in a block it shares.
    Value shared = tempIntegers();
    for (int32_t i : {7, 8}) *arrayGrow(*valueTypedCell<int32_t>(shared), 1) = i;
    // Starts out sharing the block of shared. Writing 1 2 3 into that block would change this
    // value too, so its 7 8 at the end shows that the result got a block of its own.
    Value other = tempIntegersFrom(valueTypedCell<int32_t>(shared));
    Value result = call(builtinIniRead, {atomValue("GAMEPLAY"), atomValue("Levels"), shared});
    EXPECT_EQ(render(result), "[1 2 3]");
    EXPECT_EQ(render(shared), "[1 2 3]");
    EXPECT_EQ(render(other), "[7 8]");
}

TEST_F(SystemBuiltins, ContainOwnAndFactory) {
    // Typed arrays get a block of their own.
    Value list = tempIntegers();
    *arrayGrow(*valueTypedCell<int32_t>(list), 1) = 1;
    Value copy = tempIntegersFrom(valueTypedCell<int32_t>(list));
    EXPECT_EQ(render(call(builtinContain, {copy})), "[1]");
    // Before the call both pointed at one block; contain gave copy a separate one and left list
    // with the old.
    EXPECT_NE(valueArrayCell(copy)->data, valueArrayCell(list)->data);

    // ARRAY elements move into the object's member pools, nested ones too.
    Value bag = tempArray(2);
    SharedArray<Value>* items = valueValuesCell(bag);
    items->data[0] = tempInteger(5);
    items->data[1] = tempArray(1);
    valueValuesCell(items->data[1])->data[0] = tempAtom(A("deep"));
    ScriptObject* holder = node(1);
    // The first argument names the object that takes the elements over.
    Value kept = call(builtinContain, {Value{typeReference, &holder->handle}, bag});
    EXPECT_EQ(render(kept), "[5 ['deep']]");
    // items still points at the same array, so the element's payload was replaced in place by a
    // cell from the holder's pool.
    EXPECT_TRUE(variableSetOwnsCell(&holder->members, items->data[0].payload));
    EXPECT_TRUE(variableSetOwnsCell(&holder->members, valueValuesCell(items->data[1])->data[0].payload));
    // Without an object named, the caller takes the elements.
    EXPECT_TRUE(variableSetOwnsCell(&caller->members, valueValuesCell(call(builtinContain, {bag}))->data[0].payload));

    // Owners of physics bodies, sprites and layers only.
    ScriptHooks hooks = scriptHooks;
    // Kind 1 gets no setOwner, which makes it the control case in the loops below.
    for (int32_t kind : {10, 12, 13}) engineKindSetOps(kind, {.setOwner = recordOwner});
    ownerCalls.clear();
    for (int32_t kind : {10, 12, 13, 1}) {
        void* block = memAllocDefault(16);
        memSetKind(block, kind);
        // 999 is a mark that tells an owner never reported from one set to 0.
        ownerCalls.push_back({objectTableAdd(block), 999});
    }
    ScriptObject* owner = node(2);
    for (Owned& o : ownerCalls) {
        Value instance = tempInstance();
        *valueHandleCell(instance) = o.handle;
        call(builtinOwn, {instance});
        // With one argument the caller becomes the owner. The block of kind 1 keeps its mark, so
        // no hook ran for it.
        EXPECT_EQ(o.owner, memKind(objectTableGet(o.handle)) == 1 ? 999u : caller->handle);
        // A second argument replaces the caller as the new owner.
        call(builtinOwn, {instance, Value{typeReference, &owner->handle}});
        EXPECT_EQ(o.owner, memKind(objectTableGet(o.handle)) == 1 ? 999u : owner->handle);
    }
    for (Owned& o : ownerCalls) {
        // The address is fetched first because the handle no longer resolves once it is removed.
        // The entry goes before the memory, so the table does not keep a freed block.
        void* block = objectTableGet(o.handle);
        objectTableRemove(o.handle);
        memFree(block);
    }

    scriptHooks.factoryHandleFind = fakeFactory;
    Value names = tempAtoms();
    for (const char* n : {"wall", "door"}) *arrayGrow(*valueTypedCell<Atom>(names), 1) = A(n);
    // The handle is found but has no object, which renders as stale; a name not found gives none.
    EXPECT_EQ(render(call(builtinFactory, {atomValue("texture"), atomValue("wall")})), "stale");  // handle 77
    EXPECT_EQ(render(call(builtinFactory, {atomValue("texture"), atomValue("door")})), "none");
    // The answer keeps one place per name, so the unknown door becomes a null in its position.
    EXPECT_EQ(render(call(builtinFactory, {atomValue("texture"), names})), "[stale null]");
    EXPECT_EQ(render(call(builtinFactory, {atomValue("sound"), atomValue("wall")})), "none");
    EXPECT_EQ(render(call(builtinFactory, {atomValue("texture")})), "none");
    // Hooks and kind operations are global, so the fakes must go before another test uses them.
    scriptHooks = hooks;
    engineKindOpsReset();
}

}  // namespace
