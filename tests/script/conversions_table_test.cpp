// Every source type converted to every target type.
#include <limits>

#include "script/temporaries.h"
#include "value_test_support.h"

namespace {

// The order matters twice: it is the order of the want and columnNames entries, and the columns
// from cIntegers to cInstances must follow the type ids from typeIntegers on, because convertTo
// maps one to the other by distance. cColumns stays last, as it is the number of columns.
enum Column { cInteger, cFloat, cVector, cAtom, cReference, cInstance, cTruth, cIntegers, cFloats, cVectors,
              cAtoms, cReferences, cInstances, cArray, cColumns };

// Converts source to the column's target and renders the result.
std::string convertTo(Column c, Value source) {
    // The scalar targets and the truth test return plain values and are rendered on the spot.
    // Array targets leave the switch and need a destination cell.
    switch (c) {
        case cTruth: return valueToBool(source) ? "true" : "false";
        case cInteger: return std::to_string(valueAsInteger(source));
        case cFloat: return "f" + renderFloat(valueAsFloat(source));
        case cVector: return renderVector(valueAsVector(source));
        case cAtom: return "'" + std::string(atomName(valueAsAtom(source))) + "'";
        case cReference: return renderHandle(valueAsReference(source));
        case cInstance: return renderHandle(valueToInstance(source));
        default: break;
    }
    // cFloats lies one after cIntegers and so becomes typeIntegers + 1. cArray is mapped by name
    // and does not depend on that distance.
    uint32_t type = c == cArray ? uint32_t(typeArray) : uint32_t(typeIntegers + (c - cIntegers));
    Value dest = tempOfType(type);
    // The conversion writes into the array header inside dest's cell, so rendering dest shows the
    // converted elements.
    valueToArrayType(type, valueArrayCell(dest), source);
    return renderValue(dest);
}

struct Row {
    const char* name;
    // A function and not a stored Value, because the table is built before any test runs, while
    // the temporaries and test object handles it needs belong to a running test. It also gives
    // each column a fresh source.
    Value (*make)();
    // One text for each Column, in that order. A reference or instance shows as "@" and a name, or
    // as "null" when it is empty or stale.
    const char* want[cColumns];
};

Value scalarInt(int32_t x) { return tempInteger(x); }
Value scalarFloat(float x) { return tempFloat(x); }

// Floats are cut toward zero, 2.9 to 2 and -2.7 to -2, while NaN and 3e9 both give -2147483648.
// Truth is not the same as a nonzero integer: 0.5 converts to 0 but is true, and so is the vector
// (0,1,1,1), whose integer comes from its first component. INSTANCES [stale] is true as well,
// though its one element reads as null. An array that cannot supply references gives a single
// null, so [7,0] becomes "[null]", and so does an empty INTEGERS, while an empty ARRAY gives "[]".
const Row rows[] = {
    {"none", [] { return Value{typeNone, nullptr}; },
     {"0", "f0", "(0,0,0,0)", "''", "null", "null", "false", "[]", "[]", "[]", "[]", "[]", "[]", "[]"}},
    {"INTEGER 5", [] { return scalarInt(5); },
     {"5", "f5", "(5,5,5,5)", "'TRUE'", "null", "null", "true", "[5]", "[f5]", "[(5,5,5,5)]", "['TRUE']", "[null]",
      "[]", "[5]"}},
    {"INTEGER 0", [] { return scalarInt(0); },
     {"0", "f0", "(0,0,0,0)", "''", "null", "null", "false", "[0]", "[f0]", "[(0,0,0,0)]", "['']", "[null]", "[]",
      "[0]"}},
    {"FLOAT 2.9", [] { return scalarFloat(2.9f); },
     {"2", "f2.9", "(2.9,2.9,2.9,2.9)", "'TRUE'", "null", "null", "true", "[2]", "[f2.9]", "[(2.9,2.9,2.9,2.9)]",
      "['TRUE']", "[null]", "[]", "[f2.9]"}},
    {"FLOAT -2.7", [] { return scalarFloat(-2.7f); },
     {"-2", "f-2.7", "(-2.7,-2.7,-2.7,-2.7)", "'TRUE'", "null", "null", "true", "[-2]", "[f-2.7]",
      "[(-2.7,-2.7,-2.7,-2.7)]", "['TRUE']", "[null]", "[]", "[f-2.7]"}},
    {"FLOAT 0.5", [] { return scalarFloat(0.5f); },
     {"0", "f0.5", "(0.5,0.5,0.5,0.5)", "'TRUE'", "null", "null", "true", "[0]", "[f0.5]", "[(0.5,0.5,0.5,0.5)]",
      "['TRUE']", "[null]", "[]", "[f0.5]"}},
    {"FLOAT NaN", [] { return scalarFloat(std::numeric_limits<float>::quiet_NaN()); },
     {"-2147483648", "fnan", "(nan,nan,nan,nan)", "'TRUE'", "null", "null", "true", "[-2147483648]", "[fnan]",
      "[(nan,nan,nan,nan)]", "['TRUE']", "[null]", "[]", "[fnan]"}},
    {"FLOAT 3e9", [] { return scalarFloat(3e9f); },
     {"-2147483648", "f3e+09", "(3e+09,3e+09,3e+09,3e+09)", "'TRUE'", "null", "null", "true", "[-2147483648]",
      "[f3e+09]", "[(3e+09,3e+09,3e+09,3e+09)]", "['TRUE']", "[null]", "[]", "[f3e+09]"}},
    {"VECTOR (3.9,1,1,1)", [] { return tempVector(3.9f, 1, 1, 1); },
     {"3", "f3.9", "(3.9,1,1,1)", "'TRUE'", "null", "null", "true", "[3]", "[f3.9]", "[(3.9,1,1,1)]", "['TRUE']",
      "[null]", "[]", "[(3.9,1,1,1)]"}},
    {"VECTOR (0,1,1,1)", [] { return tempVector(0, 1, 1, 1); },
     {"0", "f0", "(0,1,1,1)", "''", "null", "null", "true", "[0]", "[f0]", "[(0,1,1,1)]", "['']", "[null]", "[]",
      "[(0,1,1,1)]"}},
    {"ATOM of a class", [] { return tempAtom(testObjects.heroAtom); },
     {"1", "f1", "(1,1,1,1)", "'hero'", "@hero", "null", "true", "[1]", "[f1]", "[(1,1,1,1)]", "['hero']",
      "[@hero]", "[]", "['hero']"}},
    {"ATOM of no class", [] { return tempAtom(atomIntern("nothing")); },
     {"1", "f1", "(1,1,1,1)", "'nothing'", "null", "null", "true", "[1]", "[f1]", "[(1,1,1,1)]", "['nothing']",
      "[null]", "[]", "['nothing']"}},
    {"ATOM empty", [] { return tempAtom(0); },
     {"0", "f0", "(0,0,0,0)", "''", "null", "null", "false", "[0]", "[f0]", "[(0,0,0,0)]", "['']", "[null]", "[]",
      "['']"}},
    {"REFERENCE live", [] { return tempHandle(typeReference, testObjects.heroHandle); },
     {"1", "f1", "(1,1,1,1)", "'hero'", "@hero", "null", "true", "[1]", "[f1]", "[(1,1,1,1)]", "['hero']",
      "[@hero]", "[]", "[@hero]"}},
    {"REFERENCE stale", [] { return tempHandle(typeReference, staleHandle()); },
     {"0", "f0", "(0,0,0,0)", "''", "null", "null", "false", "[0]", "[f0]", "[(0,0,0,0)]", "['']", "[null]", "[]",
      "[null]"}},
    {"INSTANCE live", [] { return tempHandle(typeInstance, testObjects.engineHandle); },
     {"1", "f0", "(1,1,1,1)", "''", "null", "@eng", "true", "[1]", "[f0]", "[(1,1,1,1)]", "['']", "[null]", "[@eng]",
      "[@eng]"}},
    {"INSTANCE stale", [] { return tempHandle(typeInstance, staleHandle()); },
     {"0", "f0", "(0,0,0,0)", "''", "null", "null", "false", "[0]", "[f0]", "[(0,0,0,0)]", "['']", "[null]", "[null]",
      "[null]"}},
    {"ARRAY {ATOM hero, FLOAT 1.5}", [] { return tempList({tempAtom(testObjects.heroAtom), scalarFloat(1.5f)}); },
     {"1", "f1", "(1,1,1,1)", "'hero'", "@hero", "null", "true", "[1,1]", "[f1,f1.5]", "[(1,1,1,1),(1.5,1.5,1.5,1.5)]",
      "['hero','TRUE']", "[@hero,null]", "[null,null]", "['hero',f1.5]"}},
    {"ARRAY {ARRAY {INTEGER 4}}", [] { return tempList({tempList({scalarInt(4)})}); },
     {"4", "f4", "(4,4,4,4)", "'TRUE'", "null", "null", "true", "[4]", "[f4]", "[(4,4,4,4)]", "['TRUE']", "[null]",
      "[null]", "[[4]]"}},
    {"ARRAY empty", [] { return tempList({}); },
     {"0", "f0", "(0,0,0,0)", "''", "null", "null", "false", "[]", "[]", "[]", "[]", "[]", "[]", "[]"}},
    {"INTEGERS [7,0]", [] { return tempInts({7, 0}); },
     {"7", "f7", "(7,7,7,7)", "'TRUE'", "null", "null", "true", "[7,0]", "[f7,f0]", "[(7,7,7,7),(0,0,0,0)]",
      "['TRUE','']", "[null]", "[]", "[7,0]"}},
    {"INTEGERS empty", [] { return tempInts({}); },
     {"0", "f0", "(0,0,0,0)", "''", "null", "null", "false", "[]", "[]", "[]", "[]", "[null]", "[]", "[]"}},
    {"FLOATS [1.5,-1.5]", [] { return tempFloats({1.5f, -1.5f}); },
     {"1", "f1.5", "(1.5,1.5,1.5,1.5)", "'TRUE'", "null", "null", "true", "[1,-1]", "[f1.5,f-1.5]",
      "[(1.5,1.5,1.5,1.5),(-1.5,-1.5,-1.5,-1.5)]", "['TRUE','TRUE']", "[null]", "[]", "[f1.5,f-1.5]"}},
    {"VECTORS [(2.5,0,0,0)]", [] { return tempVectors({{2.5f, 0, 0, 0}}); },
     {"2", "f2.5", "(2.5,0,0,0)", "'TRUE'", "null", "null", "true", "[2]", "[f2.5]", "[(2.5,0,0,0)]", "['TRUE']",
      "[null]", "[]", "[(2.5,0,0,0)]"}},
    {"ATOMS [hero,'']", [] { return tempAtoms({testObjects.heroAtom, 0}); },
     {"1", "f1", "(1,1,1,1)", "'hero'", "@hero", "null", "true", "[1,0]", "[f1,f0]", "[(1,1,1,1),(0,0,0,0)]",
      "['hero','']", "[@hero,null]", "[]", "['hero','']"}},
    {"REFERENCES [live,stale]",
     [] { return tempHandles(typeReferences, {testObjects.heroHandle, staleHandle()}); },
     {"1", "f1", "(1,1,1,1)", "'hero'", "@hero", "null", "true", "[1,0]", "[f1,f0]", "[(1,1,1,1),(0,0,0,0)]",
      "['hero','']", "[@hero,null]", "[]", "[@hero,null]"}},
    {"INSTANCES [live,stale]",
     [] { return tempHandles(typeInstances, {testObjects.engineHandle, staleHandle()}); },
     {"1", "f0", "(0,0,0,0)", "''", "null", "@eng", "true", "[1,0]", "[]", "[]", "[]", "[]", "[@eng,null]",
      "[@eng,null]"}},
    {"INSTANCES [stale]", [] { return tempHandles(typeInstances, {staleHandle()}); },
     {"0", "f0", "(0,0,0,0)", "''", "null", "null", "true", "[0]", "[]", "[]", "[]", "[]", "[null]", "[null]"}},
};

// Used only in failure messages; the entries must stay in Column order or a failure names the
// wrong target.
const char* const columnNames[cColumns] = {"INTEGER", "FLOAT", "VECTOR", "ATOM", "REFERENCE", "INSTANCE", "truth",
                                           "INTEGERS", "FLOATS", "VECTORS", "ATOMS", "REFERENCES", "INSTANCES",
                                           "ARRAY"};

}  // namespace

