// The neural network's "allocate": Network, Input and Output sized from the
// topology; a topology whose weights or widest layer pass the element limit
// is refused with one line in the default log and the arrays stay as they are.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/limits.h"
#include "objects/native_classes.h"
#include "script/call_record.h"
#include "tests/objects/default_log_support.h"

namespace {

// Drives the network's "allocate" through the same call record a script would use and reads the
// result back as array sizes and log text. Net owns one object and its four arrays: setTopology
// fills the layer widths, allocate sizes the rest from them, and counts reports the sizes as one
// string. Each case starts from a network already sized for 2, 3, 1, so a refused call can be told
// from one that emptied the arrays.
struct Net {
    NeuralObject object;
    ~Net() {
        arrayRelease(object.input);
        arrayRelease(object.output);
        arrayRelease(object.topology);
        arrayRelease(object.network);
    }
    void setTopology(const std::vector<int32_t>& layers) {
        arrayRelease(object.topology);
        arrayInit(object.topology, int32_t(layers.size()));
        for (size_t i = 0; i < layers.size(); i++) object.topology.data[i] = layers[i];
    }
    void allocate() {
        CallRecord r{};
        r.calledName = atomIntern("allocate");
        neuralNativeMethod(&object, &r);
    }
    std::string counts() const {
        auto n = [](const auto& a) { return std::to_string(a.data ? a.count : 0); };
        return n(object.network) + " " + n(object.input) + " " + n(object.output);
    }
};

TEST(NeuralNetwork, AllocateSizesTheArraysWithinTheElementLimit) {
    const int32_t limit = int32_t(kMaxScriptElements);
    struct Case {
        const char* label;
        std::vector<int32_t> topology;
        const char* counts;  // network, input, output after the call
        const char* log;
    } cases[] = {
        {"two, three, one", {2, 3, 1}, "13 3 3", ""},
        {"one layer as wide as the limit", {limit}, "0 16777216 16777216", ""},
        {"one layer of two billion", {2000000000}, "13 3 3",
         "neural allocate refused: 0 weights and layers of 2000000000 exceed 16777216 values\n"},
        {"an output layer past the limit", {1, limit + 1}, "13 3 3",
         "neural allocate refused: 33554434 weights and layers of 16777217 exceed 16777216 values\n"},
        {"weights that would pass 64 bits", {2000000000, 2000000000, 2000000000, 2000000000, 2000000000}, "13 3 3",
         "neural allocate refused: 4000000002000000000 weights and layers of 2000000000 exceed 16777216 values\n"},
        {"weights past the limit", {4096, 4096}, "13 3 3",
         "neural allocate refused: 16781312 weights and layers of 4096 exceed 16777216 values\n"},
    };
    // One capture serves all the cases, so each case has to take its own text out before the next
    // begins.
    logtest::DefaultLogCapture log;
    for (const Case& c : cases) {
        Net net;
        // Sizes come to (2 + 1) * 3 + (3 + 1) * 1 = 13 weights, one extra per neuron, and 3 values
        // for the widest layer.
        net.setTopology({2, 3, 1});
        net.allocate();
        // Drops whatever the preparing call logged, so the later comparison sees the case's own
        // call alone.
        log.take();
        net.setTopology(c.topology);
        net.allocate();
        EXPECT_EQ(net.counts(), c.counts) << c.label;
        EXPECT_EQ(log.take(), c.log) << c.label;
    }
}

}  // namespace
