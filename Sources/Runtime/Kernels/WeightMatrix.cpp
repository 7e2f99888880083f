#include "Runtime/Kernels/WeightMatrix.h"

#include "Runtime/Kernels/ComputePool.h"
#include "Runtime/Kernels/KernelTable.h"
#include "Runtime/Kernels/WeightHeap.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>
#include <stdexcept>
#include <string>


namespace moxly::rt {

using kern::Layout;
using kern::Packing;
using kern::Table;

namespace {

void requireArgument(bool ok, const std::string& message)
{
    if (!ok)
        throw std::invalid_argument("weight matrix: " + message);
}

// Four nibbles n0..n3 (n0 lowest) of a 16-bit value to the low nibbles of four bytes.
uint32_t spreadNibbles(uint32_t v)
{
    v = (v | (v << 8)) & 0x00FF00FFu;
    return (v | (v << 4)) & 0x0F0F0F0Fu;
}

void storeLittleEndian(uint8_t* p, uint32_t v)
{
    const uint8_t bytes[4] = {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)};
    std::memcpy(p, bytes, 4);
}

// ---- kernel choice -------------------------------------------------------------------------

bool cpuHas(KernelIsa isa)
{
#if defined(__x86_64__)
    __builtin_cpu_init();
    switch (isa) {
    case KernelIsa::Portable:
        return true;
    case KernelIsa::Avx2:
        return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma") && __builtin_cpu_supports("f16c");
    case KernelIsa::Avx512:
        return __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw")
               && __builtin_cpu_supports("avx512vl") && __builtin_cpu_supports("avx512vnni")
               && __builtin_cpu_supports("f16c") && __builtin_cpu_supports("fma");
    }
    return false;
#else
    return isa == KernelIsa::Portable;
#endif
}

const Table* compiledTable(KernelIsa isa)
{
    switch (isa) {
    case KernelIsa::Portable: return &kern::portableTable();
    case KernelIsa::Avx2: return kern::avx2Table();
    case KernelIsa::Avx512: return kern::avx512Table();
    }
    return nullptr;
}

WeightMatrix checkMatrix(int bits, ScalarType type)
{
    const int64_t rows = 21, cols = 128;   // three tiles, the last one partial
    std::vector<uint8_t> packed(size_t(rows * cols * bits / 8));
    uint32_t state = 777u + uint32_t(bits);
    for (uint8_t& b : packed) {
        state = state * 1664525u + 1013904223u;
        b = uint8_t(state >> 24);
    }
    const int64_t groups = rows * cols / 64;
    std::vector<uint8_t> scales(size_t(groups) * scalarSize(type)), biases(scales.size());
    for (int64_t g = 0; g < groups; ++g) {
        const float s = 0.01f + 0.001f * float(g % 7), b = -0.1f + 0.01f * float(g % 5);
        if (type == ScalarType::F32) {
            std::memcpy(scales.data() + 4 * g, &s, 4);
            std::memcpy(biases.data() + 4 * g, &b, 4);
        } else {
            const uint16_t hs = type == ScalarType::F16 ? floatToHalf(s) : floatToBfloat16(s);
            const uint16_t hb = type == ScalarType::F16 ? floatToHalf(b) : floatToBfloat16(b);
            std::memcpy(scales.data() + 2 * g, &hs, 2);
            std::memcpy(biases.data() + 2 * g, &hb, 2);
        }
    }
    return WeightMatrix::fromQuantized({packed.data(), scales.data(), biases.data(), type, rows, cols, bits, 64});
}

// A vector variant's quantised product serves a code width only after it has given the portable
// kernels' results on a few small products of that width (within float rounding): some variants
// cannot be run on the machines they are built on, and a wrong one must never answer.
bool agreesWithPortable(const Table& t, int bits)
{
    const Table& reference = kern::portableTable();
    const int64_t n = 5, cols = 128;
    std::vector<float> x(size_t(n * cols));
    uint32_t state = 12345;
    for (float& v : x) {
        state = state * 1664525u + 1013904223u;
        v = float(int(state >> 24) - 128) / 64.0f;
    }
    std::vector<int8_t> q(x.size());
    std::vector<float> d(x.size() / kern::kBlock), sums(d.size());
    reference.quantizeRows(x.data(), n, cols, q.data(), d.data(), sums.data());
    const kern::QuantizedRows qx{q.data(), d.data(), sums.data(), cols};
    for (ScalarType type : {ScalarType::F16, ScalarType::BF16, ScalarType::F32}) {
        const WeightMatrix m = checkMatrix(bits, type);
        const Layout& L = m.data().layout;
        std::vector<float> want(size_t(n * L.rows)), got(want.size());
        reference.matmulQuantized(L, qx, n, 0, L.tiles, want.data());
        t.matmulQuantized(L, qx, n, 0, 1, got.data());          // a tile on its own
        t.matmulQuantized(L, qx, n, 1, L.tiles, got.data());    // and the rest together
        float scale = 0;
        for (float v : want)
            scale = std::max(scale, std::fabs(v));
        for (size_t i = 0; i < want.size(); ++i)
            if (!(std::fabs(want[i] - got[i]) <= 1e-4f * scale))
                return false;
    }
    return true;
}

// What a variant may do on this CPU: run at all, and serve each code width with its own product.
struct Fitness {
    const Table* table = nullptr;   // null: not compiled in or not supported by the CPU
    bool q4 = false, q8 = false;
    bool serves(Packing p) const { return table && (p == Packing::Q4 ? q4 : q8); }
};

const Fitness& fitness(KernelIsa isa)
{
    // The per-variant units are built for their instructions, so nothing of theirs (not even the
    // table getter) runs before the CPU is known to have them.
    static const std::array<Fitness, 3> all = [] {
        std::array<Fitness, 3> f{};
        f[0] = {&kern::portableTable(), true, true};
        for (KernelIsa isa : {KernelIsa::Avx2, KernelIsa::Avx512}) {
            if (!cpuHas(isa) || !compiledTable(isa))
                continue;
            const Table* t = compiledTable(isa);
            f[int(isa)] = {t, agreesWithPortable(*t, 4), agreesWithPortable(*t, 8)};
        }
        return f;
    }();
    return all[int(isa)];
}

const Table* tableFor(KernelIsa isa)
{
    return fitness(isa).table;
}

// Tells once, on the error stream, about a code width whose product failed its check.
void reportRejected()
{
    static const bool once = [] {
        for (KernelIsa isa : {KernelIsa::Avx2, KernelIsa::Avx512}) {
            const Fitness& f = fitness(isa);
            for (int bits : {4, 8})
                if (f.table && !f.serves(bits == 4 ? Packing::Q4 : Packing::Q8))
                    std::fprintf(stderr,
                                 "moxly: the %s kernels gave wrong results for %d-bit weights on this CPU; "
                                 "those products use other kernels\n",
                                 kernelName(isa), bits);
        }
        return true;
    }();
    (void)once;
}

const Table* chooseTable()
{
    reportRejected();
    if (const char* wanted = std::getenv("MOXLY_KERNELS")) {
        for (KernelIsa isa : {KernelIsa::Portable, KernelIsa::Avx2, KernelIsa::Avx512})
            if (std::strcmp(wanted, kernelName(isa)) == 0)
                if (const Table* t = tableFor(isa))
                    return t;
    }
    for (KernelIsa isa : {KernelIsa::Avx512, KernelIsa::Avx2})
        if (const Table* t = tableFor(isa))
            return t;
    return &kern::portableTable();
}

// Rows of x from which the AVX-512 product is used; below it (single tokens, short runs) the AVX2
// one streams the weights faster. The two give the same bits, so the choice cannot change a result.
constexpr int64_t kWideProductRows = 4;

// The quantised product for one matrix under the active variant.
using QuantizedKernel = decltype(Table::matmulQuantized);
QuantizedKernel quantizedKernel(const Table& active, Packing packing, int64_t n)
{
    const Fitness& avx2 = fitness(KernelIsa::Avx2);
    if (active.isa == KernelIsa::Avx512) {
        const Fitness& avx512 = fitness(KernelIsa::Avx512);
        if (avx512.serves(packing) && (n >= kWideProductRows || !avx2.serves(packing)))
            return avx512.table->matmulQuantized;
        if (avx2.serves(packing))
            return avx2.table->matmulQuantized;
    } else if (active.isa == KernelIsa::Avx2 && avx2.serves(packing)) {
        return avx2.table->matmulQuantized;
    }
    return kern::portableTable().matmulQuantized;
}

// Per calling thread: activations quantised for the current product.
struct QuantScratch {
    std::vector<int8_t> q;
    std::vector<float> d, s;

