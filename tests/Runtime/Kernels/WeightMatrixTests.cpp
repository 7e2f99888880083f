#include "Runtime/Kernels/ComputePool.h"
#include "Runtime/Kernels/WeightMatrix.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>
#include <stdexcept>
#include <vector>

using namespace moxly::rt;

namespace {

// A quantised matrix in the file layout, with random codes, scales and offsets.
struct QuantFixture {
    int64_t rows, cols;
    int bits, groupSize;
    ScalarType type;
    std::vector<uint32_t> packed;
    std::vector<uint8_t> scales, biases;   // raw values of `type`

    QuantFixture(int64_t rows_, int64_t cols_, int bits_, int groupSize_, ScalarType type_, uint32_t seed)
        : rows(rows_), cols(cols_), bits(bits_), groupSize(groupSize_), type(type_)
    {
        std::mt19937 rng(seed);
        const int64_t perWord = 32 / bits;
        packed.assign(size_t(rows * cols / perWord), 0);
        std::uniform_int_distribution<uint32_t> code(0, (1u << bits) - 1);
        for (int64_t r = 0; r < rows; ++r)
            for (int64_t k = 0; k < cols; ++k)
                packed[size_t((r * cols + k) / perWord)] |= code(rng) << ((k % perWord) * bits);
        std::uniform_real_distribution<float> scale(0.001f, 0.05f), offset(-0.4f, 0.1f);
        for (int64_t i = 0; i < rows * (cols / groupSize); ++i) {
            put(scales, scale(rng));
            put(biases, offset(rng));
        }
    }
    void put(std::vector<uint8_t>& out, float v) const
    {
        uint8_t raw[4];
        if (type == ScalarType::F32) {
            std::memcpy(raw, &v, 4);
        } else {
            const uint16_t h = type == ScalarType::F16 ? floatToHalf(v) : floatToBfloat16(v);
            std::memcpy(raw, &h, 2);
        }
        out.insert(out.end(), raw, raw + scalarSize(type));
    }
    float get(const std::vector<uint8_t>& v, int64_t i) const
    {
        float f;
        convertToFloat(v.data() + size_t(i) * scalarSize(type), type, 1, &f);
        return f;
    }
    QuantizedSource source() const { return {packed.data(), scales.data(), biases.data(), type, rows, cols, bits, groupSize}; }
    int code(int64_t r, int64_t k) const
    {
        const int64_t perWord = 32 / bits;
        return int((packed[size_t((r * cols + k) / perWord)] >> ((k % perWord) * bits)) & ((1u << bits) - 1));
    }
    // The file format's dequantisation, in float as the runtime does it.
    float weight(int64_t r, int64_t k) const
    {
        const int64_t g = r * (cols / groupSize) + k / groupSize;
        return get(scales, g) * float(code(r, k)) + get(biases, g);
    }
};

std::vector<float> randomInput(int64_t n, int64_t cols, uint32_t seed)
{
    std::mt19937 rng(seed);
    std::normal_distribution<float> dist(0.0f, 1.0f);
    std::vector<float> x(size_t(n * cols));
    for (float& v : x)
        v = dist(rng);
    std::fill(x.begin(), x.begin() + std::min<int64_t>(32, cols), 0.0f);   // an all-zero block
    return x;
}

// Checks y against a double-precision product with the dequantised weights. Activations are
// quantised to 8 bits per block of 32, which bounds the error of the scale term by half a step of
// each block times the weights' scaled codes; the offset term uses exact input sums.
void expectCloseToReference(const QuantFixture& f, const std::vector<float>& x, int64_t n, const std::vector<float>& y,
                            const std::string& what)
{
    for (int64_t i = 0; i < n; ++i) {
        const float* xr = x.data() + i * f.cols;
        for (int64_t r = 0; r < f.rows; ++r) {
            double ref = 0, bound = 0, magnitude = 0;
            for (int64_t b = 0; b < f.cols / 32; ++b) {
                float amax = 0;
                for (int k = 0; k < 32; ++k)
                    amax = std::max(amax, std::fabs(xr[b * 32 + k]));
                for (int k = 0; k < 32; ++k) {
                    const int64_t kk = b * 32 + k;
                    const double w = f.weight(r, kk);
                    ref += w * xr[kk];
                    magnitude += std::fabs(w * xr[kk]);
                    const double scaled = f.get(f.scales, r * (f.cols / f.groupSize) + kk / f.groupSize) * f.code(r, kk);
                    bound += std::fabs(scaled) * (amax / 127.0 / 2.0);
                }
            }
            const double tolerance = bound + 1e-5 * magnitude + 1e-6;
            ASSERT_NEAR(y[size_t(i * f.rows + r)], ref, tolerance) << what << " x row " << i << " out " << r;
        }
    }
}

std::string describe(const QuantFixture& f)
{
    static const char* names[] = {"F32", "F16", "BF16"};
    return std::to_string(f.rows) + "x" + std::to_string(f.cols) + " bits " + std::to_string(f.bits) + " group "
           + std::to_string(f.groupSize) + " " + names[int(f.type)];
}

// Runs a test body once with each kernel variant this CPU supports, restoring the active one.
template <class Body>
void forEachKernel(Body body)
{
    const KernelIsa original = activeKernelIsa();
    for (KernelIsa isa : supportedKernelIsas()) {
        setActiveKernelIsa(isa);
        SCOPED_TRACE(kernelName(isa));
        body(isa);
    }
    setActiveKernelIsa(original);
}

} // namespace

