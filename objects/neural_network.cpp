// The native methods of neural objects: "allocate" sizes the network's
// arrays from its topology, "propagate" runs the input through the layers of
// threshold neurons.
#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <cstring>

#include "core/limits.h"
#include "core/log_sink.h"
#include "core/shared_array.h"
#include "objects/native_classes.h"
#include "script/call_record.h"

namespace {

struct NeuralAtoms {
    Atom allocate, propagate;
};

const NeuralAtoms& neuralAtoms() { return atomsInterned<NeuralAtoms>("allocate", "propagate"); }

int32_t layerSize(const SharedArray<int32_t>& topology, int32_t t) {
    int32_t n = topology.data ? topology.data[t] : 0;
    return n > 0 ? n : 0;  // a negative layer has no neurons
}

int32_t layerCount(const SharedArray<int32_t>& topology) { return topology.data ? topology.count : 0; }

struct NetworkShape {
    int64_t weights;  // floats of Network
    int32_t width;    // the largest layer
};

NetworkShape networkShape(const SharedArray<int32_t>& topology) {
    NetworkShape s{0, 0};
    int32_t layers = layerCount(topology);
    for (int32_t t = 0; t < layers; t++) {
        s.width = std::max(s.width, layerSize(topology, t));
        // Once past the element limit the sum stops growing: it cannot wrap.
        if (t > 0 && countWithinLimit(s.weights))
            s.weights += int64_t(layerSize(topology, t)) * (int64_t(layerSize(topology, t - 1)) + 1);
    }
    return s;
}

// A block of its own of n floats: the old contents stay up to the new length
// and new floats are zero.
void floatsResize(SharedArray<float>& a, int32_t n) {
    int32_t old = a.data ? a.count : 0;
    arrayMakeUnique(a);
    arrayResize(a, n);
    for (int32_t i = old; i < n; i++) a.data[i] = 0.0f;
}

// The weights and the widest layer (Input and Output) must each fit the
// element limit.
bool networkShapeFits(const NetworkShape& s) {
    if (countWithinLimit(s.weights) && countWithinLimit(s.width)) return true;
    char line[160];
    snprintf(line, sizeof line, "neural allocate refused: %" PRId64 " weights and layers of %" PRId32
             " exceed %" PRId64 " values\n", s.weights, s.width, kMaxScriptElements);
    logSinkWriteText(&defaultLog, line);
    return false;
}

void neuralAllocate(NeuralObject* neural) {
    NetworkShape s = networkShape(neural->topology);
    if (!networkShapeFits(s)) return;  // the arrays are left as they are
    floatsResize(neural->network, int32_t(s.weights));
    floatsResize(neural->input, s.width);
    floatsResize(neural->output, s.width);
}

// Arrays a script gave other lengths than the topology asks for leave the
// network as it is.
void neuralPropagate(NeuralObject* neural) {
    const SharedArray<int32_t>& topology = neural->topology;
    int32_t layers = layerCount(topology);
    if (layers < 2) return;
    NetworkShape s = networkShape(topology);
    auto count = [](const SharedArray<float>& a) { return a.data ? a.count : 0; };
    if (count(neural->network) < s.weights || count(neural->input) < s.width || count(neural->output) < s.width) return;
    arrayMakeUnique(neural->input);
    arrayMakeUnique(neural->output);
    const float* network = neural->network.data;
    float* input = neural->input.data;
    float* output = neural->output.data;
    int64_t w = 0;
    for (int32_t t = 0; t + 1 < layers; t++) {
        int32_t p = layerSize(topology, t), q = layerSize(topology, t + 1);
        for (int32_t j = 0; j < q; j++) {
            float threshold = network[w++];
            float sum = 0.0f;
            for (int32_t i = 0; i < p; i++) sum = sum + input[i] * network[w + i];
            w += p;
            output[j] = sum >= threshold ? 1.0f : 0.0f;
        }
        if (t + 2 < layers) memcpy(input, output, size_t(q) * sizeof(float));
    }
}

}  // namespace

bool neuralNativeMethod(NeuralObject* neural, CallRecord* record) {
    const NeuralAtoms& k = neuralAtoms();
    if (record->calledName == k.allocate) {
        neuralAllocate(neural);
    } else if (record->calledName == k.propagate) {
        neuralPropagate(neural);
    } else {
        return false;
    }
    return true;
}
