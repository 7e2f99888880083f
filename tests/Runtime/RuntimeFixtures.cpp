#include "RuntimeFixtures.h"

#include "Runtime/SafeTensors.h"

#include <nlohmann/json.hpp>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>

namespace moxly::test {

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

json readJson(const fs::path& path)
{
    std::ifstream in(path);
    return json::parse(in);
}

class PlainTokenizer : public rt::TokenizerInterface {
public:
    explicit PlainTokenizer(const std::string& folder)
    {
        const json tok = readJson(fs::path(folder) / "tokenizer.json");
        for (const auto& [text, id] : tok["model"]["vocab"].items()) add(text, id.get<int32_t>());
        for (const json& a : tok["added_tokens"]) add(a["content"].get<std::string>(), a["id"].get<int32_t>());
        const json config = readJson(fs::path(folder) / "tokenizer_config.json");
        if (config["eos_token"].is_string()) eos_ = config["eos_token"].get<std::string>();
        // Byte-level alphabet, as the writer lays it out.
        int next = 0;
        for (int b = 0; b < 256; ++b) {
            const bool printable = (b >= 0x21 && b <= 0x7e) || (b >= 0xa1 && b <= 0xac) || b >= 0xae;
            const uint32_t cp = printable ? uint32_t(b) : uint32_t(0x100 + next++);
            std::string s;
            if (cp < 0x80) s += char(cp);
            else { s += char(0xc0 | (cp >> 6)); s += char(0x80 | (cp & 0x3f)); }
            byteIds_[b] = ids_.at(s);
            idBytes_[byteIds_[b]] = char(b);
        }
    }
    std::vector<int32_t> encode(const std::string& text, bool) const override
    {
        std::vector<int32_t> out;
        for (unsigned char c : text) out.push_back(byteIds_[c]);
        return out;
    }
    std::string decode(const std::vector<int32_t>& ids, bool) const override
    {
        std::string out;
        for (int32_t id : ids)
            if (auto it = idBytes_.find(id); it != idBytes_.end()) out += it->second;
        return out;
    }
    std::optional<int32_t> tokenToId(const std::string& token) const override
    {
        auto it = ids_.find(token);
        return it == ids_.end() ? std::nullopt : std::optional<int32_t>(it->second);
    }
    std::optional<std::string> idToToken(int32_t id) const override
    {
        auto it = tokens_.find(id);
        return it == tokens_.end() ? std::nullopt : std::optional<std::string>(it->second);
    }
    std::optional<std::string> bosToken() const override { return std::nullopt; }
    std::optional<std::string> eosToken() const override { return eos_; }
    std::optional<std::string> unknownToken() const override { return std::nullopt; }

private:
    void add(const std::string& text, int32_t id)
    {
        ids_[text] = id;
        tokens_[id] = text;
    }
    std::map<std::string, int32_t> ids_;
    std::map<int32_t, std::string> tokens_;
    std::optional<std::string> eos_;
    int32_t byteIds_[256] = {};
    std::map<int32_t, char> idBytes_;
};

void rmsNorm(std::vector<float>& x, const std::vector<float>& w, double eps)
{
    double ss = 0;
    for (float v : x) ss += double(v) * v;
    const double scale = 1.0 / std::sqrt(ss / double(x.size()) + eps);
    for (size_t i = 0; i < x.size(); ++i) x[i] = float(x[i] * scale * w[i]);
}

} // namespace

rt::TokenizerLoader plainTokenizerLoader()
{
    return [](const std::string& folder) -> std::shared_ptr<rt::TokenizerInterface> {
        if (!fs::exists(fs::path(folder) / "tokenizer.json")) throw rt::TokenizerError("tokenizer.json is missing.");
        return std::make_shared<PlainTokenizer>(folder);
    };
}

std::string writeTinyModel(const std::string& folder, const modelwriter::ModelShape& shape)
{
    modelwriter::writeModel(folder, shape);
    return folder;
}

std::vector<float> ReferenceModel::Linear::apply(const std::vector<float>& x) const
{
    std::vector<float> y(static_cast<size_t>(out));
    for (int64_t r = 0; r < out; ++r) {
        double acc = bias.empty() ? 0.0 : bias[size_t(r)];
        for (int64_t c = 0; c < in; ++c) acc += double(w[size_t(r * in + c)]) * x[size_t(c)];
        y[size_t(r)] = float(acc);
    }
    return y;
}