// Goes through each row and column pair and checks two things: the converted result, and that the
// source still renders as it did before. The second check matters because a conversion may share
// memory with its source.
TEST_F(ValueTest, ConversionTableCoversEveryPairOfTypes) {
    for (const Row& row : rows) {
        for (int c = 0; c < cColumns; c++) {
            // Made anew for each column, so a conversion that did change its source could not
            // spoil the columns after it.
            Value source = row.make();
            // Rendered to text before converting, since a copy of the Value would point at the
            // same cell and change along with it.
            std::string before = renderValue(source);
            EXPECT_EQ(convertTo(Column(c), source), row.want[c]) << row.name << " to " << columnNames[c];
            EXPECT_EQ(renderValue(source), before) << row.name << " changed by conversion to " << columnNames[c];
        }
    }
}

// Converting to the same array type copies no elements: both headers end up pointing at one block.
TEST_F(ValueTest, ConversionToArrayOfSameTypeSharesTheBlock) {
    Value ints = tempInts({1, 2});
    Value dest = tempIntegers();
    valueToIntegers(valueTypedCell<int32_t>(dest), ints);
    EXPECT_EQ(valueTypedCell<int32_t>(dest)->data, valueTypedCell<int32_t>(ints)->data);
    // Two headers hold the block and the count is 1, so it counts the sharers beyond the first
    // holder.
    EXPECT_EQ(memShareCount(valueTypedCell<int32_t>(ints)->data), 1);

    // A getter of the source's own type hands out the source header itself.
    EXPECT_EQ(valueGetIntegers(ints), valueTypedCell<int32_t>(ints));
    // Floats need a header and elements of their own, so the result must not be the source's
    // header.
    EXPECT_NE(reinterpret_cast<void*>(valueGetFloats(ints)), ints.payload);
}

// Uses the staticCalls counter of the test objects to see whether a conversion asked for a static
// instance, which the returned handle alone would not show.
TEST_F(ValueTest, AtomToReferenceAsksForTheStaticInstanceOnlyForNonEmptyAtoms) {
    // The result is not looked at; what counts is that the counter is still 0 afterwards, so an
    // empty atom is settled without asking.
    valueToReference(tempAtom(0));
    EXPECT_EQ(testObjects.staticCalls, 0);
    // The counter goes from 0 to 1 here, so a class name is looked up exactly once per conversion.
    EXPECT_EQ(valueToReference(tempAtom(testObjects.heroAtom)), testObjects.heroHandle);
    EXPECT_EQ(testObjects.staticCalls, 1);
    // Without the object layer an atom names no class.
    objectServicesReset();
    EXPECT_EQ(valueToReference(tempAtom(testObjects.heroAtom)), 0u);
}