    // Room for `values` codes and `blocks` scales and sums. Room left over from a long prompt is
    // given back once a much shorter product comes, so it does not stay resident between prompts.
    void fit(size_t values, size_t blocks)
    {
        if (q.capacity() > kKeptScratch && q.capacity() > 4 * values) {
            q = {};
            d = {};
            s = {};
        }
        q.resize(values);
        d.resize(blocks);
        s.resize(blocks);
    }
    static constexpr size_t kKeptScratch = size_t(256) << 10;
};
thread_local QuantScratch tlsScratch;

constexpr int64_t kFloatRowsPerUnit = 16;   // float matrix rows per unit of parallel work

} // namespace

namespace {
std::atomic<const Table*> gActive{nullptr};
}

const Table& kern::activeTable()
{
    const Table* t = gActive.load(std::memory_order_acquire);
    if (!t) {
        const Table* chosen = chooseTable();
        if (gActive.compare_exchange_strong(t, chosen, std::memory_order_acq_rel))
            t = chosen;
    }
    return *t;
}

// ---- WeightMatrix ------------------------------------------------------------------------------

WeightMatrix::WeightMatrix()
    : d_(std::make_unique<Data>())
{
}

WeightMatrix::~WeightMatrix()
{
    if (d_)
        WeightHeap::release(d_->storage, d_->storageBytes);
}