ReferenceModel::Linear ReferenceModel::load(const void* storePtr, const std::string& path, int64_t out, int64_t in,
                                            bool bias) const
{
    const auto& store = *static_cast<const rt::TensorStore*>(storePtr);
    Linear l;
    l.out = out;
    l.in = in;
    const rt::TensorView& weight = store.get(path + ".weight");
    if (const rt::TensorView* scalesView = store.find(path + ".scales")) {
        const std::vector<float> scales = scalesView->toFloats();
        const std::vector<float> biases = store.get(path + ".biases").toFloats();
        const int64_t groups = scalesView->shape[1];
        const int64_t group = in / groups;
        const int bits = int(weight.shape[1] * 32 / in);
        const int64_t words = weight.shape[1];
        l.w.resize(size_t(out * in));
        for (int64_t r = 0; r < out; ++r)
            for (int64_t k = 0; k < in; ++k) {
                uint32_t word;
                std::memcpy(&word, weight.data + 4 * (r * words + k * bits / 32), 4);
                const uint32_t q = (word >> ((k * bits) % 32)) & ((1u << bits) - 1);
                const size_t g = size_t(r * groups + k / group);
                l.w[size_t(r * in + k)] = scales[g] * float(q) + biases[g];
            }
    } else {
        l.w = weight.toFloats();
    }
    if (bias) l.bias = store.get(path + ".bias").toFloats();
    return l;
}

ReferenceModel::ReferenceModel(const std::string& folder)
    : config_(rt::ModelConfig::load(folder))
{
    const rt::TensorStore store = rt::TensorStore::openFolder(folder);
    const auto& c = config_;
    const std::string& p = c.weightPrefix;
    vocab_ = c.vocabSize;
    const int64_t qw = c.heads * c.headDim, kvw = c.kvHeads * c.headDim;
    embedding_ = load(&store, p + "embed_tokens", vocab_, c.hiddenSize, false);
    tied_ = store.find(c.headPrefix + ".weight") == nullptr;
    if (!tied_) head_ = load(&store, c.headPrefix, vocab_, c.hiddenSize, false);
    for (int64_t i = 0; i < c.layers; ++i) {
        const std::string l = p + "layers." + std::to_string(i) + ".";
        Layer layer;
        layer.inputNorm = store.get(l + "input_layernorm.weight").toFloats();
        layer.postNorm = store.get(l + "post_attention_layernorm.weight").toFloats();
        layer.q = load(&store, l + "self_attn.q_proj", qw, c.hiddenSize, c.attentionBias);
        layer.k = load(&store, l + "self_attn.k_proj", kvw, c.hiddenSize, c.attentionBias);
        layer.v = load(&store, l + "self_attn.v_proj", kvw, c.hiddenSize, c.attentionBias);
        layer.o = load(&store, l + "self_attn.o_proj", c.hiddenSize, qw, false);
        layer.gate = load(&store, l + "mlp.gate_proj", c.intermediateSize, c.hiddenSize, false);
        layer.up = load(&store, l + "mlp.up_proj", c.intermediateSize, c.hiddenSize, false);
        layer.down = load(&store, l + "mlp.down_proj", c.hiddenSize, c.intermediateSize, false);
        layers_.push_back(std::move(layer));
    }
    finalNorm_ = store.get(p + "norm.weight").toFloats();
}

