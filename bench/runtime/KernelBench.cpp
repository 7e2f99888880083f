// Matrix products of a whole model's shape, without the rest of the forward pass: what the kernels
// alone reach for one token (decode) and for a 512-token prompt.
#include "BenchShapes.h"

#include "Runtime/Kernels/ComputePool.h"
#include "Runtime/Kernels/WeightMatrix.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

namespace moxly::bench {

using namespace moxly::rt;

namespace {

uint64_t nextRandom(uint64_t& state)
{
    state ^= state << 13;
    state ^= state >> 7;
    state ^= state << 17;
    return state;
}

// A random 4-bit matrix with F16 scales and offsets in groups of 64, as the model files hold it.
WeightMatrix randomQuantized(int64_t rows, int64_t cols, uint64_t seed)
{
    std::vector<uint64_t> packed(size_t(rows * cols / 16));
    uint64_t state = seed * 0x9E3779B97F4A7C15ull + 1;
    for (uint64_t& v : packed)
        v = nextRandom(state);
    const int64_t groups = rows * cols / 64;
    std::vector<uint16_t> scales(static_cast<size_t>(groups)), biases(static_cast<size_t>(groups));
    for (int64_t g = 0; g < groups; ++g) {
        const uint64_t r = nextRandom(state);
        scales[size_t(g)] = floatToHalf(0.002f + float(r & 0xFFFF) * 1e-7f);
        biases[size_t(g)] = floatToHalf(-0.02f - float((r >> 16) & 0xFFFF) * 1e-7f);
    }
    return WeightMatrix::fromQuantized({packed.data(), scales.data(), biases.data(), ScalarType::F16, rows, cols, 4, 64});
}

double seconds(std::chrono::steady_clock::time_point since)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

struct Layer {
    WeightMatrix q, k, v, o, gate, up, down;
};

} // namespace

KernelFigures runKernelBench(const ModelShape& s, int threads, bool verbose)
{
    ComputePool pool(threads);
    std::vector<Layer> layers;
    uint64_t seed = 1;
    for (int l = 0; l < s.layers; ++l) {
        Layer L;
        L.q = randomQuantized(s.hidden, s.hidden, seed++);
        L.k = randomQuantized(s.kvWidth(), s.hidden, seed++);
        L.v = randomQuantized(s.kvWidth(), s.hidden, seed++);
        L.o = randomQuantized(s.hidden, s.hidden, seed++);
        L.gate = randomQuantized(s.ffn, s.hidden, seed++);
        L.up = randomQuantized(s.ffn, s.hidden, seed++);
        L.down = randomQuantized(s.hidden, s.ffn, seed++);
        layers.push_back(std::move(L));
    }
    const WeightMatrix head = randomQuantized(s.vocab, s.hidden, seed++);
    size_t bytes = head.bytes();
    for (const Layer& L : layers)
        for (const WeightMatrix* w : {&L.q, &L.k, &L.v, &L.o, &L.gate, &L.up, &L.down})
            bytes += w->bytes();

    const int64_t maxRows = 512;
    std::vector<float> x(size_t(maxRows * std::max(s.hidden, s.ffn)), 0.01f);
    for (size_t i = 0; i < x.size(); ++i)
        x[i] = float(int(i % 97) - 48) * 0.01f;
    std::vector<float> q(size_t(maxRows * s.hidden)), k(size_t(maxRows * s.kvWidth())), v(k.size());
    std::vector<float> gate(size_t(maxRows * s.ffn)), up(gate.size()), out(size_t(maxRows * s.hidden));
    std::vector<float> logits(size_t(s.vocab));

    // One pass over every matrix of the model for n rows; the head only for the last row.
    auto pass = [&](int64_t n) {
        for (const Layer& L : layers) {
            const MatmulTarget qkv[] = {{&L.q, q.data()}, {&L.k, k.data()}, {&L.v, v.data()}};
            matmulMany(qkv, x.data(), n, pool);
            matmul(L.o, x.data(), n, out.data(), pool);
            const MatmulTarget gu[] = {{&L.gate, gate.data()}, {&L.up, up.data()}};
            matmulMany(gu, x.data(), n, pool);
            matmul(L.down, x.data(), n, out.data(), pool);
        }
        matmul(head, x.data(), 1, logits.data(), pool);
    };

    double bestDecode = 1e9;
    for (int round = 0; round < 5; ++round) {
        const auto start = std::chrono::steady_clock::now();
        for (int t = 0; t < 16; ++t)
            pass(1);
        bestDecode = std::min(bestDecode, seconds(start) / 16);
    }
    double bestPrefill = 1e9;
    for (int round = 0; round < 3; ++round) {
        const auto start = std::chrono::steady_clock::now();
        pass(512);
        bestPrefill = std::min(bestPrefill, seconds(start));
    }
    if (verbose)
        std::fprintf(stderr, "kernels %s: decode %.3f ms/token, prefill 512 %.1f ms\n", kernelName(),
                     bestDecode * 1e3, bestPrefill * 1e3);
    result("matmul_decode_tok_s", 1.0 / bestDecode);
    result("matmul_decode_gb_s", double(bytes) / bestDecode / 1e9);
    result("matmul_prefill_512_tok_s", 512.0 / bestPrefill);
    KernelFigures f;
    f.weightBytesPerToken = double(bytes);
    return f;
}

} // namespace moxly::bench
