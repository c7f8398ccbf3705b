/*
 * Checks how script objects hold typed members: access by name and by position, copying between
 * objects, saving rules, class filters and size accounting. Tests build classes from one text,
 * create instances through the fixture and compare members as rendered text, so a value's type
 * shows as well (2f, 'b', [1 2]). Most steps act on objects that earlier steps have changed, so
 * the order of cases and calls matters.
 */
#include "object_test_support.h"

namespace {

using namespace objtest;

class ObjectMembers : public ObjectsTest {
protected:
    ScriptObject* make(const char* className) { return instanceCreate(A(className), true); }
};

const char* kClasses = R"(
BEGIN object thing
  INTEGER I = 1
  FLOAT F = 2
  VECTOR V = |1 2 3 4|
  ATOM At = a
  REFERENCE R = thing
  INSTANCE In =
  INTEGERS Is = 1 2
  ARRAY Mix = 1 x
END
BEGIN object other
  FLOAT I = 5
  FLOAT F = 6
  ATOM Extra = e
  INTEGERS Is = 7 8 9
END
BEGIN object plainkind
END
BEGIN object importkind
  OBJECT Datatype = import
END
BEGIN object constkind
  OBJECT Datatype = const
END
BEGIN object nulkind
  OBJECT Datatype = nul
END
)";

// A setter whose type differs from the member's returns false and leaves the old value, and a
// missing name is not created by the attempt.
TEST_F(ObjectMembers, TypedAccessorsTouchOnlyTheirType) {
    build(kClasses);
    ScriptObject* o = make("thing");
    uint32_t self = o->handle;
    // Cases run in order on one object: "atom into int" expects the 9 that the first case stored
    // in I.
    struct Case {
        const char* what;
        std::function<bool()> op;
        bool result;
        const char* member;
        std::string after;
    } cases[] = {
        {"int", [&] { return memberSetInteger(o, A("I"), 9); }, true, "I", "9"},
        {"int into float", [&] { return memberSetInteger(o, A("F"), 9); }, false, "F", "2f"},
        {"float", [&] { return memberSetFloat(o, A("F"), 0.5f); }, true, "F", "0.5f"},
        {"vector", [&] { return memberSetVector(o, A("V"), Vector4{4, 3, 2, 1}); }, true, "V", "(4 3 2 1)"},
        {"atom", [&] { return memberSetAtom(o, A("At"), A("b")); }, true, "At", "'b'"},
        {"atom into int", [&] { return memberSetAtom(o, A("I"), A("b")); }, false, "I", "9"},
        {"reference", [&] { return memberSetReference(o, A("R"), self); }, true, "R", "MAIN:thing#1"},
        {"instance into reference", [&] { return memberSetInstance(o, A("R"), 0); }, false, "R", "MAIN:thing#1"},
        {"missing", [&] { return memberSetInteger(o, A("Nope"), 1); }, false, "Nope", "none"},
        {"zero", [&] { return memberZero(o, A("Is")); }, true, "Is", "[]"},
        {"zero missing", [&] { return memberZero(o, A("Nope")); }, false, "Nope", "none"},
    };
    for (const Case& k : cases) {
        EXPECT_EQ(k.op(), k.result) << k.what;
        EXPECT_EQ(memberText(o, k.member), k.after) << k.what;
    }
    EXPECT_EQ(memberGetInteger(o, A("I")), 9);
    EXPECT_EQ(memberGetInteger(o, A("F")), 0);
    EXPECT_EQ(memberGetFloat(o, A("I")), 0.0f);
    EXPECT_EQ(memberGetAtom(o, A("At")), A("b"));
    EXPECT_EQ(memberGetReference(o, A("R")), self);
    EXPECT_EQ(memberGetReference(o, A("I")), 0u);
    EXPECT_EQ(memberGetVector(o, A("Nope")).x, 0.0f);

    // Zeroing clears values without dropping their types, so V still renders as four components
    // and R as a null reference.
    membersZero(o);
    EXPECT_EQ(memberText(o, "V"), "(0 0 0 0)");
    EXPECT_EQ(memberText(o, "R"), "null");
    EXPECT_EQ(memberNames(o), "I F V At R In Is Mix");  // types and names kept
}