std::vector<float> ReferenceModel::logits(const std::vector<int32_t>& tokens) const
{
    const auto& c = config_;
    const int64_t n = int64_t(tokens.size()), d = c.headDim, half = d / 2;
    // Rotary frequencies straight from the definitions (YaRN: blend of original and interpolated).
    std::vector<double> inv(static_cast<size_t>(half));
    double attnFactor = 1.0;
    double low = 0, high = 0;
    if (c.rope.yarn) {
        auto corr = [&](double rot) {
            return d * std::log(double(c.rope.originalMaxPositions) / (rot * 2 * M_PI)) / (2 * std::log(c.rope.theta));
        };
        low = std::max(std::floor(corr(c.rope.betaFast)), 0.0);
        high = std::min(std::ceil(corr(c.rope.betaSlow)), double(d - 1));
        if (low == high) high += 0.001;
        auto g = [&](double m) { return c.rope.factor <= 1 ? 1.0 : 0.1 * m * std::log(c.rope.factor) + 1.0; };
        attnFactor = g(c.rope.mscale) / g(c.rope.mscaleAllDim);
    }
    for (int64_t i = 0; i < half; ++i) {
        const double base = std::pow(c.rope.theta, -2.0 * i / d);
        const double ramp = c.rope.yarn ? std::clamp((i - low) / (high - low), 0.0, 1.0) : 0.0;
        inv[size_t(i)] = (1 - ramp) * base + ramp * base / (c.rope.yarn ? c.rope.factor : 1.0);
    }
    auto rope = [&](float* v, int64_t pos) {
        for (int64_t i = 0; i < half; ++i) {
            const double a = v[i] * attnFactor, b = v[i + half] * attnFactor;
            const double t = double(pos) * inv[size_t(i)];
            v[i] = float(a * std::cos(t) - b * std::sin(t));
            v[i + half] = float(a * std::sin(t) + b * std::cos(t));
        }
    };

    std::vector<std::vector<float>> x(static_cast<size_t>(n));
    for (int64_t t = 0; t < n; ++t)
        x[size_t(t)] = std::vector<float>(embedding_.w.begin() + tokens[size_t(t)] * c.hiddenSize,
                                          embedding_.w.begin() + (tokens[size_t(t)] + 1) * c.hiddenSize);
    for (const Layer& L : layers_) {
        std::vector<std::vector<float>> q(static_cast<size_t>(n)), k(static_cast<size_t>(n)), v(static_cast<size_t>(n));
        for (int64_t t = 0; t < n; ++t) {
            std::vector<float> h = x[size_t(t)];
            rmsNorm(h, L.inputNorm, c.rmsNormEps);
            q[size_t(t)] = L.q.apply(h);
            k[size_t(t)] = L.k.apply(h);
            v[size_t(t)] = L.v.apply(h);
            const double qs = c.queryScaleBeta != 0 ? 1 + c.queryScaleBeta * std::log(1 + std::floor(double(t) / c.queryScaleOriginal)) : 1.0;
            for (int64_t hh = 0; hh < c.heads; ++hh) {
                rope(q[size_t(t)].data() + hh * d, t);
                for (int64_t j = 0; j < d; ++j) q[size_t(t)][size_t(hh * d + j)] *= float(qs);
            }
            for (int64_t kh = 0; kh < c.kvHeads; ++kh) rope(k[size_t(t)].data() + kh * d, t);
        }
        for (int64_t t = 0; t < n; ++t) {
            std::vector<float> attn(size_t(c.heads * d), 0.0f);
            for (int64_t hh = 0; hh < c.heads; ++hh) {
                const int64_t kh = hh / (c.heads / c.kvHeads);
                std::vector<double> s(size_t(t + 1));
                double mx = -INFINITY;
                for (int64_t j = 0; j <= t; ++j) {
                    double dot = 0;
                    for (int64_t e = 0; e < d; ++e) dot += double(q[size_t(t)][size_t(hh * d + e)]) * k[size_t(j)][size_t(kh * d + e)];
                    s[size_t(j)] = dot / std::sqrt(double(d));
                    mx = std::max(mx, s[size_t(j)]);
                }
                double sum = 0;
                for (double& e : s) sum += (e = std::exp(e - mx));
                for (int64_t j = 0; j <= t; ++j)
                    for (int64_t e = 0; e < d; ++e)
                        attn[size_t(hh * d + e)] += float(s[size_t(j)] / sum * v[size_t(j)][size_t(kh * d + e)]);
            }
            const std::vector<float> o = L.o.apply(attn);
            for (int64_t i = 0; i < c.hiddenSize; ++i) x[size_t(t)][size_t(i)] += o[size_t(i)];
            std::vector<float> h = x[size_t(t)];
            rmsNorm(h, L.postNorm, c.rmsNormEps);
            std::vector<float> g = L.gate.apply(h);
            const std::vector<float> u = L.up.apply(h);
            for (size_t i = 0; i < g.size(); ++i) g[i] = float(g[i] / (1 + std::exp(-double(g[i]))) * u[i]);
            const std::vector<float> down = L.down.apply(g);
            for (int64_t i = 0; i < c.hiddenSize; ++i) x[size_t(t)][size_t(i)] += down[size_t(i)];
        }
    }
    std::vector<float> out;
    for (int64_t t = 0; t < n; ++t) {
        std::vector<float> h = x[size_t(t)];
        rmsNorm(h, finalNorm_, c.rmsNormEps);
        const std::vector<float> row = (tied_ ? embedding_ : head_).apply(h);
        out.insert(out.end(), row.begin(), row.end());
    }
    return out;
}

} // namespace moxly::test
