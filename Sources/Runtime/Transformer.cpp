#include "Runtime/Transformer.h"

#include "Runtime/Attention.h"
#include "Runtime/Kernels/ComputePool.h"
#include "Runtime/Memory.h"
#include "Runtime/ModelLoadError.h"
#include "Runtime/SafeTensors.h"
#include "Runtime/VectorMath.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <stdexcept>
#include <string>

namespace moxly::rt {

namespace {

std::string shapeText(std::initializer_list<int64_t> dims)
{
    std::string out = "[";
    bool first = true;
    for (int64_t d : dims) {
        if (!first) out += ", ";
        out += std::to_string(d);
        first = false;
    }
    return out + "]";
}

void requireShape(const TensorView& t, std::initializer_list<int64_t> dims, const std::string& why = {})
{
    if (t.shape != std::vector<int64_t>(dims))
        throw ModelLoadError("The tensor " + t.name + " has the shape " + t.shapeText() + " but " + shapeText(dims)
                             + " was expected" + (why.empty() ? "" : " " + why) + ".");
}

// Dot product with eight independent running sums, added up in a fixed order.
inline float dot(const float* a, const float* b, int64_t n)
{
    float acc[8] = {0, 0, 0, 0, 0, 0, 0, 0};
    int64_t i = 0;
    for (; i + 8 <= n; i += 8)
        for (int j = 0; j < 8; ++j) acc[j] += a[i + j] * b[i + j];
    for (; i < n; ++i) acc[i & 7] += a[i] * b[i];
    return ((acc[0] + acc[1]) + (acc[2] + acc[3])) + ((acc[4] + acc[5]) + (acc[6] + acc[7]));
}

// out = x * rsqrt(mean(x^2) + eps) * weight, for one row.
inline void rmsNorm(const float* x, const float* weight, int64_t n, double eps, float* out)
{
    const float meanSquare = dot(x, x, n) / float(n);
    const float scale = 1.0f / std::sqrt(meanSquare + float(eps));
    for (int64_t i = 0; i < n; ++i) out[i] = (x[i] * scale) * weight[i];
}

// Runs fn over [0, count) on the pool when the work is large enough to pay for the hand-off.
template <typename Fn>
void forEach(ComputePool& pool, int64_t count, int64_t workPerItem, Fn&& fn)
{
    if (count <= 1 || count * workPerItem < 16384) {
        fn(int64_t(0), count);
        return;
    }
    pool.parallelFor(count, fn);
}

} // namespace

Transformer::Transformer(const ModelConfig& config, const TensorStore& tensors, ComputePool& pool)
    : config_(config)
{
    const ModelConfig& c = config_;
    const std::string& p = c.weightPrefix;
    const int64_t qWidth = c.heads * c.headDim;
    const int64_t kvWidth = c.kvHeads * c.headDim;

    embedding_ = loadLinear(tensors, p + "embed_tokens", c.vocabSize, c.hiddenSize, pool);

    const bool hasHead = tensors.find(c.headPrefix + ".weight") != nullptr;
    // Qwen2 follows the configuration (a tied model's stray head is ignored); Ministral
    // conversions do not declare it reliably, so there the weights decide.
    const bool tied = c.family == ModelFamily::Ministral3 ? !hasHead : c.tieWordEmbeddings.value_or(!hasHead);
    if (!tied) {
        if (!hasHead)
            throw ModelLoadError("The weights have no output head (" + c.headPrefix + ".weight) and the configuration does not tie it to the embedding.");
        head_ = loadLinear(tensors, c.headPrefix, c.vocabSize, c.hiddenSize, pool);
    }

    layers_.resize(size_t(c.layers));
    for (int64_t i = 0; i < c.layers; ++i) {
        const std::string l = p + "layers." + std::to_string(i) + ".";
        Layer& layer = layers_[size_t(i)];
        layer.inputNorm = loadVector(tensors, l + "input_layernorm.weight", c.hiddenSize);
        layer.postNorm = loadVector(tensors, l + "post_attention_layernorm.weight", c.hiddenSize);
        layer.q = loadLinear(tensors, l + "self_attn.q_proj", qWidth, c.hiddenSize, pool);
        layer.k = loadLinear(tensors, l + "self_attn.k_proj", kvWidth, c.hiddenSize, pool);
        layer.v = loadLinear(tensors, l + "self_attn.v_proj", kvWidth, c.hiddenSize, pool);
        layer.o = loadLinear(tensors, l + "self_attn.o_proj", c.hiddenSize, qWidth, pool);
        layer.gate = loadLinear(tensors, l + "mlp.gate_proj", c.intermediateSize, c.hiddenSize, pool);
        layer.up = loadLinear(tensors, l + "mlp.up_proj", c.intermediateSize, c.hiddenSize, pool);
        layer.down = loadLinear(tensors, l + "mlp.down_proj", c.hiddenSize, c.intermediateSize, pool);
        if (c.attentionBias) {
            layer.qBias = loadVector(tensors, l + "self_attn.q_proj.bias", qWidth);
            layer.kBias = loadVector(tensors, l + "self_attn.k_proj.bias", kvWidth);
            layer.vBias = loadVector(tensors, l + "self_attn.v_proj.bias", kvWidth);
        }
    }
    finalNorm_ = loadVector(tensors, p + "norm.weight", c.hiddenSize);

    // Rotary frequencies (half-split rotation), with YaRN's blend of interpolated and original ones.
    const int64_t d = c.headDim;
    const double base = c.rope.theta;
    invFreq_.resize(size_t(d / 2));
    double low = 0, high = 0;
    if (c.rope.yarn) {
        auto correction = [&](double rotations) {
            return d * std::log(double(c.rope.originalMaxPositions) / (rotations * 2 * M_PI)) / (2 * std::log(base));
        };
        low = std::max(std::floor(correction(c.rope.betaFast)), 0.0);
        high = std::min(std::ceil(correction(c.rope.betaSlow)), double(d - 1));
        if (low == high) high += 0.001;
        auto mscale = [&](double m) { return c.rope.factor <= 1 ? 1.0 : 0.1 * m * std::log(c.rope.factor) + 1.0; };
        ropeScale_ = float(mscale(c.rope.mscale) / mscale(c.rope.mscaleAllDim));
    }
    for (int64_t i = 0; i < d / 2; ++i) {
        const double original = std::pow(base, -2.0 * double(i) / double(d));
        double inv = original;
        if (c.rope.yarn) {
            const double ramp = std::clamp((double(i) - low) / (high - low), 0.0, 1.0);
            inv = (1 - ramp) * original + ramp * original / c.rope.factor;
        }
        invFreq_[size_t(i)] = float(inv);
    }
    for (int64_t kh = 0; kh < c.kvHeads; ++kh) {
        const int64_t first = kh * (c.heads / c.kvHeads), end = first + c.heads / c.kvHeads;
        for (int64_t hh = first; hh < end; hh += 2)
            headPairs_.emplace_back(hh, hh + 1 < end ? hh + 1 : -1);
    }
    Memory::addExternal(weightBytes_);
}

Transformer::~Transformer()
{
    Memory::removeExternal(weightBytes_);
}

int64_t Transformer::logitsWidth() const
{
    return head_ ? head_->rows() : embedding_.rows();
}

KVCache Transformer::makeCache() const
{
    return KVCache(config_.layers, config_.kvHeads, config_.headDim);
}

std::vector<float> Transformer::loadVector(const TensorStore& tensors, const std::string& name, int64_t size)
{
    const TensorView& t = tensors.get(name);
    requireShape(t, {size});
    weightBytes_ += size_t(size) * sizeof(float);
    return t.toFloats();
}

WeightMatrix Transformer::loadLinear(const TensorStore& tensors, const std::string& path, int64_t out, int64_t in,
                                     ComputePool& pool)
{
    const TensorView& weight = tensors.get(path + ".weight");
    const TensorView* scales = tensors.find(path + ".scales");
    const auto declared = config_.quantFor(path);
    WeightMatrix matrix;
    try {
        if (!scales) {
            // As in the converter's loader, the weights decide whether a module is quantised; only
            // an entry naming this very module insists.
            if (auto own = config_.quantOverrides.find(path); own != config_.quantOverrides.end() && own->second)
                throw ModelLoadError("The configuration says " + path + " is quantised, but the weights have no "
                                     + path + ".scales.");
            if (!weight.isFloat())
                throw ModelLoadError("The tensor " + weight.name + " has the type " + weight.typeName
                                     + " but is not quantised; a float type was expected.");
            requireShape(weight, {out, in});
            matrix = WeightMatrix::fromFloat({weight.data, weight.scalarType(), out, in}, &pool);
        } else {
            const TensorView& biases = tensors.get(path + ".biases");
            if (weight.type != DataType::U32)
                throw ModelLoadError("The quantised tensor " + weight.name + " has the type " + weight.typeName
                                     + "; U32 was expected.");
            if (!scales->isFloat() || biases.type != scales->type)
                throw ModelLoadError("The quantisation scales and biases of " + path
                                     + " must share one float type (F16, BF16 or F32).");
            if (declared && !*declared)
                throw ModelLoadError("The configuration says " + path + " is not quantised, but the weights are.");
            if (weight.shape.size() != 2 || scales->shape.size() != 2 || weight.shape[1] == 0 || scales->shape[1] == 0)
                throw ModelLoadError("The quantised tensor " + weight.name + " has the shape " + weight.shapeText()
                                     + ", which does not fit a matrix of " + shapeText({out, in}) + ".");
            int bits, group;
            if (declared) {
                bits = (*declared)->bits;
                group = (*declared)->groupSize;
            } else {
                // Nothing declared: read the format off the shapes.
                bits = int(32 * weight.shape[1] / in);
                group = int(in / scales->shape[1]);
            }
            const std::string format = std::to_string(bits) + "-bit weights in groups of " + std::to_string(group);
            if (bits != 4 && bits != 8)
                throw ModelLoadError("The tensor " + weight.name + " holds " + std::to_string(bits)
                                     + "-bit weights; only 4-bit and 8-bit weights are supported.");
            if (group != 32 && group != 64 && group != 128)
                throw ModelLoadError("The tensor " + weight.name + " uses quantisation groups of " + std::to_string(group)
                                     + "; only groups of 32, 64 or 128 are supported.");
            if (in % group != 0)
                throw ModelLoadError("The tensor " + weight.name + " has " + std::to_string(in)
                                     + " inputs, which is not a multiple of its group size " + std::to_string(group) + ".");
            requireShape(weight, {out, in * bits / 32}, "for " + format);
            requireShape(*scales, {out, in / group}, "for " + format);
            requireShape(biases, {out, in / group}, "for " + format);
            matrix = WeightMatrix::fromQuantized({weight.data, scales->data, biases.data, scales->scalarType(), out, in,
                                                  bits, group},
                                                 &pool);
        }
    } catch (const std::invalid_argument& e) {
        throw ModelLoadError("The weights of " + path + " can't be used: " + e.what());
    }
    // The prepared matrix holds its own copy: keep the mapped file's pages from doubling the
    // memory a load needs.
    weight.releasePages();
    if (scales) {
        scales->releasePages();
        tensors.get(path + ".biases").releasePages();
    }
    weightBytes_ += matrix.bytes();
    return matrix;
}

void Transformer::forward(const int32_t* tokens, int64_t n, KVCache::State& cache, bool allPositions, float* logits,
                          ComputePool& pool, const StopCheck& stop) const
{
    const ModelConfig& c = config_;
    const int64_t H = c.hiddenSize;
    const int64_t hd = c.headDim;
    const int64_t qWidth = c.heads * hd;
    const int64_t kvWidth = c.kvHeads * hd;
    const int64_t I = c.intermediateSize;
    const int64_t group = c.heads / c.kvHeads;
    const int64_t vocab = embedding_.rows();
    if (n <= 0) throw std::invalid_argument("a forward pass needs at least one token");
    for (int64_t i = 0; i < n; ++i) {
        if (tokens[i] < 0 || tokens[i] >= vocab)
            throw std::out_of_range("the token id " + std::to_string(tokens[i]) + " is outside the vocabulary");
    }

    int64_t start;
    {
        std::lock_guard lock(cache.mutex);
        start = cache.stored;
    }
    cache.reserve(start + n);
    const int64_t total = start + n;

    FloatBuffer x(size_t(n * H)), h(size_t(n * H)), q(size_t(n * qWidth)), k(size_t(n * kvWidth)),
        v(size_t(n * kvWidth)), attn(size_t(n * qWidth)), gate(size_t(n * I)), up(size_t(n * I));

    for (int64_t i = 0; i < n; ++i) embedding_.row(tokens[i], x.data() + i * H);

    // Per-span results of the split attention (few queries over many keys).
    const int64_t maxSpans = attentionSpans(total);
    const bool splitAttention = maxSpans > 1 && n * c.heads < 2 * pool.threads();
    std::vector<AttentionSpan> spanResults(splitAttention ? size_t(n * c.heads * maxSpans) : 0);
    FloatBuffer spanSums = splitAttention ? FloatBuffer(size_t(n * c.heads * maxSpans * hd)) : FloatBuffer();

    const float attnScale = 1.0f / std::sqrt(float(hd));
    const int64_t halfDim = hd / 2;
    // Rotation angles of every new position, shared by all heads and layers.
    FloatBuffer cosines(static_cast<size_t>(n * halfDim)), sines(static_cast<size_t>(n * halfDim));
    for (int64_t i = 0; i < n; ++i) {
        for (int64_t j = 0; j < halfDim; ++j) {
            const float angle = float(start + i) * invFreq_[size_t(j)];
            cosines[size_t(i * halfDim + j)] = std::cos(angle);
            sines[size_t(i * halfDim + j)] = std::sin(angle);
        }
    }
    auto rotate = [&](float* vec, int64_t row) {
        const float* cs = cosines.data() + row * halfDim;
        const float* sn = sines.data() + row * halfDim;
        for (int64_t j = 0; j < halfDim; ++j) {
            const float a = vec[j] * ropeScale_, b = vec[j + halfDim] * ropeScale_;
            vec[j] = a * cs[j] - b * sn[j];
            vec[j + halfDim] = a * sn[j] + b * cs[j];
        }
    };

    for (size_t li = 0; li < layers_.size(); ++li) {
        if (stop && stop())
            throw PassStopped();
        const Layer& L = layers_[li];
        forEach(pool, n, H, [&](int64_t b, int64_t e) {
            for (int64_t i = b; i < e; ++i) rmsNorm(x.data() + i * H, L.inputNorm.data(), H, c.rmsNormEps, h.data() + i * H);
        });
        const MatmulTarget qkv[] = {{&L.q, q.data()}, {&L.k, k.data()}, {&L.v, v.data()}};
        matmulMany(qkv, h.data(), n, pool);

        // Biases, rotary embedding, query scaling by position; keys and values go to the cache.
        forEach(pool, n, qWidth + kvWidth, [&](int64_t b, int64_t e) {
            for (int64_t i = b; i < e; ++i) {
                const int64_t pos = start + i;
                float* qi = q.data() + i * qWidth;
                float* ki = k.data() + i * kvWidth;
                float* vi = v.data() + i * kvWidth;
                if (!L.qBias.empty()) {
                    for (int64_t j = 0; j < qWidth; ++j) qi[j] += L.qBias[size_t(j)];
                    for (int64_t j = 0; j < kvWidth; ++j) ki[j] += L.kBias[size_t(j)];
                    for (int64_t j = 0; j < kvWidth; ++j) vi[j] += L.vBias[size_t(j)];
                }
                float qScale = attnScale;
                if (c.queryScaleBeta != 0.0)
                    qScale *= float(1.0 + c.queryScaleBeta * std::log1p(double(pos / c.queryScaleOriginal)));
                for (int64_t hh = 0; hh < c.heads; ++hh) {
                    float* qh = qi + hh * hd;
                    rotate(qh, i);
                    for (int64_t j = 0; j < hd; ++j) qh[j] *= qScale;
                }
                for (int64_t kh = 0; kh < c.kvHeads; ++kh) {
                    rotate(ki + kh * hd, i);
                    std::memcpy(cache.keys(int64_t(li), kh) + pos * hd, ki + kh * hd, size_t(hd) * sizeof(float));
                    std::memcpy(cache.values(int64_t(li), kh) + pos * hd, vi + kh * hd, size_t(hd) * sizeof(float));
                }
            }
        });

        // Attention: query i sees keys 0..start+i; keys are summed in order, whatever the batch.
        // Query heads go in pairs that read the same key-value head. With few queries (a single
        // token) each pair's spans of keys are shared out on their own and combined afterwards;
        // the result is the same either way.
        const int64_t pairs = int64_t(headPairs_.size());
        // Pair p of query i, its outputs where outOf(head) says.
        auto pairOf = [&](int64_t i, int64_t p, float* scores, int64_t room, auto outOf) {
            const auto [a, b] = headPairs_[size_t(p)];
            HeadPair heads{};
            heads.q[0] = q.data() + i * qWidth + a * hd;
            heads.q[1] = b < 0 ? nullptr : q.data() + i * qWidth + b * hd;
            heads.scores[0] = scores;
            heads.scores[1] = scores + room;
            heads.out[0] = outOf(a);
            heads.out[1] = b < 0 ? nullptr : outOf(b);
            return heads;
        };
        if (splitAttention) {
            const int64_t spans = maxSpans;
            forEach(pool, n * pairs * spans, kAttentionSpan * hd * 4, [&](int64_t b, int64_t e) {
                std::vector<float> scores(static_cast<size_t>(2 * kAttentionSpan));
                for (int64_t t = b; t < e; ++t) {
                    const int64_t query = t / spans, span = t % spans;
                    const int64_t i = query / pairs, p = query % pairs;
                    const int64_t visible = start + i + 1;
                    if (span >= attentionSpans(visible))
                        continue;
                    auto slot = [&](int64_t head) { return (i * c.heads + head) * spans + span; };
                    const HeadPair heads = pairOf(i, p, scores.data(), kAttentionSpan,
                                                  [&](int64_t head) { return spanSums.data() + slot(head) * hd; });
                    const auto [ha, hb] = headPairs_[size_t(p)];
                    AttentionSpan results[2];
                    attendSpanPair(heads, cache.keys(int64_t(li), ha / group), cache.values(int64_t(li), ha / group),
                                   span, visible, hd, results);
                    spanResults[size_t(slot(ha))] = results[0];
                    if (hb >= 0)
                        spanResults[size_t(slot(hb))] = results[1];
                }
            });
            for (int64_t query = 0; query < n * c.heads; ++query) {
                const int64_t i = query / c.heads, hh = query % c.heads;
                combineSpans(spanResults.data() + query * spans, spanSums.data() + query * spans * hd,
                             attentionSpans(start + i + 1), hd, attn.data() + i * qWidth + hh * hd);
            }
        } else {
            forEach(pool, n * pairs, total * hd * 4, [&](int64_t b, int64_t e) {
                const int64_t room = std::min(total, kAttentionSpan);
                std::vector<float> scores(static_cast<size_t>(2 * room));
                for (int64_t t = b; t < e; ++t) {
                    const int64_t i = t / pairs, p = t % pairs;
                    const int64_t kh = headPairs_[size_t(p)].first / group;
                    const HeadPair heads = pairOf(i, p, scores.data(), room,
                                                  [&](int64_t head) { return attn.data() + i * qWidth + head * hd; });
                    attendPair(heads, cache.keys(int64_t(li), kh), cache.values(int64_t(li), kh), start + i + 1, hd);
                }
            });
        }

        matmul(L.o, attn.data(), n, h.data(), pool);
        for (int64_t i = 0; i < n * H; ++i) x[size_t(i)] += h[size_t(i)];

        forEach(pool, n, H, [&](int64_t b, int64_t e) {
            for (int64_t i = b; i < e; ++i) rmsNorm(x.data() + i * H, L.postNorm.data(), H, c.rmsNormEps, h.data() + i * H);
        });
        const MatmulTarget gateUp[] = {{&L.gate, gate.data()}, {&L.up, up.data()}};
        matmulMany(gateUp, h.data(), n, pool);
        // Vectorised, a single token's gate is quicker done here than handed to the pool.
        forEach(pool, n * I, 1, [&](int64_t b, int64_t e) { swiglu(gate.data() + b, up.data() + b, e - b); });
        matmul(L.down, gate.data(), n, h.data(), pool);
        for (int64_t i = 0; i < n * H; ++i) x[size_t(i)] += h[size_t(i)];
    }

    const int64_t rows = allPositions ? n : 1;
    const float* last = x.data() + (n - rows) * H;
    for (int64_t i = 0; i < rows; ++i) rmsNorm(last + i * H, finalNorm_.data(), H, c.rmsNormEps, h.data() + i * H);
    matmul(head_ ? *head_ : embedding_, h.data(), rows, logits, pool);

    std::lock_guard lock(cache.mutex);
    cache.stored = total;
}

} // namespace moxly::rt
