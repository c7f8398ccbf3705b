#include "render/spans_test.h"

#include "render/span_source.h"

// Every comparison is spanTestLoop<Incoming, Test, Write>: the reader gives
// the incoming value of pixel i, the test byte becomes byte AND pass, and the
// writing forms store the incoming value where the byte stayed set. Stores
// write the old word back elsewhere, so the loops have no branches.

namespace {

inline uint32_t stepDepth(uint32_t value, int32_t step) { return value + static_cast<uint32_t>(step); }

// The test texture word plus the flat depth, wrapping.
struct TextureDepth {
    const uint32_t* row;
    uint32_t depth;
    explicit TextureDepth(SpanSource* src) : row(src->pixels), depth(src->flatValue) {}
    uint32_t next(int32_t i) { return row[i] + depth; }
    void finish(SpanSource*) {}
};

struct FlatDepth {
    uint32_t depth;
    explicit FlatDepth(SpanSource* src) : depth(src->flatValue) {}
    uint32_t next(int32_t) { return depth; }
    void finish(SpanSource*) {}
};

// Channel 0, stepped after every pixel.
struct InterpDepth {
    uint32_t depth;
    int32_t step;
    explicit InterpDepth(SpanSource* src) : depth(static_cast<uint32_t>(src->value[0])), step(src->step[0]) {}
    uint32_t next(int32_t) {
        uint32_t v = depth;
        depth = stepDepth(depth, step);
        return v;
    }
    void finish(SpanSource* src) { src->value[0] = static_cast<int32_t>(depth); }
};

// A row of incoming values: the scratch row of the test-write composite.
struct RowDepth {
    const uint32_t* row;
    explicit RowDepth(SpanSource* src) : row(src->pixels) {}
    uint32_t next(int32_t i) { return row[i]; }
    void finish(SpanSource*) {}
};

template <int32_t Test>
inline uint8_t testPasses(uint32_t stored, uint32_t incoming) {
    if constexpr (Test == spanTestLess) return stored < incoming;
    else if constexpr (Test == spanTestLessEqual) return stored <= incoming;
    else if constexpr (Test == spanTestEqual) return stored == incoming;
    else if constexpr (Test == spanTestGreater) return stored > incoming;
    else if constexpr (Test == spanTestGreaterEqual) return stored >= incoming;
    else return stored != incoming;
}

template <class Incoming, int32_t Test, bool Write>
void spanTestLoop(SpanContext* ctx, SpanSource* src, int32_t n) {
    Incoming in(src);
    uint32_t* stored = ctx->testRow;
    uint8_t* pass = ctx->testBytes;
    for (int32_t i = 0; i < n; i++) {
        uint32_t v = in.next(i);
        uint32_t s = stored[i];
        uint8_t p = pass[i] & testPasses<Test>(s, v);
        pass[i] = p;
        if constexpr (Write) stored[i] = p ? v : s;
    }
    in.finish(src);
}

template <class Incoming>
void depthWrite(SpanContext* ctx, SpanSource* src, int32_t n) {
    Incoming in(src);
    uint32_t* stored = ctx->testRow;
    for (int32_t i = 0; i < n; i++) stored[i] = in.next(i);
    in.finish(src);
}

template <class Incoming, bool Write, int32_t Test>
constexpr SpanFunction testEntry() {
    if constexpr (Test == spanTestNone) return &spanNoop;
    else return &spanTestLoop<Incoming, Test, Write>;
}

template <class Incoming, bool Write>
constexpr SpanTestTable testTable() {
    return spanTableFrom<kTestCount>([](auto test) { return testEntry<Incoming, Write, decltype(test)::value>(); });
}

}  // namespace

constexpr SpanTestTable testTableTexture = testTable<TextureDepth, false>();
constexpr SpanTestTable testTableFlat = testTable<FlatDepth, false>();
constexpr SpanTestTable testTableInterp = testTable<InterpDepth, false>();
constexpr SpanTestTable testTableRow = testTable<RowDepth, false>();
constexpr SpanTestTable testTableFlatWrite = testTable<FlatDepth, true>();
constexpr SpanTestTable testTableInterpWrite = testTable<InterpDepth, true>();

void depthWriteFlat(SpanContext* ctx, SpanSource* src, int32_t n) { depthWrite<FlatDepth>(ctx, src, n); }
void depthWriteTexture(SpanContext* ctx, SpanSource* src, int32_t n) { depthWrite<TextureDepth>(ctx, src, n); }
void depthWriteInterp(SpanContext* ctx, SpanSource* src, int32_t n) { depthWrite<InterpDepth>(ctx, src, n); }