TEST(WeightMatrix, QuantizedProductsMatchTheReference)
{
    ComputePool pool(3);
    forEachKernel([&](KernelIsa) {
        uint32_t seed = 1;
        for (int bits : {4, 8})
            for (int group : {32, 64, 128})
                for (ScalarType type : {ScalarType::F32, ScalarType::F16, ScalarType::BF16}) {
                    // 13 rows: a full tile plus a partial one; two groups of inputs.
                    const QuantFixture f(13, 2 * group, bits, group, type, seed++);
                    const WeightMatrix w = WeightMatrix::fromQuantized(f.source());
                    ASSERT_EQ(w.rows(), 13);
                    ASSERT_EQ(w.cols(), 2 * group);
                    for (int64_t n : {1, 6}) {
                        const auto x = randomInput(n, f.cols, seed++);
                        std::vector<float> y(size_t(n * f.rows), NAN);
                        matmul(w, x.data(), n, y.data(), pool);
                        expectCloseToReference(f, x, n, y, describe(f) + " n " + std::to_string(n));
                    }
                }
    });
}

TEST(WeightMatrix, RowsDequantiseExactly)
{
    for (int bits : {4, 8})
        for (ScalarType type : {ScalarType::F32, ScalarType::F16, ScalarType::BF16}) {
            const QuantFixture f(11, 192, bits, 64, type, 7);
            const WeightMatrix w = WeightMatrix::fromQuantized(f.source());
            std::vector<float> row(192);
            for (int64_t r = 0; r < f.rows; ++r) {
                w.row(r, row.data());
                for (int64_t k = 0; k < f.cols; ++k)
                    ASSERT_EQ(row[size_t(k)], f.weight(r, k)) << describe(f) << " at " << r << "," << k;
            }
            EXPECT_THROW(w.row(11, row.data()), std::out_of_range);
        }
}

TEST(WeightMatrix, FloatProductsMatchTheReference)
{
    ComputePool pool(2);
    forEachKernel([&](KernelIsa) {
        for (ScalarType type : {ScalarType::F32, ScalarType::F16, ScalarType::BF16})
            for (int64_t cols : {5, 8, 37, 96}) {
                const int64_t rows = 21;
                std::mt19937 rng{uint32_t(cols)};
                std::normal_distribution<float> dist(0.0f, 0.5f);
                std::vector<uint8_t> raw;
                std::vector<float> exact;
                for (int64_t i = 0; i < rows * cols; ++i) {
                    const QuantFixture encoder(1, 32, 4, 32, type, 0);
                    encoder.put(raw, dist(rng));
                    exact.push_back(encoder.get(raw, i));
                }
                const WeightMatrix w = WeightMatrix::fromFloat({raw.data(), type, rows, cols});
                for (int64_t n : {1, 3}) {
                    const auto x = randomInput(n, cols, 3);
                    std::vector<float> y(size_t(n * rows));
                    matmul(w, x.data(), n, y.data(), pool);
                    for (int64_t i = 0; i < n; ++i)
                        for (int64_t r = 0; r < rows; ++r) {
                            double ref = 0, magnitude = 0;
                            for (int64_t k = 0; k < cols; ++k) {
                                ref += double(exact[size_t(r * cols + k)]) * x[size_t(i * cols + k)];
                                magnitude += std::fabs(double(exact[size_t(r * cols + k)]) * x[size_t(i * cols + k)]);
                            }
                            ASSERT_NEAR(y[size_t(i * rows + r)], ref, 1e-5 * magnitude + 1e-6) << "cols " << cols;
                        }
                }
                std::vector<float> row(static_cast<size_t>(cols));
                w.row(rows - 1, row.data());
                EXPECT_TRUE(std::equal(row.begin(), row.end(), exact.end() - cols));
            }
    });
}

