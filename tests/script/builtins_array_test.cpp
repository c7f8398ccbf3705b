// Sequences, repeats, strided moves and in-place editing of arrays.
#include <climits>
#include <cmath>
#include <vector>

#include "builtins_test_support.h"
#include "script/builtins_array.h"
#include "script/conversions.h"
#include "script/temporaries.h"

namespace {

using namespace builtinsTest;

using ArrayBuiltins = ValueTest;

// NaN compares unequal even to itself, which is what the include row with {nan, nan} relies on:
// neither item finds a match, so both are appended. Declared inside this namespace, the name hides
// the C library function nan.
const float nan = std::numeric_limits<float>::quiet_NaN();

// One finished check. The built-in runs while the row is being built, so a Case holds text to
// compare and no call still to be made.
struct Case {
    const char* label;
    // Owns the rendered text, so it stays valid after the arrays and temporaries it was made from
    // change. Comparing it with want compares characters, not addresses.
    std::string got;
    const char* want;
};

// Argument order differs between the makers: seqi, seqf and seqv take start, count, step, while
// sequence takes start, step, count, so {1, 2, 3} gives 1, 3, 5. Refusals differ too: too few
// arguments give an empty array from the seq forms but "none" from sequence and repeat. In the
// expected text a leading f marks a float, parentheses a vector, quotes an atom and @ a reference.
TEST_F(ArrayBuiltins, MakingTable) {
    // The edge rows pin the integer limits. Starting at INT_MAX with the default step 1, the
    // second element wraps to -2147483648 rather than ending the sequence. Repeating two elements
    // 1 << 24 times asks for 33554432 elements, and the whole request is dropped, leaving an empty
    // array instead of a shortened one. A scalar step for a vector sequence is added to all four
    // components.
    const Case cases[] = {
        {"seqi", builtinRun(builtinSeqi, {tempInt(5), tempInt(3)}), "[5,6,7]"},
        {"seqi step", builtinRun(builtinSeqi, {tempInt(5), tempInt(3), tempInt(-2)}), "[5,3,1]"},
        {"seqi negative count", builtinRun(builtinSeqi, {tempInt(5), tempInt(-1)}), "[]"},
        {"seqi one argument", builtinRun(builtinSeqi, {tempInt(5)}), "[]"},
        {"seqi wraps", builtinRun(builtinSeqi, {tempInt(INT_MAX), tempInt(2)}), "[2147483647,-2147483648]"},
        {"seqi past the limit", builtinRun(builtinSeqi, {tempInt(0), tempInt(INT_MAX)}), "[]"},
        {"seqf", builtinRun(builtinSeqf, {tempFloat(0), tempInt(4), tempFloat(0.25f)}), "[f0,f0.25,f0.5,f0.75]"},
        {"seqf default step", builtinRun(builtinSeqf, {tempFloat(1.5f), tempInt(2)}), "[f1.5,f2.5]"},
        {"seqf nothing", builtinRun(builtinSeqf, {}), "[]"},
        {"seqv default step", builtinRun(builtinSeqv, {tempVector(1, 2, 3, 4), tempInt(2)}), "[(1,2,3,4),(2,3,4,5)]"},
        {"seqv step", builtinRun(builtinSeqv, {tempVector(0, 0, 0, 0), tempInt(2), tempVector(1, 0, -1, 2)}),
         "[(0,0,0,0),(1,0,-1,2)]"},
        {"sequence integers", builtinRun(builtinSequence, {tempInt(1), tempInt(2), tempInt(3)}), "[1,3,5]"},
        {"sequence floats", builtinRun(builtinSequence, {tempFloat(1), tempFloat(0.5f), tempInt(2)}), "[f1,f1.5]"},
        {"sequence vectors", builtinRun(builtinSequence, {tempVector(1, 1, 1, 1), tempInt(2), tempInt(2)}),
         "[(1,1,1,1),(3,3,3,3)]"},
        {"sequence atom start", builtinRun(builtinSequence, {tempAtom("a"), tempInt(1), tempInt(2)}), "none"},
        {"sequence two arguments", builtinRun(builtinSequence, {tempInt(1), tempInt(2)}), "none"},
        {"sequence negative count", builtinRun(builtinSequence, {tempInt(1), tempInt(2), tempInt(-4)}), "[]"},
        {"repeat", builtinRun(builtinRepeat, {tempInt(7), tempInt(3)}), "[7,7,7]"},
        {"repeat float", builtinRun(builtinRepeat, {tempFloat(1.5f), tempInt(2)}), "[f1.5,f1.5]"},
        {"repeat atom", builtinRun(builtinRepeat, {tempAtom("a"), tempInt(2)}), "['a','a']"},
        {"repeat reference", builtinRun(builtinRepeat, {tempHandle(typeReference, testObjects.heroHandle), tempInt(2)}),
         "[@hero,@hero]"},
        {"repeat none", builtinRun(builtinRepeat, {noneValue(), tempInt(2)}), "[null,null]"},
        {"repeat array", builtinRun(builtinRepeat, {tempInts({1, 2}), tempInt(2)}), "[1,2,1,2]"},
        {"repeat vectors", builtinRun(builtinRepeat, {tempVectors({{1, 2, 3, 4}}), tempInt(2)}),
         "[(1,2,3,4),(1,2,3,4)]"},
        {"repeat empty array", builtinRun(builtinRepeat, {tempFloats({}), tempInt(5)}), "[]"},
        {"repeat negative", builtinRun(builtinRepeat, {tempInt(7), tempInt(-1)}), "[]"},
        {"repeat past the limit", builtinRun(builtinRepeat, {tempInts({1, 2}), tempInt(1 << 24)}), "[]"},
        {"repeat ARRAY", builtinRun(builtinRepeat, {tempList({tempInt(1)}), tempInt(2)}), "none"},
        {"repeat instance", builtinRun(builtinRepeat, {tempHandle(typeInstance, 0), tempInt(2)}), "none"},
        {"repeat one argument", builtinRun(builtinRepeat, {tempInt(7)}), "none"},
    };
    // EXPECT_EQ carries on after a mismatch, so one run reports every failing row, and the label
    // tells which row it was.
    for (const Case& c : cases) EXPECT_EQ(c.got, c.want) << c.label;
}

// Runs an editing built-in on a variable holding a copy of initial, with the
// other arguments after it. Gives the variable afterwards, marked when the
// call's value is not the variable itself.
std::string edit(BuiltinHandler handler, Value initial, std::initializer_list<Value> rest) {
    // Keeps counting across calls, so each call edits a variable under a new name (edited0,
    // edited1 and so on) and no row starts from what an earlier one left behind.
    static int serial;
    std::string name = "edited" + std::to_string(serial++);
    Value var = globalCopy(name.c_str(), initial);
    // Zeroed first, so a handler that sets no result can't leave stack garbage for the comparison
    // below.
    CallRecord record{};
    // One slot more than rest: the edited variable takes slot 0. For feedin with position, count
    // and fill that makes four.
    SharedArray<Value>* args = tempValueArray(int32_t(rest.size()) + 1);
    args->data[0] = var;
    int32_t i = 1;
    for (Value v : rest) args->data[i++] = v;
    record.args = *args;
    // Called directly instead of through builtinRun, because the raw result type and payload are
    // needed afterwards and not just rendered text.
    handler(&record);
    // The handler got a copy of var, so an edit shows here only if it was made in the storage that
    // the payload refers to.
    std::string out = renderValue(var);
    // Tests identity, not contents: a result that is a separate array with equal elements would
    // still be marked. Hence "[1,2] -> none" for a pack with too few arguments, but plain "3" for
    // resizing a scalar, where the variable itself comes back.
    if (record.resultType != var.type || record.result != var.payload)
        out += " -> " + renderValue(Value{record.resultType, record.result});
    return out;
}

// Positions count from 1. Unpack spreads the items over the variable: {9, 8} from position 2 in
// steps of 2 lands on positions 2 and 4, giving [1,9,3,8,5]. Pack gathers the other way, filling
// the variable from the source and going back to the start position when it runs off either end:
// from 3 in steps of -1 over {1, 2, 3} it reads 3, 2, 1, then 3 again.
TEST_F(ArrayBuiltins, EditingTable) {
    // These inputs serve many rows. That works because edit changes a copy, so the rows don't
    // depend on their order.
    Value five = tempInts({1, 2, 3, 4, 5});
    // Long enough that more elements follow the removed run than the run holds. Removing 2 at
    // position 3 moves just the last two, 6 and 7, into the gap and leaves 5 where it was:
    // [1,2,6,7,5]. In five, removing 3 at position 2 leaves a single element to move.
    Value seven = tempInts({1, 2, 3, 4, 5, 6, 7});
    Value three = tempInts({1, 2, 3});
    Value pair = tempInts({1, 2});
    // Holds 2 at positions 1 and 3 to tell the exclude forms apart. Excludef drops the first match
    // and puts the last element in its place: [7,5,2]. Exclude goes on to the second 2, which is
    // by then the last element and is just cut off: [7,5].
    Value twice = tempInts({2, 5, 2, 7});
    // Position 0 is refused throughout, but other bad positions depend on the built-in: insert and
    // feedin append when past the end, and insert also when negative, while delete and remove do
    // nothing past the end. Huge counts differ as well: delete and remove cut everything from the
    // position on, whereas resize and feedin refuse and leave the array as it was. The INT_MAX
    // rows matter because position plus count, or position plus step, no longer fits in 32 bits.
    const Case cases[] = {
        {"unpack", edit(builtinUnpack, five, {tempInts({9, 8}), tempInt(2), tempInt(2)}), "[1,9,3,8,5]"},
        {"unpack repeats the source", edit(builtinUnpack, three, {tempInt(7)}), "[7,7,7]"},
        {"unpack step 0", edit(builtinUnpack, three, {tempInt(7), tempInt(1), tempInt(0)}), "[1,2,3]"},
        {"unpack negative step", edit(builtinUnpack, three, {tempInt(7), tempInt(3), tempInt(-1)}), "[1,2,3]"},
        {"unpack start 0", edit(builtinUnpack, three, {tempInt(7), tempInt(0)}), "[1,2,3]"},
        {"unpack start past the end", edit(builtinUnpack, three, {tempInt(7), tempInt(4)}), "[1,2,3]"},
        {"unpack empty source", edit(builtinUnpack, three, {tempInts({})}), "[1,2,3]"},
        {"unpack converts", edit(builtinUnpack, tempFloats({0, 0}), {tempInts({3})}), "[f3,f3]"},
        {"unpack huge step", edit(builtinUnpack, three, {tempInt(7), tempInt(2), tempInt(INT_MAX)}), "[1,7,3]"},
        {"unpack scalar", edit(builtinUnpack, tempInt(4), {tempInt(7)}), "4 -> none"},
        {"unpack instances", edit(builtinUnpack, tempHandles(typeInstances, {0}), {tempInt(1)}), "[null]"},
        {"pack", edit(builtinPack, tempInts({0, 0, 0}), {five, tempInt(2), tempInt(2)}), "[2,4,2]"},
        {"pack negative step restarts", edit(builtinPack, tempInts({0, 0, 0, 0}), {three, tempInt(3), tempInt(-1)}),
         "[3,2,1,3]"},
        {"pack step 0", edit(builtinPack, tempInts({0, 0}), {three, tempInt(2), tempInt(0)}), "[2,2]"},
        {"pack start past the source", edit(builtinPack, pair, {three, tempInt(4)}), "[1,2]"},
        {"pack one argument", edit(builtinPack, pair, {}), "[1,2] -> none"},
        {"resize grows with the fill", edit(builtinResize, pair, {tempInt(5), tempInt(7)}), "[1,2,7,7,7]"},
        {"resize shrinks", edit(builtinResize, pair, {tempInt(1)}), "[1]"},
        {"resize negative empties", edit(builtinResize, pair, {tempInt(-3)}), "[]"},
        {"resize past the limit", edit(builtinResize, pair, {tempInt(INT_MAX), tempInt(7)}), "[1,2]"},
        {"resize fill none", edit(builtinResize, tempAtoms({atomIntern("x")}), {tempInt(2)}), "['x','']"},
        {"resize vectors fill", edit(builtinResize, tempVectors({}), {tempInt(1), tempInt(2)}), "[(2,2,2,2)]"},
        {"resize references fill", edit(builtinResize, tempHandles(typeReferences, {}), {tempInt(1), tempAtom("hero")}),
         "[@hero]"},
        {"resize scalar", edit(builtinResize, tempInt(3), {tempInt(2)}), "3"},
        {"resize one argument", edit(builtinResize, pair, {}), "[1,2] -> none"},
        {"insert appends", edit(builtinInsert, pair, {tempInts({8, 9})}), "[1,2,8,9]"},
        {"insert at 1", edit(builtinInsert, pair, {tempInt(1), tempInt(0)}), "[0,1,2]"},
        {"insert in the middle", edit(builtinInsert, pair, {tempInt(2), tempInts({8, 9})}), "[1,8,9,2]"},
        {"insert at 0", edit(builtinInsert, pair, {tempInt(0), tempInt(5)}), "[1,2]"},
        {"insert at count + 1", edit(builtinInsert, pair, {tempInt(3), tempInt(5)}), "[1,2,5]"},
        {"insert past the end appends", edit(builtinInsert, pair, {tempInt(9), tempInt(5)}), "[1,2,5]"},
        {"insert negative appends", edit(builtinInsert, pair, {tempInt(-2), tempInt(5)}), "[1,2,5]"},
        {"insert converts", edit(builtinInsert, tempFloats({1}), {tempInt(1), tempInt(3)}), "[f3,f1]"},
        {"insert into vectors", edit(builtinInsert, tempVectors({{1, 1, 1, 1}}), {tempInt(1), tempInt(2)}),
         "[(2,2,2,2),(1,1,1,1)]"},
        {"insert nothing", edit(builtinInsert, pair, {tempInts({})}), "[1,2]"},
        {"insert a number appends", edit(builtinInsert, pair, {tempInt(7)}), "[1,2,7]"},
        {"insert a float into integers converts", edit(builtinInsert, pair, {::tempFloat(2.9f)}), "[1,2,2]"},
        {"insert an atom appends", edit(builtinInsert, tempAtoms({atomIntern("x")}), {tempAtom("y")}), "['x','y']"},
        {"insert a vector appends", edit(builtinInsert, tempVectors({}), {::tempVector(1, 2, 3, 4)}), "[(1,2,3,4)]"},
        {"feedin", edit(builtinFeedin, three, {tempInt(2), tempInt(3), tempInt(0)}), "[1,0,0,0,2,3]"},
        {"feedin one none", edit(builtinFeedin, three, {tempInt(2)}), "[1,0,2,3]"},
        {"feedin count none is 1", edit(builtinFeedin, three, {tempInt(1), noneValue(), tempInt(4)}), "[4,1,2,3]"},
        {"feedin at count + 1 appends", edit(builtinFeedin, three, {tempInt(4), tempInt(2), tempInt(9)}),
         "[1,2,3,9,9]"},
        {"feedin past the end appends", edit(builtinFeedin, three, {tempInt(9), tempInt(1), tempInt(5)}),
         "[1,2,3,5]"},
        {"feedin at 0", edit(builtinFeedin, three, {tempInt(0), tempInt(2), tempInt(5)}), "[1,2,3]"},
        {"feedin negative count", edit(builtinFeedin, three, {tempInt(2), tempInt(-1), tempInt(5)}), "[1,2,3]"},
        {"feedin count past the limit", edit(builtinFeedin, three, {tempInt(2), tempInt(INT_MAX)}), "[1,2,3]"},
        {"feedin floats", edit(builtinFeedin, tempFloats({1}), {tempInt(1), tempInt(1), tempFloat(0.5f)}),
         "[f0.5,f1]"},
        {"include", edit(builtinInclude, pair, {tempInts({2, 4, 4})}), "[1,2,4]"},
        {"include NaN never matches", edit(builtinInclude, tempFloats({1}), {tempFloats({nan, nan})}),
         "[f1,fnan,fnan]"},
        {"include zero matches minus zero", edit(builtinInclude, tempFloats({0}), {tempFloat(-0.0f)}), "[f0]"},
        {"include vectors", edit(builtinInclude, tempVectors({{1, 1, 1, 1}}), {tempVectors({{1, 1, 1, 1}, {1, 1, 1, 2}})}),
         "[(1,1,1,1),(1,1,1,2)]"},
        {"include ARRAY unchanged", edit(builtinInclude, tempList({tempInt(1)}), {tempInt(2)}), "[1]"},
        {"excludef", edit(builtinExcludef, twice, {tempInt(2)}), "[7,5,2]"},
        {"excludef absent", edit(builtinExcludef, twice, {tempInt(3)}), "[2,5,2,7]"},
        {"excludef last", edit(builtinExcludef, twice, {tempInt(7)}), "[2,5,2]"},
        {"exclude", edit(builtinExclude, twice, {tempInt(2)}), "[7,5]"},
        {"exclude several", edit(builtinExclude, twice, {tempInts({2, 7})}), "[5]"},
        {"exclude minus zero", edit(builtinExclude, tempFloats({0, 1, 0}), {tempFloat(-0.0f)}), "[f1]"},
        {"exclude atoms", edit(builtinExclude, tempAtoms({atomIntern("a"), atomIntern("b")}), {tempAtom("a")}),
         "['b']"},
        {"delete last", edit(builtinDelete, three, {}), "[1,2]"},
        {"delete at", edit(builtinDelete, three, {tempInt(2)}), "[1,3]"},
        {"delete run", edit(builtinDelete, five, {tempInt(2), tempInt(2)}), "[1,4,5]"},
        {"delete cut", edit(builtinDelete, three, {tempInt(2), tempInt(5)}), "[1]"},
        {"delete huge count cuts", edit(builtinDelete, three, {tempInt(2), tempInt(INT_MAX)}), "[1]"},
        {"delete empty", edit(builtinDelete, tempInts({}), {}), "[]"},
        {"delete at 0", edit(builtinDelete, three, {tempInt(0)}), "[1,2,3]"},
        {"delete past the end", edit(builtinDelete, three, {tempInt(4)}), "[1,2,3]"},
        {"delete negative count", edit(builtinDelete, three, {tempInt(2), tempInt(-1)}), "[1,2,3]"},
        {"remove first", edit(builtinRemove, three, {tempInt(1)}), "[3,2]"},
        {"remove last", edit(builtinRemove, three, {tempInt(3)}), "[1,2]"},
        {"remove run", edit(builtinRemove, five, {tempInt(2), tempInt(3)}), "[1,5]"},
        {"remove run from the end", edit(builtinRemove, seven, {tempInt(3), tempInt(2)}), "[1,2,6,7,5]"},
        {"remove cut", edit(builtinRemove, five, {tempInt(4), tempInt(2)}), "[1,2,3]"},
        {"remove huge count cuts", edit(builtinRemove, five, {tempInt(2), tempInt(INT_MAX)}), "[1]"},
        {"remove none", edit(builtinRemove, five, {tempInt(2), tempInt(0)}), "[1,2,3,4,5]"},
        {"remove negative count", edit(builtinRemove, five, {tempInt(2), tempInt(-2)}), "[1,2,3,4,5]"},
        {"remove at 0", edit(builtinRemove, three, {tempInt(0)}), "[1,2,3]"},
        {"remove past the end", edit(builtinRemove, three, {tempInt(4)}), "[1,2,3]"},
        {"remove one argument", edit(builtinRemove, three, {}), "[1,2,3] -> none"},
    };
    for (const Case& c : cases) EXPECT_EQ(c.got, c.want) << c.label;
}

// An array passed with itself as the items sees the items as they were.
TEST_F(ArrayBuiltins, ItemsThatAreTheArrayItself) {
    // Each row passes the variable both as the array to edit and as the items, so a handler that
    // read its items while writing would see its own changes.
    struct Row {
        // Also used as the name of the row's global variable, so labels must differ from one
        // another.
        const char* label;
        BuiltinHandler handler;
        // True puts position 2 between the array and the items. Inserting {1, 2, 3} there must
        // give 1, then 1, 2, 3, then the old tail 2, 3; reading the items after the tail had
        // shifted would give something else.
        bool positioned;
        const char* want;
    } rows[] = {
        {"insert appends itself", builtinInsert, false, "[1,2,3,1,2,3]"},
        {"insert itself inside", builtinInsert, true, "[1,1,2,3,2,3]"},
        {"include itself", builtinInclude, false, "[1,2,3]"},
        {"exclude itself", builtinExclude, false, "[]"},
        {"excludef itself", builtinExcludef, false, "[]"},
        {"unpack itself", builtinUnpack, false, "[1,2,3]"},
    };
    for (const Row& row : rows) {
        // A new {1, 2, 3} for each row, as several of the edits empty or lengthen it.
        Value a = globalCopy(row.label, tempInts({1, 2, 3}));
        if (row.positioned)
            builtinRun(row.handler, {a, tempInt(2), a});
        else
            builtinRun(row.handler, {a, a});
        // Reads the variable, not the call's result. For the exclude rows it must be empty, which
        // fails if elements are skipped because the item list shrinks during the removal.
        EXPECT_EQ(renderValue(a), row.want) << row.label;
    }
    // One element of the array itself, appended while the block grows.
    Value a = globalCopy("element of itself", tempInts({1, 2, 3}));
    // The item's payload is the address of the array's own first element, so it points into the
    // block that an append may replace. It is fetched again on each pass, since the previous
    // append may have moved the data.
    for (int32_t i = 0; i < 40; i++) builtinRun(builtinInsert, {a, Value{typeInteger, valueTypedCell<int32_t>(a)->data}});
    // Three elements to begin with plus 40 appended.
    EXPECT_EQ(valueTypedCell<int32_t>(a)->count, 43);
    // The last appended element must still equal the first, 1. An item read only after its old
    // block was given up could come out as anything.
    EXPECT_EQ(valueTypedCell<int32_t>(a)->data[42], 1);
}

// Same-block built-ins write into a block another array shares; new-block
// and growing ones leave the other array as it was.
TEST_F(ArrayBuiltins, SharedBlocksSeeOnlySameBlockEdits) {
    // wantB is what a second array over the same block shows after the first is edited. It keeps
    // its own count of 4: deleting position 1 moves 2, 3, 4 down, so the first reads [2,3,4] and
    // the second [2,3,4,4], with the old last slot still visible.
    struct Row {
        const char* label;
        BuiltinHandler handler;
        // The arguments after the array. The row keeps them in a vector because the table is built
        // before any handler runs.
        std::vector<Value> rest;
        const char* wantA;
        const char* wantB;
    } rows[] = {
        {"delete", builtinDelete, {tempInt(1)}, "[2,3,4]", "[2,3,4,4]"},
        {"remove", builtinRemove, {tempInt(1)}, "[4,2,3]", "[4,2,3,4]"},
        {"excludef", builtinExcludef, {tempInt(2)}, "[1,4,3]", "[1,4,3,4]"},
        {"exclude", builtinExclude, {tempInt(1)}, "[4,2,3]", "[4,2,3,4]"},
        {"unpack", builtinUnpack, {tempInt(0), tempInt(2), tempInt(2)}, "[1,0,3,0]", "[1,0,3,0]"},
        {"pack", builtinPack, {tempInts({9, 8})}, "[9,8,9,8]", "[9,8,9,8]"},
        {"insert at a position", builtinInsert, {tempInt(1), tempInt(0)}, "[0,1,2,3,4]", "[1,2,3,4]"},
        {"insert at the end", builtinInsert, {tempInt(5)}, "[1,2,3,4,5]", "[1,2,3,4]"},
        {"feedin", builtinFeedin, {tempInt(2)}, "[1,0,2,3,4]", "[1,2,3,4]"},
        {"include", builtinInclude, {tempInt(5)}, "[1,2,3,4,5]", "[1,2,3,4]"},
        {"resize up", builtinResize, {tempInt(5)}, "[1,2,3,4,0]", "[1,2,3,4]"},
        {"resize down", builtinResize, {tempInt(2)}, "[1,2]", "[1,2,3,4]"},
    };
    int serial = 0;
    for (const Row& row : rows) {
        // The number keeps the pairs of variables apart: shared0 with shared0b, then shared1 with
        // shared1b.
        std::string name = "shared" + std::to_string(serial++);
        Value a = globalCopy(name.c_str(), tempInts({1, 2, 3, 4}));
        Value b = globalVariable((name + "b").c_str(), typeIntegers);
        // Points b at a's block. It has to come before the edit, or b would have nothing in common
        // with a and the wantB column would test nothing.
        arrayCellShare(valueArrayCell(b), valueArrayCell(a));
        CallRecord record{};
        SharedArray<Value>* args = tempValueArray(int32_t(row.rest.size()) + 1);
        args->data[0] = a;
        int32_t i = 1;
        for (Value v : row.rest) args->data[i++] = v;
        record.args = *args;
        row.handler(&record);
        // The edited variable itself must come back, even when growing or resizing has given it a
        // new block.
        EXPECT_EQ(record.result, a.payload) << row.label;
        EXPECT_EQ(renderValue(a), row.wantA) << row.label;
        // Resizing down belongs with the new-block edits: b still reads [1,2,3,4], unlike after a
        // delete, which also shortens a but works in place.
        EXPECT_EQ(renderValue(b), row.wantB) << row.label;
    }
}

// An ARRAY variable edited with temporaries keeps its own copies of them,
// so it reads the same after the temporaries are reused.
TEST_F(ArrayBuiltins, ArrayVariablesOutliveTheirTemporaries) {
    // Starts empty; the three edits below then build it up in order, each with a different kind of
    // temporary.
    Value list = globalVariable("list", typeArray);
    // The items go in one by one, so the list gets two integers and not one nested array.
    builtinRun(builtinInsert, {list, tempInts({7, 8})});
    builtinRun(builtinResize, {list, tempInt(3), tempFloat(2.5f)});
    // Goes in at position 1, moving the elements already stored, so the copies have to survive
    // being shifted too.
    builtinRun(builtinFeedin, {list, tempInt(1), tempInt(1), tempAtom("a")});
    Value filler = globalVariable("filler", typeArray);
    // Unpack overwrites existing elements and doesn't grow the array, so a slot must exist first.
    builtinRun(builtinResize, {filler, tempInt(1)});
    builtinRun(builtinUnpack, {filler, tempVector(1, 2, 3, 4)});
    // Checked before the reset as well, so that a failure further down can only mean the elements
    // changed afterwards.
    EXPECT_EQ(renderValue(list), "['a',7,8,f2.5]");
    tempReset();
    // Makes new temporaries of several kinds over and over to overwrite the storage just released.
    // An element still pointing there would then read as 99, 'junk' or nines.
    for (int i = 0; i < 20; i++) {
        tempInts({99, 99, 99});
        tempFloat(99);
        tempAtom("junk");
        tempVector(9, 9, 9, 9);
    }
    EXPECT_EQ(renderValue(list), "['a',7,8,f2.5]");
    // A vector is the widest element here, so its copy must hold all four components and not just
    // a link to the temporary.
    EXPECT_EQ(renderValue(filler), "[(1,2,3,4)]");
}

}  // namespace
