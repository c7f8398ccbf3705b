#pragma once
// A variable declared as a scalar that the code uses as an array: a
// subscript, an array built-in changing it in place, an array stored into
// it, a count. Each use is noted while the bodies are checked; the
// declaration is named once, at its own line, with the first use.
#include <map>
#include <string>
#include <tuple>

#include "core/diagnostics.h"

struct ArgKindsScope;
struct CodeNode;

struct ScalarArrayUse {
    std::string name;
    uint32_t type;
    const char* file;  // of the first use
    int32_t line;
};

struct ScalarArrayUses {
    // By the declaration's file and line, in that order.
    std::map<std::tuple<std::string, int32_t, std::string>, ScalarArrayUse> found;
};

// body: the root of the branch or eval holding node, for a local's declaration.
void scalarArrayUseNote(ScalarArrayUses& uses, const char* file, const CodeNode* body, const CodeNode* node,
                        const ArgKindsScope& scope);
void scalarArrayUsesReport(const ScalarArrayUses& uses);