// Logits must not depend on how a prompt is cut into chunks, on which positions came from the cache,
// or on the number of threads: every output element must be computed the same way whatever the batch.
// With AVX-512 active, short chunks take the AVX2 products and long ones the AVX-512 products, so
// this also holds the two variants to the same bits.
TEST(WeightMatrix, ResultsAreBitIdenticalWhateverTheBatchAndThreads)
{
    // Wide enough inputs and enough rows of x that activations are quantised in parallel and rows
    // of x are taken in several passes.
    const int64_t cols = 1024, n = 70;
    const QuantFixture q4(45, cols, 4, 64, ScalarType::F16, 11);
    const QuantFixture q8(19, cols, 8, 128, ScalarType::BF16, 12);
    std::vector<uint8_t> rawFloat(size_t(27 * cols) * 2);
    for (size_t i = 0; i < rawFloat.size() / 2; ++i) {
        const uint16_t h = floatToBfloat16(std::sin(float(i)) * 0.1f);
        std::memcpy(rawFloat.data() + 2 * i, &h, 2);
    }
    std::vector<WeightMatrix> matrices;
    matrices.push_back(WeightMatrix::fromQuantized(q4.source()));
    matrices.push_back(WeightMatrix::fromQuantized(q8.source()));
    matrices.push_back(WeightMatrix::fromFloat({rawFloat.data(), ScalarType::BF16, 27, cols}));
    const auto x = randomInput(n, cols, 5);

    forEachKernel([&](KernelIsa) {
        for (const WeightMatrix& w : matrices) {
            const int64_t rows = w.rows();
            ComputePool single(1);
            std::vector<float> whole(size_t(n * rows));
            matmul(w, x.data(), n, whole.data(), single);

            for (int threads : {2, 5}) {
                ComputePool pool(threads);
                for (int64_t chunk : {1, 2, 3, 7, 65}) {
                    std::vector<float> pieces(size_t(n * rows));
                    for (int64_t i = 0; i < n; i += chunk) {
                        const int64_t m = std::min(chunk, n - i);
                        matmul(w, x.data() + i * cols, m, pieces.data() + i * rows, pool);
                    }
                    ASSERT_EQ(0, std::memcmp(whole.data(), pieces.data(), whole.size() * sizeof(float)))
                        << "rows " << rows << " threads " << threads << " chunk " << chunk;
                }
            }
        }
        // The shared-input form gives each matrix the same bits as on its own.
        ComputePool pool(3);
        std::vector<std::vector<float>> together(matrices.size()), alone(matrices.size());
        std::vector<MatmulTarget> targets;
        for (size_t m = 0; m < matrices.size(); ++m) {
            together[m].resize(size_t(n * matrices[m].rows()));
            alone[m].resize(together[m].size());
            targets.push_back({&matrices[m], together[m].data()});
            matmul(matrices[m], x.data(), n, alone[m].data(), pool);
        }
        matmulMany(targets, x.data(), n, pool);
        for (size_t m = 0; m < matrices.size(); ++m)
            EXPECT_EQ(together[m], alone[m]);
    });
}