// Positions count from 0, and declaring past the end grows the set, with unnamed slots in between.
TEST_F(ObjectMembers, MembersByPosition) {
    build(kClasses);
    ScriptObject* o = make("other");
    // The cases build on each other. Declaring position 5 of a set of four gives six slots, so the
    // names end in two blanks; placing Late at 7 leaves 4 to 6 unnamed. Type none clears a slot's
    // value but keeps its name, and a negative position or unknown type changes nothing.
    struct Case {
        const char* what;
        std::function<Value()> op;
        std::string value, names;
    } cases[] = {
        {"clear in place", [&] { return memberDeclareAt(o, 0, typeFloat); }, "0f", "I F Extra Is"},
        {"new type", [&] { return memberDeclareAt(o, 1, typeAtoms); }, "[]", "I F Extra Is"},
        {"grow", [&] { return memberDeclareAt(o, 5, typeInteger); }, "0", "I F Extra Is  "},
        {"place a name", [&] { return memberPlaceAt(o, 7, A("Late")); }, "none", "I F Extra Is    Late"},
        {"none", [&] { return memberDeclareAt(o, 2, typeNone); }, "none", "I F Extra Is    Late"},
        {"negative", [&] { return memberDeclareAt(o, -1, typeInteger); }, "none", "I F Extra Is    Late"},
        {"bad type", [&] { return memberDeclareAt(o, 0, 99); }, "none", "I F Extra Is    Late"},
    };
    for (const Case& k : cases) {
        EXPECT_EQ(render(k.op()), k.value) << k.what;
        EXPECT_EQ(memberNames(o), k.names) << k.what;
    }
    // Position 7 was the highest one placed, hence 8 slots; the refused calls added none.
    EXPECT_EQ(o->members.values.count, 8);
    EXPECT_EQ(memberText(o, "Extra"), "none");
    EXPECT_EQ(memberText(o, "F"), "[]");
}

// Contrasts three copies: copyMembers goes by position and needs equal types, assignMembers goes
// by name and converts, and memberCopyFrom takes one named member without converting.
TEST_F(ObjectMembers, CopyAndAssign) {
    build(kClasses);
    ScriptObject* a = make("thing");
    ScriptObject* b = make("thing");
    ScriptObject* c = make("other");
    memberSetInteger(b, A("I"), 42);
    // Shortening the array through its cell makes b differ from the class default, so a must end
    // with [1] instead of [1 2].
    valueArrayCell(memberFind(b, A("Is")))->count = 1;

    // Same class: every position.
    a->copyMembers(b);
    EXPECT_EQ(memberText(a, "I"), "42");
    EXPECT_EQ(memberText(a, "Is"), "[1]");
    EXPECT_EQ(memberText(a, "Mix"), "[1 'x']");

    // Another layout: only positions of one type; nothing past the shorter set.
    ScriptObject* d = make("thing");
    d->copyMembers(c);  // I: INTEGER vs FLOAT, F: FLOAT vs FLOAT, V: VECTOR vs ATOM, At: ATOM vs INTEGERS
    EXPECT_EQ(memberText(d, "I"), "1");
    EXPECT_EQ(memberText(d, "F"), "6f");
    EXPECT_EQ(memberText(d, "V"), "(1 2 3 4)");
    EXPECT_EQ(memberText(d, "At"), "'a'");
    // The source now has eight positions and the target four; the copy stops at the target's end
    // and appends no names.
    c->copyMembers(d);
    EXPECT_EQ(memberNames(c), "I F Extra Is");
    EXPECT_EQ(memberText(c, "F"), "6f");

    // By name, with conversion; missing names appended with the source's types.
    ScriptObject* e = make("thing");
    e->assignMembers(c);
    EXPECT_EQ(memberNames(e), "I F V At R In Is Mix Extra");
    EXPECT_EQ(memberText(e, "I"), "5");
    EXPECT_EQ(memberText(e, "Is"), "[7 8 9]");
    EXPECT_EQ(memberText(e, "Extra"), "'e'");
    // Source and target are the same object here, so appending while walking the names must not
    // happen.
    e->assignMembers(e);
    EXPECT_EQ(memberNames(e), "I F V At R In Is Mix Extra");
    EXPECT_TRUE(memberCopyFrom(a, A("F"), c));
    EXPECT_EQ(memberText(a, "F"), "6f");
    EXPECT_FALSE(memberCopyFrom(a, A("I"), c));  // FLOAT into INTEGER refused
    EXPECT_FALSE(memberCopyFrom(a, A("Nope"), c));
}

