// The hosted built-ins and engine-class methods that no subsystem answers
// yet, once every subsystem has installed itself. The list shrinks as the
// renderer, the game objects and the shell grow; it ends empty. And no
// export row names something the engine does not host.
#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <string>

#include "script/builtin_registry.h"
#include "script/engine_kinds.h"
#include "script/method_tables.h"
#include "shell/install.h"

namespace {

std::set<std::string> unansweredNames() {
    shellInstall();
    builtinLookup(0);
    std::set<std::string> names;
    const BuiltinRegistry& b = builtinRegistry;
    for (size_t i = 0; i < b.builtinNames.size(); i++) {
        if (b.builtinHandlers[i] == builtinHosted) names.insert(atomName(b.builtinNames[i]));
    }
    const MethodRegistry& m = methodRegistry;
    for (int32_t kind = 0; kind < kEngineKindCount; kind++) {
        for (int32_t i = m.methodFirst[kind]; i < m.methodEnd[kind]; i++) {
            if (m.methodHandlers[size_t(i)] != methodHosted) continue;
            names.insert(std::string(atomName(engineKinds.kindClassNames[kind])) + "." +
                         atomName(m.methodNames[size_t(i)]));
        }
    }
    return names;
}

TEST(HostedNames, OnlyTheListedNamesAnswerNone) {
    std::ifstream in(TOLMI_FIXTURES "/unanswered_names.txt");
    ASSERT_TRUE(in.good());
    std::set<std::string> listed;
    for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line[0] != '#') listed.insert(line);
    }
    std::set<std::string> found = unansweredNames();
    for (const std::string& n : found) EXPECT_TRUE(listed.count(n)) << "not listed: " << n;
    for (const std::string& n : listed) EXPECT_TRUE(found.count(n)) << "answered now, unlist: " << n;
}

TEST(HostedNames, EveryExportRowMatchesAHostedName) {
    shellInstall();
    for (const std::string& row : scriptExportsUnmatched()) ADD_FAILURE() << "matches no hosted name: " << row;
}

}  // namespace