WeightMatrix::WeightMatrix(WeightMatrix&& other) noexcept
    : d_(std::move(other.d_))
{
    other.d_ = std::make_unique<Data>();
}

WeightMatrix& WeightMatrix::operator=(WeightMatrix&& other) noexcept
{
    if (this != &other) {
        WeightHeap::release(d_->storage, d_->storageBytes);
        d_ = std::move(other.d_);
        other.d_ = std::make_unique<Data>();
    }
    return *this;
}

int64_t WeightMatrix::rows() const { return d_->layout.rows; }
int64_t WeightMatrix::cols() const { return d_->layout.cols; }
size_t WeightMatrix::bytes() const { return d_->storageBytes; }
bool WeightMatrix::isQuantized() const { return d_->layout.packing != Packing::Float && d_->storage; }
const WeightMatrix::Data& WeightMatrix::data() const { return *d_; }

WeightMatrix WeightMatrix::fromQuantized(const QuantizedSource& src, ComputePool* pool)
{
    requireArgument(src.packed && src.scales && src.biases, "missing weight, scale or offset data");
    requireArgument(src.rows > 0 && src.cols > 0, "empty shape");
    requireArgument(src.bits == 4 || src.bits == 8, "unsupported bit width " + std::to_string(src.bits));
    requireArgument(src.groupSize == 32 || src.groupSize == 64 || src.groupSize == 128,
                    "unsupported group size " + std::to_string(src.groupSize));
    requireArgument(src.cols % src.groupSize == 0, "input size " + std::to_string(src.cols)
                                                       + " is not a multiple of the group size "
                                                       + std::to_string(src.groupSize));

    const int64_t groups = src.cols / src.groupSize;
    const int blocksPerGroup = src.groupSize / kern::kBlock;
    const size_t ss = scalarSize(src.scaleType);
    const size_t blockBytes = src.bits == 4 ? 128 : 256;

    WeightMatrix m;
    Layout& L = m.d_->layout;
    L.packing = src.bits == 4 ? Packing::Q4 : Packing::Q8;
    L.type = src.scaleType;
    L.rows = src.rows;
    L.cols = src.cols;
    L.bits = src.bits;
    L.groupSize = src.groupSize;
    L.tiles = (src.rows + kern::kTileRows - 1) / kern::kTileRows;
    L.groupBytes = 2 * kern::kTileRows * ss + size_t(blocksPerGroup) * blockBytes;
    L.tileBytes = size_t(groups) * L.groupBytes;
    const size_t total = size_t(L.tiles) * L.tileBytes;
    m.d_->storage = WeightHeap::allocate(total);
    m.d_->storageBytes = total;
    L.base = m.d_->storage;

    const auto* packed = static_cast<const uint8_t*>(src.packed);
    const auto* scales = static_cast<const uint8_t*>(src.scales);
    const auto* biases = static_cast<const uint8_t*>(src.biases);
    const size_t packedRowBytes = size_t(src.cols) * size_t(src.bits) / 8;
    const size_t scaleRowBytes = size_t(groups) * ss;

    auto repackTiles = [&](int64_t tileBegin, int64_t tileEnd) {
        for (int64_t t = tileBegin; t < tileEnd; ++t) {
            uint8_t* tile = m.d_->storage + size_t(t) * L.tileBytes;
            std::memset(tile, 0, L.tileBytes);   // rows past the end stay zero
            for (int l = 0; l < kern::kTileRows; ++l) {
                const int64_t r = t * kern::kTileRows + l;
                if (r >= src.rows)
                    break;
                const uint8_t* prow = packed + size_t(r) * packedRowBytes;
                for (int64_t g = 0; g < groups; ++g) {
                    uint8_t* group = tile + size_t(g) * L.groupBytes;
                    std::memcpy(group + l * ss, scales + size_t(r) * scaleRowBytes + size_t(g) * ss, ss);
                    std::memcpy(group + (kern::kTileRows + l) * ss, biases + size_t(r) * scaleRowBytes + size_t(g) * ss,
                                ss);
                    uint8_t* blocks = group + 2 * kern::kTileRows * ss;
                    for (int b = 0; b < blocksPerGroup; ++b) {
                        const int64_t k0 = g * src.groupSize + int64_t(b) * kern::kBlock;
                        uint8_t* dst = blocks + size_t(b) * blockBytes + l * 4;
                        if (src.bits == 4) {
                            // Inputs 4j..4j+3 (bytes 2j, 2j+1) go to the low nibbles, inputs
                            // 16+4j..16+4j+3 (bytes 8+2j, 9+2j) to the high nibbles of lane l.
                            const uint8_t* s = prow + k0 / 2;
                            for (int j = 0; j < 4; ++j) {
                                const uint32_t word = spreadNibbles(uint32_t(s[2 * j]) | uint32_t(s[2 * j + 1]) << 8)
                                                      | spreadNibbles(uint32_t(s[8 + 2 * j]) | uint32_t(s[9 + 2 * j]) << 8) << 4;
                                storeLittleEndian(dst + j * 32, word);
                            }
                        } else {
                            const uint8_t* s = prow + k0;
                            for (int c = 0; c < 8; ++c) {
                                uint32_t word;
                                std::memcpy(&word, s + 4 * c, 4);
                                word ^= 0x80808080u;
                                std::memcpy(dst + c * 32, &word, 4);
                            }
                        }
                    }
                }
            }
        }
    };
    if (pool && L.tiles > 64)
        pool->parallelFor(L.tiles, repackTiles);
    else
        repackTiles(0, L.tiles);
    return m;
}