TEST_F(ObjectMembers, KindsSavingAndIsA) {
    build(kClasses);
    // saveMembersStatic is the answer for the instance at index 0 when asked with true; the other
    // three combinations share saveMembers. For plainkind that reads true, true, true, false.
    struct Case {
        const char* name;
        bool saveMembers, saveMembersStatic, canBeSaved, loadEvent;
    } cases[] = {
        {"plainkind", true, false, true, false},
        {"importkind", true, false, true, true},
        {"constkind", false, false, true, false},
        {"nulkind", false, false, false, false},
    };
    for (const Case& k : cases) {
        ScriptObject* o = make(k.name);
        ScriptObject* s = instanceAtOrCreate(0, A(k.name));
        EXPECT_EQ(o->canSaveMembers(false), k.saveMembers) << k.name;
        EXPECT_EQ(o->canSaveMembers(true), k.saveMembers) << k.name;
        EXPECT_EQ(s->canSaveMembers(false), k.saveMembers) << k.name;
        EXPECT_EQ(s->canSaveMembers(true), k.saveMembersStatic) << k.name;
        EXPECT_EQ(o->canBeSaved(), k.canBeSaved) << k.name;
        EXPECT_EQ(o->wantsLoadEvent(), k.loadEvent) << k.name;
    }

    ScriptObject* t = make("thing");
    ScriptObject* p = make("plainkind");
    SharedArray<uint32_t> objects;
    // The null handle in the middle must appear in neither result, not even in the "is not" list.
    for (uint32_t h : {t->handle, 0u, p->handle}) *arrayGrow(objects, 1) = h;
    struct IsACase {
        std::vector<const char*> list;
        std::string is, isNot;
    } isCases[] = {
        {{"object"}, "MAIN:thing#1 MAIN:plainkind#2", ""},
        {{"thing"}, "MAIN:thing#1", "MAIN:plainkind#2"},
        {{"MAIN:thing", "player"}, "", "MAIN:thing#1 MAIN:plainkind#2"},
        {{}, "", "MAIN:thing#1 MAIN:plainkind#2"},
    };
    // An empty class list matches nothing, so the negated filter returns both living objects. The
    // name object matches both classes, while MAIN:thing with its database prefix does not match
    // thing.
    for (const IsACase& k : isCases) {
        SharedArray<Atom> list;
        for (const char* n : k.list) *arrayGrow(list, 1) = A(n);
        EXPECT_EQ(handleList(objectsFilterIsA(objects, list)), k.is);
        EXPECT_EQ(handleList(objectsFilterNotIsA(objects, list)), k.isNot);
        arrayRelease(list);
    }
    arrayRelease(objects);

    // Sizes: the record itself, the member arrays, then what the values hold.
    EventObject* bare = eventObjectOf(p);
    ASSERT_NE(bare, nullptr);
    EXPECT_EQ(bare->memorySize(), int32_t(sizeof(EventObject)));
    EXPECT_EQ(objectMemorySizeDeep(bare), int32_t(sizeof(EventObject)));
    int32_t withMembers = t->memorySize();
    EXPECT_GT(withMembers, int32_t(sizeof(EventObject)));
    // The deep size adds what the values hold: five scalars give 20 bytes and the vector 16, while
    // array blocks are measured by memUsedSize instead of being computed from their counts.
    int32_t deep = objectMemorySizeDeep(t);
    // I F At R In: 4 each; V: 16; Is, Mix: their blocks.
    int32_t blocks = int32_t(memUsedSize(valueArrayCell(memberFind(t, A("Is")))->data)) +
                     int32_t(memUsedSize(valueArrayCell(memberFind(t, A("Mix")))->data));
    EXPECT_EQ(deep, withMembers + 5 * 4 + 16 + blocks);
}

}  // namespace
