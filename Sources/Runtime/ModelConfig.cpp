#include "Runtime/ModelConfig.h"
#include "Runtime/ModelLoadError.h"

#include <nlohmann/json.hpp>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace moxly::rt {

using nlohmann::json;
namespace fs = std::filesystem;

namespace {

constexpr int64_t kMaxDim = 1 << 20;

// Looks keys up in the text model's section first, then at the top level.
struct Keys {
    const json& top;
    const json* text;

    const json* find(const char* key) const
    {
        if (text) {
            auto it = text->find(key);
            if (it != text->end() && !it->is_null()) return &*it;
        }
        auto it = top.find(key);
        if (it != top.end() && !it->is_null()) return &*it;
        return nullptr;
    }

    int64_t integer(const char* key, std::optional<int64_t> fallback = std::nullopt, int64_t max = kMaxDim) const
    {
        const json* v = find(key);
        if (!v) {
            if (fallback) return *fallback;
            throw ModelLoadError(std::string("config.json has no \"") + key + "\".");
        }
        if (!v->is_number_integer() || v->get<int64_t>() <= 0 || v->get<int64_t>() > max)
            throw ModelLoadError(std::string("config.json has an invalid \"") + key + "\".");
        return v->get<int64_t>();
    }

    double number(const char* key, double fallback) const
    {
        const json* v = find(key);
        if (!v) return fallback;
        return numberOf(*v, key);
    }

    static double numberOf(const json& v, const char* key)
    {
        if (!v.is_number() || !std::isfinite(v.get<double>()))
            throw ModelLoadError(std::string("config.json has an invalid \"") + key + "\".");
        return v.get<double>();
    }
};

double numberIn(const json& obj, const char* key, double fallback)
{
    auto it = obj.find(key);
    if (it == obj.end() || it->is_null()) return fallback;
    return Keys::numberOf(*it, key);
}

std::vector<int32_t> idsOf(const json& v)
{
    std::vector<int32_t> out;
    auto add = [&](const json& x) {
        if (x.is_number_integer() && x.get<int64_t>() >= 0 && x.get<int64_t>() <= INT32_MAX)
            out.push_back(int32_t(x.get<int64_t>()));
    };
    if (v.is_array()) {
        for (const json& x : v) add(x);
    } else {
        add(v);
    }
    return out;
}

json parseObject(const std::string& text, const char* file)
{
    json j = json::parse(text, nullptr, false);
    if (j.is_discarded() || !j.is_object())
        throw ModelLoadError(std::string(file) + " is not a valid JSON object.");
    return j;
}

std::optional<QuantSpec> parseQuantEntry(const json& v, const std::string& what)
{
    if (v.is_boolean() && !v.get<bool>()) return std::nullopt;
    if (!v.is_object()) throw ModelLoadError("config.json has an invalid quantisation entry for " + what + ".");
    if (auto mode = v.find("mode"); mode != v.end() && !(mode->is_string() && mode->get<std::string>() == "affine"))
        throw ModelLoadError("The model uses the quantisation mode " + mode->dump()
                             + ", which is not supported (only affine quantisation is).");
    auto bits = v.find("bits");
    auto group = v.find("group_size");
    if (bits == v.end() || !bits->is_number_integer() || group == v.end() || !group->is_number_integer())
        throw ModelLoadError("config.json's quantisation entry for " + what + " lacks bits or group size.");
    // Compared as written: 4294967300 is not 4 however an int would truncate it.
    const auto is = [](const json& n, int64_t value) {
        return n.is_number_unsigned() ? n.get<uint64_t>() == uint64_t(value) : n.get<int64_t>() == value;
    };
    if (!is(*bits, 4) && !is(*bits, 8))
        throw ModelLoadError("The model is quantised to " + bits->dump()
                             + " bits; only 4-bit and 8-bit models are supported.");
    if (!is(*group, 32) && !is(*group, 64) && !is(*group, 128))
        throw ModelLoadError("The model uses quantisation groups of " + group->dump()
                             + "; only groups of 32, 64 or 128 are supported.");
    QuantSpec spec;
    spec.bits = int(bits->get<int64_t>());
    spec.groupSize = int(group->get<int64_t>());
    return spec;
}

void parseRope(ModelConfig& c, const Keys& keys)
{
    // Newer files keep everything under rope_parameters; older ones use rope_theta + rope_scaling.
    const json* params = keys.find("rope_parameters");
    const json* scaling = params ? params : keys.find("rope_scaling");
    c.rope.theta = params ? numberIn(*params, "rope_theta", keys.number("rope_theta", 1e6)) : keys.number("rope_theta", 1e6);
    if (c.rope.theta <= 1.0) throw ModelLoadError("config.json has an invalid \"rope_theta\".");
    if (const json* trad = keys.find("rope_traditional"); trad && trad->is_boolean() && trad->get<bool>())
        throw ModelLoadError("The model uses interleaved rotary embeddings, which are not supported.");
    if (!scaling) return;
    if (!scaling->is_object()) throw ModelLoadError("config.json has an invalid rotary-embedding scaling entry.");
    std::string type = "default";
    if (auto t = scaling->find("rope_type"); t != scaling->end() && t->is_string()) type = t->get<std::string>();
    else if (auto t2 = scaling->find("type"); t2 != scaling->end() && t2->is_string()) type = t2->get<std::string>();
    if (type == "yarn") {
        c.rope.yarn = true;
        c.rope.factor = numberIn(*scaling, "factor", 1.0);
        const double orig = numberIn(*scaling, "original_max_position_embeddings", 4096);
        c.rope.betaFast = numberIn(*scaling, "beta_fast", 32.0);
        c.rope.betaSlow = numberIn(*scaling, "beta_slow", 1.0);
        c.rope.mscale = numberIn(*scaling, "mscale", 1.0);
        c.rope.mscaleAllDim = numberIn(*scaling, "mscale_all_dim", 0.0);
        if (c.rope.factor <= 0 || orig < 1 || orig > 1e9 || c.rope.betaFast <= 0 || c.rope.betaSlow <= 0)
            throw ModelLoadError("config.json has invalid YaRN rotary-embedding parameters.");
        c.rope.originalMaxPositions = int64_t(orig);
    } else if (type != "default") {
        throw ModelLoadError("The model uses the rotary-embedding scaling \"" + type + "\", which is not supported.");
    }
    if (params) {
        c.queryScaleBeta = numberIn(*params, "llama_4_scaling_beta", 0.0);
        const double orig = numberIn(*params, "original_max_position_embeddings", 0.0);
        if (c.queryScaleBeta != 0.0) {
            if (orig < 1 || orig > 1e9) throw ModelLoadError("config.json lacks the original context length for query scaling.");
            c.queryScaleOriginal = int64_t(orig);
        }
    }
}

} // namespace