WeightMatrix WeightMatrix::fromFloat(const FloatSource& src, ComputePool* pool)
{
    requireArgument(src.data != nullptr, "missing data");
    requireArgument(src.rows > 0 && src.cols > 0, "empty shape");
    WeightMatrix m;
    Layout& L = m.d_->layout;
    L.packing = Packing::Float;
    L.type = src.type;
    L.rows = src.rows;
    L.cols = src.cols;
    const size_t total = size_t(src.rows) * size_t(src.cols) * scalarSize(src.type);
    m.d_->storage = WeightHeap::allocate(total);
    m.d_->storageBytes = total;
    L.base = m.d_->storage;
    constexpr size_t kPiece = size_t(4) << 20;
    const auto* from = static_cast<const uint8_t*>(src.data);
    auto copy = [&](int64_t b, int64_t e) {
        const size_t begin = size_t(b) * kPiece, end = std::min(total, size_t(e) * kPiece);
        std::memcpy(m.d_->storage + begin, from + begin, end - begin);
    };
    const int64_t pieces = int64_t((total + kPiece - 1) / kPiece);
    if (pool)
        pool->parallelFor(pieces, copy);
    else
        copy(0, pieces);
    return m;
}

void WeightMatrix::row(int64_t r, float* out) const
{
    const Layout& L = d_->layout;
    if (r < 0 || r >= L.rows)
        throw std::out_of_range("weight matrix: row " + std::to_string(r) + " out of range");
    if (L.packing == Packing::Float) {
        convertToFloat(L.base + size_t(r) * size_t(L.cols) * scalarSize(L.type), L.type, L.cols, out);
        return;
    }
    const size_t ss = scalarSize(L.type);
    const int64_t t = r / kern::kTileRows;
    const int l = int(r % kern::kTileRows);
    const int64_t groups = L.cols / L.groupSize;
    const int blocksPerGroup = L.groupSize / kern::kBlock;
    const size_t blockBytes = L.packing == Packing::Q4 ? 128 : 256;
    const uint8_t* tile = L.base + size_t(t) * L.tileBytes;
    for (int64_t g = 0; g < groups; ++g) {
        const uint8_t* group = tile + size_t(g) * L.groupBytes;
        const float scale = readScalar(group + l * ss, L.type);
        const float offset = readScalar(group + (kern::kTileRows + l) * ss, L.type);
        const uint8_t* blocks = group + 2 * kern::kTileRows * ss;
        for (int b = 0; b < blocksPerGroup; ++b) {
            const uint8_t* blk = blocks + size_t(b) * blockBytes;
            float* o = out + g * L.groupSize + int64_t(b) * kern::kBlock;
            for (int k = 0; k < kern::kBlock; ++k) {
                const int c = k / 4, e = k % 4;
                int q;
                if (L.packing == Packing::Q4) {
                    const uint8_t byte = blk[(c % 4) * 32 + l * 4 + e];
                    q = c < 4 ? (byte & 0x0F) : (byte >> 4);
                } else {
                    q = int(blk[c * 32 + l * 4 + e] ^ 0x80);
                }
                o[k] = scale * float(q) + offset;
            }
        }
    }
}