TEST(WeightMatrix, RejectsBadShapes)
{
    const QuantFixture f(4, 64, 4, 32, ScalarType::F16, 1);
    struct Case {
        const char* what;
        void (*edit)(QuantizedSource&);
    };
    const Case cases[] = {
        {"3 bits", [](QuantizedSource& s) { s.bits = 3; }},
        {"group 16", [](QuantizedSource& s) { s.groupSize = 16; }},
        {"cols not a multiple of the group", [](QuantizedSource& s) { s.groupSize = 64; s.cols = 96; }},
        {"no rows", [](QuantizedSource& s) { s.rows = 0; }},
        {"no scales", [](QuantizedSource& s) { s.scales = nullptr; }},
    };
    for (const Case& c : cases) {
        QuantizedSource s = f.source();
        c.edit(s);
        EXPECT_THROW(WeightMatrix::fromQuantized(s), std::invalid_argument) << c.what;
    }
    EXPECT_THROW(WeightMatrix::fromFloat({nullptr, ScalarType::F32, 2, 2}), std::invalid_argument);

    ComputePool pool(1);
    const WeightMatrix a = WeightMatrix::fromQuantized(f.source());
    const QuantFixture wider(4, 128, 4, 32, ScalarType::F16, 2);
    const WeightMatrix b = WeightMatrix::fromQuantized(wider.source());
    std::vector<float> x(128), ya(4), yb(4);
    const MatmulTarget mixed[] = {{&a, ya.data()}, {&b, yb.data()}};
    EXPECT_THROW(matmulMany(mixed, x.data(), 1, pool), std::invalid_argument);
}

TEST(WeightMatrix, KernelVariantsCanBeChosen)
{
    const auto isas = supportedKernelIsas();
    ASSERT_FALSE(isas.empty());
    EXPECT_EQ(isas.front(), KernelIsa::Portable);
#if defined(__x86_64__)
    // A vector variant's product that fails its first-use check for a code width is not used for
    // it; on a CPU that has the instructions, that is a fault.
    __builtin_cpu_init();
    if (__builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma") && __builtin_cpu_supports("f16c")) {
        EXPECT_NE(std::find(isas.begin(), isas.end(), KernelIsa::Avx2), isas.end());
    }
    if (__builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") && __builtin_cpu_supports("avx512vl")
        && __builtin_cpu_supports("avx512vnni")) {
        EXPECT_NE(std::find(isas.begin(), isas.end(), KernelIsa::Avx512), isas.end());
    }
#endif
    for (KernelIsa isa : isas)
        for (int bits : {4, 8})
            EXPECT_TRUE(kernelServes(isa, bits)) << kernelName(isa) << " " << bits << "-bit";
    const KernelIsa original = activeKernelIsa();
    setActiveKernelIsa(KernelIsa::Portable);
    EXPECT_STREQ(kernelName(), "portable");
    setActiveKernelIsa(original);
}

TEST(FloatFormats, HalfConversionsRoundTripAndRound)
{
    for (uint32_t h = 0; h < 0x10000; ++h) {
        const float f = halfToFloat(uint16_t(h));
        if (std::isnan(f))
            continue;
        ASSERT_EQ(floatToHalf(f), h) << std::hex << h;
        ASSERT_EQ(floatToBfloat16(bfloat16ToFloat(uint16_t(h))), h);
    }
    EXPECT_EQ(halfToFloat(0x3C00), 1.0f);
    EXPECT_EQ(halfToFloat(0x0001), std::ldexp(1.0f, -24));
    EXPECT_EQ(floatToHalf(1.0f + std::ldexp(1.0f, -11)), 0x3C00);        // tie to even
    EXPECT_EQ(floatToHalf(1.0f + 3 * std::ldexp(1.0f, -11)), 0x3C02);
    EXPECT_EQ(floatToHalf(70000.0f), 0x7C00);
    EXPECT_EQ(floatToBfloat16(1.0f + std::ldexp(1.0f, -8)), 0x3F80);     // tie to even
    EXPECT_TRUE(std::isnan(bfloat16ToFloat(floatToBfloat16(NAN))));

    const uint16_t raw[3] = {0x3C00, 0xC000, 0x3800};
    uint8_t unaligned[7];
    std::memcpy(unaligned + 1, raw, 6);
    float out[3];
    convertToFloat(unaligned + 1, ScalarType::F16, 3, out);
    EXPECT_EQ(out[0], 1.0f);
    EXPECT_EQ(out[1], -2.0f);
    EXPECT_EQ(out[2], 0.5f);
}