std::optional<std::optional<QuantSpec>> ModelConfig::quantFor(const std::string& modulePath) const
{
    if (auto bad = quantOverrideErrors.find(modulePath); bad != quantOverrideErrors.end())
        throw ModelLoadError(bad->second);
    if (auto it = quantOverrides.find(modulePath); it != quantOverrides.end()) return it->second;
    if (quantization) return quantization;
    return std::nullopt;
}

ModelConfig ModelConfig::parse(const std::string& configJson, const std::string& generationConfigJson)
{
    const json top = parseObject(configJson, "config.json");
    ModelConfig c;
    auto type = top.find("model_type");
    if (type == top.end() || !type->is_string()) throw ModelLoadError("config.json does not name a model type.");
    c.modelType = type->get<std::string>();

    const json* text = nullptr;
    if (c.modelType == "qwen2") {
        c.family = ModelFamily::Qwen2;
        c.weightPrefix = "model.";
        c.headPrefix = "lm_head";
        c.attentionBias = true;
    } else if (c.modelType == "mistral3") {
        c.family = ModelFamily::Ministral3;
        c.weightPrefix = "language_model.model.";
        c.headPrefix = "language_model.lm_head";
        if (auto tc = top.find("text_config"); tc != top.end() && !tc->is_null()) {
            if (!tc->is_object()) throw ModelLoadError("config.json has an invalid \"text_config\".");
            text = &*tc;
            auto textType = tc->find("model_type");
            if (textType != tc->end() && !(textType->is_string() && textType->get<std::string>() == "ministral3"))
                throw ModelLoadError("The model's text model type " + textType->dump() + " is not supported.");
        }
    } else {
        throw ModelLoadError("The model type \"" + c.modelType + "\" is not supported.");
    }
    const Keys keys{top, text};

    c.hiddenSize = keys.integer("hidden_size");
    c.layers = keys.integer("num_hidden_layers", std::nullopt, 1024);
    c.intermediateSize = keys.integer("intermediate_size");
    c.heads = keys.integer("num_attention_heads", std::nullopt, 4096);
    c.kvHeads = keys.integer("num_key_value_heads", c.heads, 4096);
    c.vocabSize = keys.integer("vocab_size", std::nullopt, 1 << 24);
    if (c.family == ModelFamily::Ministral3 && keys.find("head_dim")) {
        c.headDim = keys.integer("head_dim", std::nullopt, 4096);
    } else {
        if (c.hiddenSize % c.heads != 0)
            throw ModelLoadError("config.json: the hidden size is not a multiple of the number of heads.");
        c.headDim = c.hiddenSize / c.heads;
    }
    if (c.heads % c.kvHeads != 0)
        throw ModelLoadError("config.json: the number of heads is not a multiple of the number of key-value heads.");
    if (c.headDim % 2 != 0) throw ModelLoadError("config.json: the head dimension must be even.");
    c.rmsNormEps = keys.number("rms_norm_eps", c.family == ModelFamily::Qwen2 ? 1e-6 : 1e-5);
    if (c.rmsNormEps <= 0 || c.rmsNormEps > 1) throw ModelLoadError("config.json has an invalid \"rms_norm_eps\".");
    if (const json* tie = keys.find("tie_word_embeddings")) {
        if (!tie->is_boolean()) throw ModelLoadError("config.json has an invalid \"tie_word_embeddings\".");
        c.tieWordEmbeddings = tie->get<bool>();
    }

    // Sliding-window attention would need a rotating cache; such models are refused.
    if (c.family == ModelFamily::Qwen2) {
        if (const json* sw = keys.find("use_sliding_window"); sw && sw->is_boolean() && sw->get<bool>())
            throw ModelLoadError("The model uses sliding-window attention, which is not supported.");
    } else {
        const json* layerTypes = keys.find("layer_types");
        if (layerTypes && layerTypes->is_array()) {
            for (const json& t : *layerTypes) {
                if (!(t.is_string() && t.get<std::string>() == "full_attention"))
                    throw ModelLoadError("The model uses sliding-window attention, which is not supported.");
            }
        } else if (keys.find("sliding_window")) {
            throw ModelLoadError("The model uses sliding-window attention, which is not supported.");
        }
    }

    parseRope(c, keys);

    const json* quant = nullptr;
    if (auto q = top.find("quantization"); q != top.end() && !q->is_null()) quant = &*q;
    else if (text) {
        if (auto q2 = text->find("quantization"); q2 != text->end() && !q2->is_null()) quant = &*q2;
    }
    for (const json* section : {&top, text}) {
        if (quant || !section) continue;
        if (auto qc = section->find("quantization_config"); qc != section->end() && qc->is_object()) {
            if (qc->contains("quant_method"))
                throw ModelLoadError("The model is quantised with " + (*qc)["quant_method"].dump()
                                     + ", which is not supported (only MLX affine quantisation is).");
            quant = &*qc;
        }
    }
    if (quant) {
        if (!quant->is_object()) throw ModelLoadError("config.json has an invalid \"quantization\" entry.");
        json defaults = json::object();
        for (auto it = quant->begin(); it != quant->end(); ++it) {
            if (it.value().is_boolean() && it.value().get<bool>()) continue; // "true": the defaults
            if (it.value().is_object() || it.value().is_boolean()) {
                // An override only matters for a module the text model uses (vision modules have
                // their own): a bad one fails the load when that module is read.
                try {
                    c.quantOverrides[it.key()] = parseQuantEntry(it.value(), it.key());
                } catch (const ModelLoadError& e) {
                    c.quantOverrideErrors[it.key()] = e.what();
                }
            } else {
                defaults[it.key()] = it.value();
            }
        }
        c.quantization = parseQuantEntry(defaults, "the model");
    }

    // End-of-sequence ids: generation_config.json wins over config.json.
    if (!generationConfigJson.empty()) {
        const json gen = parseObject(generationConfigJson, "generation_config.json");
        if (gen.contains("eos_token_id")) c.eosTokenIds = idsOf(gen["eos_token_id"]);
        if (gen.contains("bos_token_id")) {
            auto ids = idsOf(gen["bos_token_id"]);
            if (!ids.empty()) c.bosTokenId = ids.front();
        }
    }
    if (c.eosTokenIds.empty()) {
        if (const json* eos = keys.find("eos_token_id")) c.eosTokenIds = idsOf(*eos);
    }
    if (!c.bosTokenId) {
        if (const json* bos = keys.find("bos_token_id")) {
            auto ids = idsOf(*bos);
            if (!ids.empty()) c.bosTokenId = ids.front();
        }
    }
    return c;
}

ModelConfig ModelConfig::load(const std::string& folder)
{
    auto read = [&](const char* name, bool required) -> std::string {
        const fs::path path = fs::path(folder) / name;
        std::error_code ec;
        if (!fs::exists(path, ec)) {
            if (required) throw ModelLoadError(std::string(name) + " is missing from the model folder.");
            return {};
        }
        std::ifstream in(path, std::ios::binary);
        if (!in) throw ModelLoadError(std::string("Can't read ") + name + ".");
        std::ostringstream out;
        out << in.rdbuf();
        return out.str();
    };
    return parse(read("config.json", true), read("generation_config.json", false));
}

} // namespace moxly::rt
