/*
 * Checks how built-in names reach their handlers: which rows register and in what order, what
 * renames do to the names, and which handler answers a lookup. The registry is a global shared by
 * the tests, and its first lookup while builtinsPending is set registers all the tables. Tests
 * therefore reset it and trigger that lookup, or clear the flag and register a few entries by
 * hand. Names and handlers stand in two parallel lists, so one index picks both halves of an
 * entry.
 */
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "core/atoms.h"
#include "script/builtin_registry.h"
#include "script/call_record.h"
#include "script/method_tables.h"
#include "script/temporaries.h"
#include "script/value.h"
#include "script/variable_set.h"

namespace {

// Registers afresh, so every test sees the registry as the first lookup leaves it.
void registryRebuild() {
    builtinRegistry = BuiltinRegistry{};
    // The answer is dropped; the call is made because the first lookup after a reset does the
    // registering.
    builtinLookup(0);
}

std::string nameAt(size_t i) { return atomName(builtinRegistry.builtinNames[i]); }

// The original rows open each list; names added since follow the table's.
TEST(BuiltinRegistry, TablesOpenWithTheOriginalRows) {
    EXPECT_EQ(builtinNamed.size(), 101u);
    // A lower bound, since later names may be added after row 194, while the other two sizes are
    // fixed.
    EXPECT_GE(builtinTable.size(), 195u);
    EXPECT_EQ(builtinRenames.size(), 27u);
    EXPECT_STREQ(builtinNamed[100].name, "dbg:logging");
    EXPECT_STREQ(builtinTable[0].name, "rendLoadTextureLibrary");
    EXPECT_STREQ(builtinTable[194].name, "freeFactories");
    for (const BuiltinRow& row : builtinTable) EXPECT_NE(row.handler, nullptr) << row.name;
}

TEST(BuiltinRegistry, FirstLookupRegistersEverything) {
    builtinRegistry = BuiltinRegistry{};
    // The first lookup also fills the method lists, so they are emptied here for the total at the
    // end to count a single registration.
    methodRegistry.methodNames.clear();
    methodRegistry.methodHandlers.clear();
    // An unknown name finds nothing but still sets off the registration.
    EXPECT_EQ(builtinLookup(atomIntern("no such built-in")), nullptr);
    EXPECT_FALSE(builtinRegistry.builtinsPending);
    // Every row registers; the original lists hold one name twice.
    size_t rows = builtinNamed.size() + builtinTable.size();
    ASSERT_EQ(builtinRegistry.builtinNames.size(), rows);
    ASSERT_EQ(builtinRegistry.builtinHandlers.size(), rows);
    std::set<Atom> distinct(builtinRegistry.builtinNames.begin(), builtinRegistry.builtinNames.end());
    // Counted after the renames, so it also shows that no rename lands on a name already in use.
    EXPECT_EQ(distinct.size(), rows - 1);
    for (BuiltinHandler h : builtinRegistry.builtinHandlers) EXPECT_NE(h, nullptr);
    size_t methods = 0;
    for (int32_t i = 0; i < methodTableCount; i++) methods += size_t(methodTables[i].count);
    EXPECT_EQ(methodRegistry.methodNames.size(), methods);
}

TEST(BuiltinRegistry, OrderFollowsRegistrationWithRenamesInPlace) {
    // The 101 named rows register first, so row k of builtinTable stands at 101 + k;
    // freeFactories, row 194, is at 295. A renamed row keeps its place: new:brush is still row
    // 117.
    registryRebuild();
    struct Case {
        size_t index;
        const char* name;
    } cases[] = {
        {0, "seqi"},           {36, "ini:write"},      {86, "rendSetCoords"}, {88, "rendSetPassColors"},
        {100, "dbg:logging"},  {101, "rendLoadTextureLibrary"},
        {101 + 53, "rendSetPassColors"}, {101 + 117, "new:brush"}, {101 + 178, "Q:mul"},
        {101 + 191, "sys:shutdown"}, {101 + 192, "sys:title"}, {295, "freeFactories"},
    };
    for (const Case& c : cases) EXPECT_EQ(nameAt(c.index), c.name) << c.index;
}

TEST(BuiltinRegistry, LookupTakesTheFirstMatchAndRenamesHideOldNames) {
    registryRebuild();
    struct Case {
        const char* name;
        bool found;
    } cases[] = {
        {"mainTitle", false},   {"QuaternionMul", false}, {"rendNewBrush", false},
        {"lineClipBox2d", false}, {"", false},            {"sys:title", true},
        {"Q:mul", true},        {"new:brush", true},      {"B:test2box", true},
        {"seqi", true},         {"freeFactories", true},
    };
    for (const Case& c : cases) EXPECT_EQ(builtinLookup(atomIntern(c.name)) != nullptr, c.found) << c.name;

    // "rendSetPassColors" stands twice; the entry registered by name answers.
    Atom passColors = atomIntern("rendSetPassColors");
    ASSERT_EQ(builtinRegistry.builtinNames[88], passColors);
    ASSERT_EQ(builtinRegistry.builtinNames[101 + 53], passColors);
    // Gives the later duplicate a handler of its own, so that the lookup shows which of the two
    // entries answered.
    builtinRegistry.builtinHandlers[101 + 53] = builtinNothing;
    EXPECT_EQ(builtinLookup(passColors), builtinRegistry.builtinHandlers[88]);
    EXPECT_NE(builtinLookup(passColors), builtinNothing);
    EXPECT_EQ(builtinLookup(atomIntern("pdeclare")), builtinLookup(atomIntern("p:declare")));
}

TEST(BuiltinRegistry, AliasRenamesOnlyTheFirstEntry) {
    builtinRegistry = BuiltinRegistry{};
    // With the flag off, lookups do not pull in the full tables and the registry holds just the
    // entries made here.
    builtinRegistry.builtinsPending = false;
    builtinRegister("twin", builtinNothing);
    builtinRegister("twin", builtinHosted);
    // Entry 0 becomes "renamed", which leaves entry 1 as the first match for "twin". The alias of
    // an unknown name below adds no entry, so the count stays at 3.
    builtinAlias("renamed", "twin");
    builtinAlias("ghost", "never registered");
    // A row registered without a handler must still answer a lookup with something callable.
    builtinRegister("unbound", nullptr);
    ASSERT_EQ(builtinRegistry.builtinNames.size(), 3u);
    EXPECT_EQ(builtinLookup(atomIntern("renamed")), builtinNothing);
    EXPECT_EQ(builtinLookup(atomIntern("twin")), builtinHosted);
    EXPECT_EQ(builtinLookup(atomIntern("ghost")), nullptr);
    EXPECT_NE(builtinLookup(atomIntern("unbound")), nullptr);
    // Puts the full tables back in place of the hand-made entries.
    registryRebuild();
}

void hostedLine(CallRecord* record) { callResultInteger(record, 7); }
std::set<std::string> hostedAsked;
BuiltinHandler hostedAnswer(const char* name) {
    // Every name asked about is recorded, including those answered with null, so the test can
    // check which names were put to the provider.
    hostedAsked.insert(name);
    return std::string(name) == "rendLine" || std::string(name) == "new:brush" ? hostedLine : nullptr;
}

TEST(BuiltinRegistry, HostedNamesAreAskedAboveByTheirScriptNames) {
    static const ScriptProvider provider = {"test", hostedAnswer, nullptr};
    // Must come before the rebuild, because providers are asked while the names register.
    scriptProviderAdd(&provider);
    hostedAsked.clear();
    registryRebuild();
    // The provider can go now: the handlers it gave are already stored in the registry.
    scriptProviderRemove(&provider);

    EXPECT_EQ(builtinLookup(atomIntern("rendLine")), hostedLine);
    EXPECT_EQ(builtinLookup(atomIntern("new:brush")), hostedLine);
    // The provider returned null for this name, so the general hosted handler stays in place.
    EXPECT_EQ(builtinLookup(atomIntern("rendFill")), builtinHosted);
    EXPECT_TRUE(hostedAsked.count("new:brush"));
    EXPECT_TRUE(hostedAsked.count("sys:title"));
    EXPECT_FALSE(hostedAsked.count("rendNewBrush"));  // asked after the renames
    EXPECT_FALSE(hostedAsked.count("seqi"));          // not hosted
    EXPECT_FALSE(hostedAsked.count("ini:write"));     // does nothing by design
    // Registers again without the provider, so hostedLine does not remain in the registry.
    registryRebuild();
}

TEST(BuiltinRegistry, FixedHandlersAnswerAsDocumented) {
    registryRebuild();
    // Needed before the temporaries below are made, since this test has no fixture to set up the
    // value system.
    valueSystemInit();
    struct Case {
        const char* name;
        uint32_t resultType;
    } cases[] = {
        {"ini:write", typeNone},          {"rendSetBlendingColor", typeNone},
        {"rendSetAreaCombine", typeNone}, {"soundReleaseSample", typeNone},
        {"soundLoadSampleLibrary", typeNone}, {"new:menu", typeInstance},
        {"windowDesktop", typeInstance},  {"windowFocus", typeInstance},
        {"seqi", typeIntegers},           {"rendLine", typeNone},
    };
    for (const Case& c : cases) {
        CallRecord record{};
        Value arg = tempAtom(atomIntern("desk"));
        SharedArray<Value>* args = tempValueArray(1);
        args->data[0] = arg;
        record.args = *args;
        BuiltinHandler h = builtinLookup(atomIntern(c.name));
        ASSERT_NE(h, nullptr) << c.name;
        h(&record);
        EXPECT_EQ(record.resultType, c.resultType) << c.name;
        if (record.resultType == typeInstance) {
            // The result is read as a handle only after the type check, and 0 means that no
            // instance was returned.
            EXPECT_EQ(*static_cast<uint32_t*>(record.result), 0u);
        }
    }
    // Names that do nothing share one handler.
    EXPECT_EQ(builtinLookup(atomIntern("ini:write")), builtinLookup(atomIntern("soundReleaseSample")));
}

}  // namespace
