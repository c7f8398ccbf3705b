// Vector packing, quaternions and 2D geometry.
#include <climits>
#include <cmath>

#include "builtins_test_support.h"
#include "script/builtins_vector.h"
#include "script/temporaries.h"

namespace {

using namespace builtinsTest;

using VectorBuiltins = ValueTest;

// One handler call already rendered as text. The calls run while a table is being built, so the
// loops after it only compare, and a failing row does not stop the others.
struct Case {
    const char* label;
    std::string got;
    const char* want;
};

// Unpacking takes the floats, a count of vectors and the components for each; packing takes the
// source, a count of groups, the floats written and the floats read for each. The Seg forms add
// the first float, counted from 1, and a stride in floats. Reads outside the source, on either
// side, give 0 instead of failing.
TEST_F(VectorBuiltins, PackingTable) {
    Value six = tempFloats({1, 2, 3, 4, 5, 6});
    Value eight = tempFloats({1, 2, 3, 4, 5, 6, 7, 8});
    // The same eight numbers as above but held as two vectors: packing reads either kind as one
    // run of floats.
    Value two = tempVectors({{1, 2, 3, 4}, {5, 6, 7, 8}});
    // Components are held to 1 to 4, so 0 acts as 1 and 7 as 4. From float 3 with stride -2 the
    // reads are 3, 1 and -1, the last giving 0. Packing that reads 2 and writes 3 fills the third
    // place with 0. A group count of 2^20 with 2^20 floats each would need 2^40 elements, more
    // than 32 bits can count, and gives an empty array.
    const Case cases[] = {
        {"vector", builtinRun(builtinVector, {tempInt(1), tempInt(2)}), "(1,2,0,0)"},
        {"vector of nothing", builtinRun(builtinVector, {}), "(0,0,0,0)"},
        {"unpack pairs", builtinRun(builtinVectorsUnpack, {six, tempInt(3), tempInt(2)}),
         "[(1,2,0,0),(3,4,0,0),(5,6,0,0)]"},
        {"unpack past the end reads 0", builtinRun(builtinVectorsUnpack, {six, tempInt(4), tempInt(2)}),
         "[(1,2,0,0),(3,4,0,0),(5,6,0,0),(0,0,0,0)]"},
        {"unpack 0 components is 1", builtinRun(builtinVectorsUnpack, {six, tempInt(2), tempInt(0)}),
         "[(1,0,0,0),(2,0,0,0)]"},
        {"unpack 7 components is 4", builtinRun(builtinVectorsUnpack, {six, tempInt(2), tempInt(7)}),
         "[(1,2,3,4),(5,6,0,0)]"},
        {"unpack negative count", builtinRun(builtinVectorsUnpack, {six, tempInt(-2), tempInt(2)}), "[]"},
        {"unpack count past the limit", builtinRun(builtinVectorsUnpack, {six, tempInt(INT_MAX), tempInt(2)}), "[]"},
        {"unpack a vector's floats", builtinRun(builtinVectorsUnpack, {tempVector(1, 2, 3, 4), tempInt(2), tempInt(2)}),
         "[(1,2,0,0),(3,4,0,0)]"},
        {"unpack a float", builtinRun(builtinVectorsUnpack, {tempFloat(5), tempInt(2), tempInt(1)}),
         "[(5,0,0,0),(0,0,0,0)]"},
        {"unpack an integer reads nothing", builtinRun(builtinVectorsUnpack, {tempInt(5), tempInt(1), tempInt(1)}),
         "[(0,0,0,0)]"},
        {"unpack seg", builtinRun(builtinVectorsUnpackSeg, {six, tempInt(2), tempInt(1), tempInt(2), tempInt(3)}),
         "[(2,0,0,0),(5,0,0,0)]"},
        {"unpack seg first float 0 reads 0 before the start",
         builtinRun(builtinVectorsUnpackSeg, {six, tempInt(1), tempInt(2), tempInt(0)}), "[(0,1,0,0)]"},
        {"unpack seg stride 0 is the components",
         builtinRun(builtinVectorsUnpackSeg, {six, tempInt(2), tempInt(3), tempInt(1), tempInt(0)}),
         "[(1,2,3,0),(4,5,6,0)]"},
        {"unpack seg negative stride",
         builtinRun(builtinVectorsUnpackSeg, {six, tempInt(3), tempInt(1), tempInt(3), tempInt(-2)}),
         "[(3,0,0,0),(1,0,0,0),(0,0,0,0)]"},
        {"pack x and y", builtinRun(builtinVectorsPack, {two, tempInt(2), tempInt(2), tempInt(4)}), "[f1,f2,f5,f6]"},
        {"pack pads", builtinRun(builtinVectorsPack, {two, tempInt(2), tempInt(3), tempInt(2)}),
         "[f1,f2,f0,f3,f4,f0]"},
        {"pack 0 read is 1", builtinRun(builtinVectorsPack, {eight, tempInt(2), tempInt(1), tempInt(0)}), "[f1,f2]"},
        {"pack count 0", builtinRun(builtinVectorsPack, {two, tempInt(0), tempInt(2), tempInt(4)}), "[]"},
        {"pack written 0", builtinRun(builtinVectorsPack, {two, tempInt(2), tempInt(0), tempInt(4)}), "[]"},
        {"pack negative count", builtinRun(builtinVectorsPack, {two, tempInt(-1), tempInt(2), tempInt(4)}), "[]"},
        {"pack negative read writes zeros", builtinRun(builtinVectorsPack, {two, tempInt(1), tempInt(2), tempInt(-4)}),
         "[f0,f0]"},
        {"pack past the end reads 0", builtinRun(builtinVectorsPack, {two, tempInt(3), tempInt(2), tempInt(4)}),
         "[f1,f2,f5,f6,f0,f0]"},
        {"pack size past the limit",
         builtinRun(builtinVectorsPack, {two, tempInt(1 << 20), tempInt(1 << 20), tempInt(1)}), "[]"},
        {"pack seg", builtinRun(builtinVectorsPackSeg, {eight, tempInt(2), tempInt(2), tempInt(2), tempInt(3), tempInt(4)}),
         "[f3,f4,f7,f8]"},
        {"pack seg first float 0",
         builtinRun(builtinVectorsPackSeg, {eight, tempInt(1), tempInt(2), tempInt(2), tempInt(0)}), "[f0,f1]"},
        {"pack seg stride 0 is the read count",
         builtinRun(builtinVectorsPackSeg, {eight, tempInt(2), tempInt(1), tempInt(3), tempInt(2), tempInt(0)}),
         "[f2,f5]"},
        {"pack an atom reads nothing", builtinRun(builtinVectorsPack, {tempAtom("a"), tempInt(1), tempInt(1), tempInt(1)}),
         "[f0]"},
    };
    for (const Case& c : cases) EXPECT_EQ(c.got, c.want) << c.label;
}

// Quaternions keep w last, so (0,0,0,1) is the identity. A triangle has to run counter-clockwise:
// the same inner point gives 1 that way and 0 with two corners swapped, and a point on the border
// counts as inside. Boxes are low x, low y, high x, high y, and sharing just an edge is no
// overlap.
TEST_F(VectorBuiltins, GeometryTable) {
    // Counter-clockwise from the origin, hence an area of +1; the clockwise row walks the same
    // corners and gets -1.
    Value square = tempFloats({0, 0, 1, 0, 1, 1, 0, 1});
    // In the odd-float row the trailing 7 has no partner and is dropped, leaving a right triangle
    // with both legs 2 and so an area of 2. The last row holds the same eight numbers as the
    // square, but as vectors, and its area is 0: only a plain float array is taken as points.
    const Case cases[] = {
        {"conjugate", builtinRun(builtinQuatConjugate, {tempVector(1, 2, 3, 4)}), "(-1,-2,-3,4)"},
        {"mul by identity", builtinRun(builtinQuatMul, {tempVector(0, 0, 0, 1), tempVector(1, 2, 3, 4)}), "(1,2,3,4)"},
        {"mul i j", builtinRun(builtinQuatMul, {tempVector(1, 0, 0, 0), tempVector(0, 1, 0, 0)}), "(0,0,1,0)"},
        {"inside", builtinRun(builtinPointInTriangle, {tempVector(0, 0, 0, 0), tempVector(1, 0, 0, 0),
                                                       tempVector(0, 1, 0, 0), tempVector(0.2f, 0.2f, 0, 0)}),
         "1"},
        {"outside", builtinRun(builtinPointInTriangle, {tempVector(0, 0, 0, 0), tempVector(1, 0, 0, 0),
                                                        tempVector(0, 1, 0, 0), tempVector(1, 1, 0, 0)}),
         "0"},
        {"on the border", builtinRun(builtinPointInTriangle, {tempVector(0, 0, 0, 0), tempVector(1, 0, 0, 0),
                                                              tempVector(0, 1, 0, 0), tempVector(0.5f, 0, 0, 0)}),
         "1"},
        {"clockwise", builtinRun(builtinPointInTriangle, {tempVector(0, 0, 0, 0), tempVector(0, 1, 0, 0),
                                                          tempVector(1, 0, 0, 0), tempVector(0.2f, 0.2f, 0, 0)}),
         "0"},
        {"boxes touching", builtinRun(builtinBoxTestBox, {tempVector(0, 0, 10, 10), tempVector(10, 0, 20, 10)}), "0"},
        {"boxes overlapping", builtinRun(builtinBoxTestBox, {tempVector(0, 0, 10, 10), tempVector(5, 5, 6, 6)}), "1"},
        {"boxes apart in y", builtinRun(builtinBoxTestBox, {tempVector(0, 0, 10, 10), tempVector(5, 11, 6, 12)}), "0"},
        {"area", builtinRun(builtinShapeArea, {square}), "f1"},
        {"area clockwise", builtinRun(builtinShapeArea, {tempFloats({0, 1, 1, 1, 1, 0, 0, 0})}), "f-1"},
        {"area of two points", builtinRun(builtinShapeArea, {tempFloats({0, 0, 1, 0})}), "f0"},
        {"area odd float dropped", builtinRun(builtinShapeArea, {tempFloats({0, 0, 2, 0, 0, 2, 7})}), "f2"},
        {"area of vectors", builtinRun(builtinShapeArea, {tempVectors({{0, 0, 1, 0}, {1, 1, 0, 1}})}), "f0"},
    };
    for (const Case& c : cases) EXPECT_EQ(c.got, c.want) << c.label;
}

// An axis is x, y, z and an angle in radians. The quaternion is the axis times the sine of half
// the angle, with the cosine as w, so a turn by pi about z gives (0,0,1,0). The axis length is
// carried through: (0,2,0) stays 2 long.
TEST_F(VectorBuiltins, Quaternions) {
    // r is both the sine and the cosine of 45 degrees, so (0,0,r,r) is a turn by 90 degrees about
    // z and takes (1,0,0) to (0,1,0).
    const float pi = 3.14159265f, r = std::sqrt(0.5f);
    struct Row {
        const char* label;
        Value got;
        Vector4 want;
    } rows[] = {
        {"axis to quaternion", builtinCall(builtinQuatFromAxis, {tempVector(0, 0, 1, pi)}), {0, 0, 1, 0}},
        {"quaternion to axis", builtinCall(builtinQuatToAxis, {tempVector(0, 0, 1, 0)}), {0, 0, 1, pi}},
        {"axis not normalised", builtinCall(builtinQuatFromAxis, {tempVector(0, 2, 0, pi)}), {0, 2, 0, 0}},
        {"quarter turn", builtinCall(builtinQuatXform, {tempVector(0, 0, r, r), tempVector(1, 0, 0, 0)}), {0, 1, 0, 0}},
    };
    for (const Row& row : rows) {
        // The type is checked first, and a mismatch ends the test, because the next line reads the
        // cell as a vector.
        ASSERT_EQ(row.got.type, typeVector) << row.label;
        Vector4 v = *valueVectorCell(row.got);
        // Compared with a tolerance because the cosine of half a float pi is tiny but not exactly
        // 0.
        EXPECT_NEAR(v.x, row.want.x, 1e-5) << row.label;
        EXPECT_NEAR(v.y, row.want.y, 1e-5) << row.label;
        EXPECT_NEAR(v.z, row.want.z, 1e-5) << row.label;
        EXPECT_NEAR(v.w, row.want.w, 1e-5) << row.label;
    }
}

// The end points are the callers' own storage; a point with fewer than two
// floats of it is refused and nothing is written anywhere.
TEST_F(VectorBuiltins, ClipMovesEndPointsInPlace) {
    Value box = tempVector(0, 0, 10, 10);
    // Just the first two floats of a point take part; z and w stay. From (-10,-5) to (10,15) the
    // line is y = x + 5, so it enters at (0,5) and leaves at (5,10). A result of 0 does not
    // promise untouched points: (-10,20) is first moved to x = 0 and only then found to lie above
    // the box.
    struct Row {
        const char* label;
        Value b, a;
        const char* want;  // result, then B and A afterwards
    } rows[] = {
        {"left end clipped", tempVector(-5, 5, 1, 1), tempVector(5, 5, 2, 2), "1 (0,5,1,1) (5,5,2,2)"},
        {"wholly left", tempVector(-5, 20, 0, 0), tempVector(-1, 20, 0, 0), "0 (-5,20,0,0) (-1,20,0,0)"},
        {"both ends clipped", tempFloats({-10, -5}), tempFloats({10, 15}), "1 [f0,f5] [f5,f10]"},
        {"right to left", tempFloats({15, 5}), tempFloats({5, 5}), "1 [f10,f5] [f5,f5]"},
        {"vertical inside", tempFloats({3, -5}), tempFloats({3, 15}), "1 [f3,f0] [f3,f10]"},
        {"vertical outside", tempFloats({11, -5}), tempFloats({11, 15}), "0 [f11,f-5] [f11,f15]"},
        {"on the edge stays", tempFloats({0, 0}), tempFloats({10, 10}), "1 [f0,f0] [f10,f10]"},
        {"wholly left, floats", tempFloats({-10, 20}), tempFloats({-5, 20}), "0 [f-10,f20] [f-5,f20]"},
        {"x moved then y outside", tempFloats({-10, 20}), tempFloats({5, 20}), "0 [f0,f20] [f5,f20]"},
        {"vectors array point", tempVectors({{-5, 5, 7, 7}}), tempFloats({5, 5}), "1 [(0,5,7,7)] [f5,f5]"},
        {"float point refused", tempFloat(1), tempFloats({5, 5}), "0 f1 [f5,f5]"},
        {"short array refused", tempFloats({-5, 5}), tempFloats({5}), "0 [f-5,f5] [f5]"},
        {"integer point refused", tempFloats({-5, 5}), tempInt(3), "0 [f-5,f5] 3"},
    };
    for (const Row& row : rows) {
        // The call has a statement of its own so that it has surely run before the points are
        // rendered; inside one expression the order would not be certain.
        std::string got = builtinRun(builtinLineClipBox, {box, row.b, row.a});
        EXPECT_EQ(got + " " + renderValue(row.b) + " " + renderValue(row.a), row.want) << row.label;
    }
}

// The result is the number of triangles, and the output gets three corner numbers for each,
// counted from 1: the square gives (4,1,2) and (2,3,4).
TEST_F(VectorBuiltins, TriangulateWritesTheCallersArray) {
    Value square = tempFloats({0, 0, 1, 0, 1, 1, 0, 1});
    Value out = globalVariable("out", typeIntegers);
    EXPECT_EQ(builtinRun(builtinShapeTriangulate, {out, square}), "2");
    EXPECT_EQ(renderValue(out), "[4,1,2,2,3,4]");

    // A longer array keeps its block and its elements beyond the new count.
    Value longer = globalCopy("longer", tempInts({9, 9, 9, 9, 9, 9, 9, 9}));
    EXPECT_EQ(builtinRun(builtinShapeTriangulate, {longer, tempFloats({0, 0, 1, 0, 0, 1})}), "1");
    EXPECT_EQ(renderValue(longer), "[3,1,2]");
    // Index 5 lies past the new count of 3 but within the block of eight, which was kept, so the
    // old 9 is still there to read.
    EXPECT_EQ(valueTypedCell<int32_t>(longer)->data[5], 9);

    // Collinear points fail only after the output has been sized for one triangle, which leaves
    // three zeros in a fresh variable. Too few points, or an argument of the wrong type, are
    // turned down earlier and the output keeps what it had.
    struct Row {
        const char* label;
        Value o, points;
        const char* want;
    } rows[] = {
        {"collinear fails, new slots zero", globalVariable("o1", typeIntegers), tempFloats({0, 0, 1, 1, 2, 2}),
         "0 [0,0,0]"},
        {"two points leave the output", globalCopy("o2", tempInts({5})), tempFloats({0, 0, 1, 1}), "0 [5]"},
        {"points not floats", globalCopy("o3", tempInts({5})), tempInts({0, 0, 1, 0, 0, 1}), "0 [5]"},
        {"output not integers", globalCopy("o4", tempFloats({5})), square, "0 [f5]"},
    };
    for (const Row& row : rows) {
        // The output is rendered after this call, so the text shows what the handler left in the
        // variable.
        std::string got = builtinRun(builtinShapeTriangulate, {row.o, row.points});
        EXPECT_EQ(got + " " + renderValue(row.o), row.want) << row.label;
    }
}

}  // namespace
