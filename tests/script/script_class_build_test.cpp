/*
 * Builds small class texts and compares the finished classes, field by field, with tables of
 * expected text. Each test feeds its rows in, looks classes up by name and renders defaults,
 * module lists and parents as strings, so a failure shows the whole value. After build the classes
 * are already finalised; the zone test instead loads two zones and finalises both at the end.
 * Together the tests cover defaults by declared type, kind flags, inheritance, loops of parents
 * and lookup by zone.
 */
#include "object_test_support.h"

namespace {

using namespace objtest;

// A member the class lacks gives "absent", which differs from the "null" of an INSTANCE default,
// so a case can tell an undeclared member from an empty one.
std::string defaultText(ScriptClass* c, const char* name) {
    int32_t i = variableSetFind(&c->memberDefaults, A(name));
    return i < 0 ? "absent" : render(c->memberDefaults.values.data[i]);
}

// memberFlags runs parallel to memberDefaults, so the index found by name in one list serves the
// other. A missing member gives 0.
uint32_t flagsOf(ScriptClass* c, const char* name) {
    int32_t i = variableSetFind(&c->memberDefaults, A(name));
    return i < 0 ? 0 : uint32_t(c->memberFlags.data[i]);
}

class ClassBuild : public ObjectsTest {};

TEST_F(ClassBuild, MemberDefaultsOfEveryType) {
    build(R"(
BEGIN object thing
  INTEGER I = 3 9
  INTEGER IAtom = 12abc
  INTEGER INone =
  FLOAT F = 2.5
  FLOAT FInt = 4
  VECTOR V1 = |2|
  VECTOR V4 = |1 2 3 4|
  VECTOR V0 =
  ATOM At = hello
  ATOM AtNum = 42
  REFERENCE R = hero
  REFERENCE RQ = OTHER:hero
  INSTANCE In = whatever
  ARRAY Mix = 1 2.5 word
  INTEGERS Is = 1 2 3
  FLOATS Fs = 1 2.5
  VECTORS Vs = |1 2| |3 4 5 6|
  ATOMS As = a b
  REFERENCES Rs = hero OTHER:villain
  INSTANCES Ins = x
  CLONE C = hero
  CLONES Cs = hero villain
  WIDGET W = 1
  OBJECT Unknown = 1
END
)");
    ScriptClass* c = classOf("thing");
    ASSERT_NE(c, nullptr);
    struct Case {
        const char* member;
        std::string text;
        // The declared type, with memberCloneFlag added for clones: CLONE is kept as a reference
        // and CLONES as a list of references, and the flag alone tells them from R and Rs.
        uint32_t flags;
    } cases[] = {
        {"I", "3", typeInteger},
        {"IAtom", "12", typeInteger},
        {"INone", "0", typeInteger},
        {"F", "2.5f", typeFloat},
        {"FInt", "4f", typeFloat},
        {"V1", "(2 0 0 0)", typeVector},  // the bars pad short groups
        {"V4", "(1 2 3 4)", typeVector},
        {"V0", "(0 0 0 0)", typeVector},
        {"At", "'hello'", typeAtom},
        {"AtNum", "'42'", typeAtom},
        {"R", "'MAIN:hero'", typeReference},
        {"RQ", "'OTHER:hero'", typeReference},
        {"In", "null", typeInstance},
        {"Mix", "[1 2.5f 'word']", typeArray},
        {"Is", "[1 2 3]", typeIntegers},
        {"Fs", "[1f 2.5f]", typeFloats},
        {"Vs", "[(1 2 0 0) (3 4 5 6)]", typeVectors},
        {"As", "['a' 'b']", typeAtoms},
        {"Rs", "['MAIN:hero' 'OTHER:villain']", typeReferences},
        {"Ins", "[]", typeInstances},
        {"C", "'MAIN:hero'", typeReference | memberCloneFlag},
        {"Cs", "['MAIN:hero' 'MAIN:villain']", typeReferences | memberCloneFlag},
        {"W", "absent", 0},
        {"Unknown", "absent", 0},
    };
    for (const Case& k : cases) {
        EXPECT_EQ(defaultText(c, k.member), k.text) << k.member;
        EXPECT_EQ(flagsOf(c, k.member), k.flags) << k.member;
    }
    // Clone positions, ascending.
    ASSERT_EQ(c->cloneMembers.count, 2);
    // cloneMembers holds positions in memberDefaults, not names, so each has to be looked up
    // again. The count is asserted first because both entries are read here.
    EXPECT_EQ(atomName(c->memberDefaults.names.data[c->cloneMembers.data[0]]), std::string("C"));
    EXPECT_EQ(atomName(c->memberDefaults.names.data[c->cloneMembers.data[1]]), std::string("Cs"));
}

TEST_F(ClassBuild, NamesModulesAndFlags) {
    // kinds1 and kinds2 each give two kind words, and the later one stands in both: const import
    // ends as import, nul const as const. The words recycle, share and optimize set flags beside
    // the kind, and bogus changes nothing.
    build(R"(
BEGIN object plain
  OBJECT Scripta = walk OTHER:fly @
END
BEGIN global vars
  INTEGER X = 1
END
BEGIN window pane
END
BEGIN object kinds1
  OBJECT Datatype = const import
END
BEGIN object kinds2
  OBJECT Datatype = nul const recycle
END
BEGIN object kinds3
  OBJECT Datatype = share optimize nul
END
BEGIN object kinds4
  OBJECT Datatype = bogus
END
)");
    // Six are plain, pane and the four kinds.
    EXPECT_EQ(classCount(), 6);  // the "global" row is no class
    EXPECT_EQ(classOf("vars"), nullptr);
    ScriptClass* plain = classOf("plain");
    ASSERT_NE(plain, nullptr);
    EXPECT_EQ(atomName(plain->qualifiedName), std::string("MAIN:plain"));
    EXPECT_EQ(atomList(plain->scriptaAsWritten), "walk OTHER:fly @");
    EXPECT_EQ(atomList(plain->scripta), "MAIN:walk OTHER:fly");  // "@" without a parent goes
    // The word after BEGIN becomes the base type, so a window row makes a class just as an object
    // row does.
    EXPECT_EQ(atomName(classOf("pane")->baseType), std::string("window"));

    struct Case {
        const char* name;
        int32_t kind;
        int recycle, optimize, share;
    } cases[] = {
        {"plain", classKindPlain, 0, 0, 0}, {"kinds1", classKindImport, 0, 0, 0},
        {"kinds2", classKindConst, 1, 0, 0}, {"kinds3", classKindNul, 0, 1, 1},
        {"kinds4", classKindPlain, 0, 0, 0},
    };
    for (const Case& k : cases) {
        ScriptClass* c = classOf(k.name);
        ASSERT_NE(c, nullptr) << k.name;
        EXPECT_EQ(c->classKind, k.kind) << k.name;
        EXPECT_EQ(c->recycle, k.recycle) << k.name;
        // The recycle flag stands both on the class and on its table entry, and the two must
        // agree.
        EXPECT_EQ(c->entry->recycle, k.recycle) << k.name;
        EXPECT_EQ(c->optimize, k.optimize) << k.name;
        EXPECT_EQ(c->share, k.share) << k.name;
        // The pool must exist exactly when share is set, which here is kinds3 alone.
        EXPECT_EQ(c->entry->sharedScalarPool != nullptr, k.share == 1) << k.name;
    }
}

TEST_F(ClassBuild, InheritanceOfModulesMembersAndFlags) {
    // child declares X twice to show that the first value, 5, wins over 6. own names its own
    // Datatype, while child and grandchild name none and can only take over what comes from base.
    build(R"(
BEGIN object base
  OBJECT Scripta = a b
  OBJECT Datatype = recycle share
  INTEGER X = 3
  FLOAT Y = 1
END
BEGIN object child
  OBJECT Parent = base
  OBJECT Scripta = @ c
  ATOM Z = zed
  INTEGER X = 5
  INTEGER X = 6
END
BEGIN object grandchild
  OBJECT Parent = child
  VECTOR Y = |1 2 3 4|
END
BEGIN object own
  OBJECT Parent = base
  OBJECT Datatype = optimize
END
BEGIN object orphan
  OBJECT Parent = nobody
  OBJECT Scripta = @ d
END
)");
    // "@" is replaced in place by the parent's modules, and a class without a Scripta line takes
    // the whole list. Recycle passes down to child and grandchild, but share does not; own's
    // Datatype line replaces the inherited recycle. A parent that is not found leaves orphan with
    // an empty parent name, and its "@" adds nothing.
    struct Case {
        const char* name;
        std::string scripta, members, parent;
        int recycle, optimize, share;
    } cases[] = {
        {"base", "MAIN:a MAIN:b", "X=3 Y=1f", "", 1, 0, 1},
        {"child", "MAIN:a MAIN:b MAIN:c", "X=5 Y=1f Z='zed'", "base", 1, 0, 0},
        {"grandchild", "MAIN:a MAIN:b MAIN:c", "X=5 Y=(1 2 3 4) Z='zed'", "child", 1, 0, 0},
        {"own", "MAIN:a MAIN:b", "X=3 Y=1f", "base", 0, 1, 0},
        {"orphan", "MAIN:d", "", "", 0, 0, 0},
    };
    for (const Case& k : cases) {
        ScriptClass* c = classOf(k.name);
        ASSERT_NE(c, nullptr) << k.name;
        EXPECT_TRUE(c->finalised) << k.name;
        EXPECT_EQ(atomList(c->scripta), k.scripta) << k.name;
        std::string members;
        // Joined in stored order, so the text also checks position: inherited members come first,
        // then new ones, as Z after X and Y in child.
        for (int32_t i = 0; i < c->memberDefaults.names.count; i++)
            members += (i ? " " : "") + std::string(atomName(c->memberDefaults.names.data[i])) + "=" +
                       render(c->memberDefaults.values.data[i]);
        EXPECT_EQ(members, k.members) << k.name;
        // A lookup by name uses one index for both lists, so inheriting members must keep them
        // equally long.
        EXPECT_EQ(c->memberFlags.count, c->memberDefaults.names.count) << k.name;
        EXPECT_EQ(atomName(c->parentName), k.parent) << k.name;
        EXPECT_EQ(c->entry->recycle, k.recycle) << k.name;
        EXPECT_EQ(c->optimize, k.optimize) << k.name;
        EXPECT_EQ(c->share, k.share) << k.name;
    }
    // The redeclared Y takes the child's type at the parent's position.
    EXPECT_EQ(flagsOf(classOf("grandchild"), "Y"), uint32_t(typeVector));
}

TEST_F(ClassBuild, ParentLoopsFinaliseAsRoots) {
    // Three loops: a pair, a class that is its own parent, and a ring of three. Which class
    // becomes the root depends on where finalising starts; beginning at b instead of a would swap
    // the roles in the first pair.
    build(R"(
BEGIN object a
  OBJECT Parent = b
  OBJECT Scripta = @ ma
  INTEGER A = 1
END
BEGIN object b
  OBJECT Parent = a
  OBJECT Scripta = @ mb
  INTEGER B = 2
END
BEGIN object self
  OBJECT Parent = self
  INTEGER S = 3
END
BEGIN object x
  OBJECT Parent = z
END
BEGIN object y
  OBJECT Parent = x
END
BEGIN object z
  OBJECT Parent = y
  INTEGER Z = 4
END
)");
    // Finalising a first meets a again through b: b closes the loop and is
    // the root, a inherits from it.
    struct Case {
        const char* name;
        // Only names are listed here. The root of a loop loses its parent name and gains no
        // members, so b has just B, while a lists the inherited B before its own A.
        std::string scripta, members, parent;
    } cases[] = {
        {"a", "MAIN:mb MAIN:ma", "B A", "b"},
        {"b", "MAIN:mb", "B", ""},
        {"self", "", "S", ""},
        {"x", "", "Z", "z"},  // x, z, y: y closes the loop
        {"y", "", "", ""},
        {"z", "", "Z", "y"},
    };
    for (const Case& k : cases) {
        ScriptClass* c = classOf(k.name);
        ASSERT_NE(c, nullptr) << k.name;
        EXPECT_TRUE(c->finalised) << k.name;
        EXPECT_EQ(atomList(c->scripta), k.scripta) << k.name;
        EXPECT_EQ(atomList(c->memberDefaults.names), k.members) << k.name;
        EXPECT_EQ(atomName(c->parentName), k.parent) << k.name;
    }
}

TEST_F(ClassBuild, LookupByZone) {
    classes("MAIN", 0, "BEGIN object hero\nINTEGER Z = 0\nEND\nBEGIN object only\nEND\n");
    // The Z values 0, 1 and 2 mark the three hero rows, so the default that comes back tells which
    // row answered.
    classes("EXTRA", 1, "BEGIN object hero\nINTEGER Z = 1\nEND\nBEGIN object hero\nINTEGER Z = 2\nEND\n");
    classFinalizeAll();
    struct Case {
        const char* zone;
        const char* name;
        std::string found;  // qualified name and Z default
    } cases[] = {
        {"MAIN", "hero", "MAIN:hero 0"},
        {"EXTRA", "hero", "EXTRA:hero 1"},  // first of two rows wins
        {"MAIN", "EXTRA:hero", "EXTRA:hero 1"},
        {"EXTRA", "MAIN:hero", "MAIN:hero 0"},
        {"EXTRA", "only", "none"},
        {"MAIN", "only", "MAIN:only absent"},
        {"MAIN", "nobody", "none"},
        {"MAIN", "", "none"},
    };
    for (const Case& k : cases) {
        // A plain name is sought in the current zone alone, so "only" is not found from EXTRA. A
        // qualified name reaches its own zone whichever is current.
        zoneSetCurrent(A(k.zone));
        ClassEntry* e = classFind(A(k.name));
        // "none" means no class was found; "absent" after a name means the class was found but has
        // no Z.
        std::string found = e ? std::string(atomName(e->scriptClass->qualifiedName)) + " " +
                                    defaultText(e->scriptClass, "Z")
                              : "none";
        EXPECT_EQ(found, k.found) << k.zone << " " << k.name;
    }
    EXPECT_EQ(classOf("MAIN:hero")->zoneIndex, 0);
    EXPECT_EQ(classOf("EXTRA:hero")->zoneIndex, 1);
}

}  // namespace
