#pragma once
// Test spans: compare an incoming value with the word stored in the test
// target (a depth buffer of 32-bit words), clear the test byte of every pixel
// that fails, and where asked store the incoming value. Comparisons are
// "stored OP incoming" on unsigned words; the masked colour spans that run
// afterwards honour the bytes.
#include <cstdint>

#include "render/span.h"

// Test indices, as brushes store them.
enum SpanTest : int32_t {
    spanTestNone = 0,
    spanTestLess = 1,
    spanTestLessEqual = 2,
    spanTestEqual = 3,
    spanTestGreater = 4,
    spanTestGreaterEqual = 5,
    spanTestNotEqual = 6,
};

static_assert(spanTestNotEqual + 1 == kTestCount, "one table entry per test");