// ---- products ----------------------------------------------------------------------------------

void matmul(const WeightMatrix& w, const float* x, int64_t n, float* y, ComputePool& pool)
{
    const MatmulTarget target{&w, y};
    matmulMany(std::span<const MatmulTarget>(&target, 1), x, n, pool);
}

void matmulMany(std::span<const MatmulTarget> targets, const float* x, int64_t n, ComputePool& pool)
{
    if (targets.empty() || n <= 0)
        return;
    const int64_t cols = targets[0].w->cols();
    bool anyQuantized = false;
    for (const MatmulTarget& t : targets) {
        requireArgument(t.w && t.y && t.w->rows() > 0, "matmul with an empty matrix or no output");
        requireArgument(t.w->cols() == cols, "matmul targets read inputs of different sizes");
        anyQuantized = anyQuantized || t.w->isQuantized();
    }
    requireArgument(x != nullptr, "matmul without input");
    const Table& table = kern::activeTable();

    kern::QuantizedRows qx{nullptr, nullptr, nullptr, cols};
    if (anyQuantized) {
        QuantScratch& scratch = tlsScratch;
        const int64_t blocks = cols / kern::kBlock;
        scratch.fit(size_t(n * cols), size_t(n * blocks));
        int8_t* q = scratch.q.data();
        float* d = scratch.d.data();
        float* s = scratch.s.data();
        if (n * cols >= (int64_t(1) << 16)) {
            pool.parallelFor(n, [&](int64_t b, int64_t e) {
                table.quantizeRows(x + b * cols, e - b, cols, q + b * cols, d + b * blocks, s + b * blocks);
            });
        } else {
            table.quantizeRows(x, n, cols, q, d, s);
        }
        qx = {q, d, s, cols};
    }

    // Units of parallel work: tiles of quantised matrices, runs of rows of float ones, numbered
    // across all targets in order.
    auto unitsOf = [](const WeightMatrix& w) {
        const Layout& L = w.data().layout;
        return L.packing == Packing::Float ? (L.rows + kFloatRowsPerUnit - 1) / kFloatRowsPerUnit : L.tiles;
    };
    int64_t totalUnits = 0;
    for (const MatmulTarget& t : targets)
        totalUnits += unitsOf(*t.w);

    pool.parallelFor(totalUnits, [&](int64_t begin, int64_t end) {
        int64_t first = 0;
        for (const MatmulTarget& t : targets) {
            const int64_t units = unitsOf(*t.w);
            const int64_t b = std::max(begin, first), e = std::min(end, first + units);
            if (b < e) {
                const Layout& L = t.w->data().layout;
                if (L.packing == Packing::Float)
                    table.matmulFloat(L, x, n, (b - first) * kFloatRowsPerUnit,
                                      std::min(L.rows, (e - first) * kFloatRowsPerUnit), t.y);
                else
                    quantizedKernel(table, L.packing, n)(L, qx, n, b - first, e - first, t.y);
            }
            first += units;
            if (first >= end)
                break;
        }
    });
}

// ---- kernel choice -----------------------------------------------------------------------------

const char* kernelName(KernelIsa isa)
{
    switch (isa) {
    case KernelIsa::Portable: return "portable";
    case KernelIsa::Avx2: return "avx2";
    case KernelIsa::Avx512: return "avx512";
    }
    return "?";
}

const char* kernelName()
{
    return kern::activeTable().name;
}

bool kernelServes(KernelIsa isa, int bits)
{
    return fitness(isa).serves(bits == 4 ? Packing::Q4 : Packing::Q8);
}

std::vector<KernelIsa> supportedKernelIsas()
{
    std::vector<KernelIsa> out;
    for (KernelIsa isa : {KernelIsa::Portable, KernelIsa::Avx2, KernelIsa::Avx512})
        if (tableFor(isa))
            out.push_back(isa);
    return out;
}

KernelIsa activeKernelIsa()
{
    return kern::activeTable().isa;
}

void setActiveKernelIsa(KernelIsa isa)
{
    const Table* t = tableFor(isa);
    requireArgument(t != nullptr, std::string("kernels '") + kernelName(isa) + "' are not supported on this CPU");
    gActive.store(t, std::memory_order_release);
}

// ---- bandwidth ---------------------------------------------------------------------------------

double measureReadBandwidth(ComputePool& pool, size_t bytes)
{
    constexpr size_t kChunk = size_t(1) << 20;
    bytes = std::max(kChunk, bytes / kChunk * kChunk);
    uint8_t* buffer = WeightHeap::allocate(bytes);
    const int64_t chunks = int64_t(bytes / kChunk);
    pool.parallelFor(chunks, [&](int64_t b, int64_t e) {
        for (int64_t c = b; c < e; ++c)
            std::memset(buffer + size_t(c) * kChunk, int(c & 0x7F) + 1, kChunk);
    });
    const Table& table = kern::activeTable();
    std::atomic<uint64_t> sink{0};
    double best = 0;
    for (int pass = 0; pass < 6; ++pass) {
        const auto start = std::chrono::steady_clock::now();
        pool.parallelFor(chunks, [&](int64_t b, int64_t e) {
            uint64_t v = 0;
            for (int64_t c = b; c < e; ++c)
                v += table.readBytes(buffer + size_t(c) * kChunk, kChunk);
            sink.fetch_add(v, std::memory_order_relaxed);
        });
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        if (seconds > 0)
            best = std::max(best, double(bytes) / seconds);
    }
    WeightHeap::release(buffer, bytes);
    return sink.load() == 0 ? best : best;   // the sum keeps the reads from being optimised away
}

} // namespace moxly::rt
