#include "ModelWriter.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <stdexcept>

namespace moxly::modelwriter {

namespace fs = std::filesystem;
using nlohmann::json;
using rt::ScalarType;

namespace {

// ---- random numbers ------------------------------------------------------------------------

struct Random {
    uint64_t state;
    explicit Random(uint64_t seed) : state(seed) {}
    uint64_t next()
    {
        uint64_t z = (state += 0x9e3779b97f4a7c15ull);
        z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
        z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
        return z ^ (z >> 31);
    }
    float uniform(float range) // in [-range, range)
    {
        return (float(next() >> 40) * (1.0f / 16777216.0f) * 2.0f - 1.0f) * range;
    }
};

uint64_t hashName(const std::string& name, uint64_t seed)
{
    uint64_t h = 1469598103934665603ull ^ seed;
    for (unsigned char c : name) h = (h ^ c) * 1099511628211ull;
    return h;
}

// ---- the tensors of a model ----------------------------------------------------------------

enum class Kind { Linear, FloatLinear, Ones, Small, Vision };

struct Item {
    Kind kind;
    std::string path;  // module path for Linear, tensor name otherwise
    int64_t rows = 0, cols = 0;
    bool quantized = true;
};

struct Entry {
    std::string name;
    std::string dtype;
    std::vector<int64_t> shape;
    uint64_t bytes = 0;
};

uint64_t scalarBytes(ScalarType t) { return rt::scalarSize(t); }

std::vector<Entry> entriesOf(const Item& item, const ModelShape& s)
{
    const std::string ft = scalarTypeName(s.floatType);
    switch (item.kind) {
    case Kind::Linear: {
        const int64_t groups = item.cols / s.groupSize;
        return {{item.path + ".weight", "U32", {item.rows, item.cols * s.bits / 32}, uint64_t(item.rows * item.cols * s.bits / 8)},
                {item.path + ".scales", ft, {item.rows, groups}, uint64_t(item.rows * groups) * scalarBytes(s.floatType)},
                {item.path + ".biases", ft, {item.rows, groups}, uint64_t(item.rows * groups) * scalarBytes(s.floatType)}};
    }
    case Kind::FloatLinear:
        return {{item.path + ".weight", ft, {item.rows, item.cols}, uint64_t(item.rows * item.cols) * scalarBytes(s.floatType)}};
    case Kind::Ones:
    case Kind::Small:
        return {{item.path, ft, {item.rows}, uint64_t(item.rows) * scalarBytes(s.floatType)}};
    case Kind::Vision:
        return {{item.path, "BF16", {item.rows, item.cols}, uint64_t(item.rows * item.cols) * 2}};
    }
    return {};
}

std::vector<Item> planOf(const ModelShape& s)
{
    const bool qwen = s.family == "qwen2";
    const std::string p = qwen ? "model." : "language_model.model.";
    const int64_t headDim = s.headDim ? s.headDim : s.hidden / s.heads;
    const int64_t qWidth = s.heads * headDim, kvWidth = s.kvHeads * headDim;
    std::vector<Item> items;
    items.push_back({Kind::Linear, p + "embed_tokens", s.vocab, s.hidden});
    for (int64_t i = 0; i < s.layers; ++i) {
        const std::string l = p + "layers." + std::to_string(i) + ".";
        items.push_back({Kind::Ones, l + "input_layernorm.weight", s.hidden});
        items.push_back({Kind::Linear, l + "self_attn.q_proj", qWidth, s.hidden});
        items.push_back({Kind::Linear, l + "self_attn.k_proj", kvWidth, s.hidden});
        items.push_back({Kind::Linear, l + "self_attn.v_proj", kvWidth, s.hidden});
        if (qwen) {
            items.push_back({Kind::Small, l + "self_attn.q_proj.bias", qWidth});
            items.push_back({Kind::Small, l + "self_attn.k_proj.bias", kvWidth});
            items.push_back({Kind::Small, l + "self_attn.v_proj.bias", kvWidth});
        }
        items.push_back({Kind::Linear, l + "self_attn.o_proj", s.hidden, qWidth});
        items.push_back({Kind::Ones, l + "post_attention_layernorm.weight", s.hidden});
        items.push_back({Kind::Linear, l + "mlp.gate_proj", s.intermediate, s.hidden});
        items.push_back({Kind::Linear, l + "mlp.up_proj", s.intermediate, s.hidden});
        items.push_back({Kind::Linear, l + "mlp.down_proj", s.hidden, s.intermediate});
    }
    items.push_back({Kind::Ones, p + "norm.weight", s.hidden});
    if (!s.tied)
        items.push_back({s.quantizedHead ? Kind::Linear : Kind::FloatLinear, qwen ? "lm_head" : "language_model.lm_head",
                         s.vocab, s.hidden});
    if (!qwen) {
        // A vision tower the text model never reads.
        items.push_back({Kind::Vision, "vision_tower.patch_conv.weight", 16, 12});
        items.push_back({Kind::Vision, "multi_modal_projector.linear_1.weight", 8, 16});
    }
    return items;
}

// ---- writing -------------------------------------------------------------------------------

class Output {
public:
    explicit Output(const fs::path& path) : path_(path), out_(path, std::ios::binary | std::ios::trunc)
    {
        if (!out_) throw std::runtime_error("can't write " + path.string());
    }
    void write(const void* data, size_t bytes)
    {
        out_.write(static_cast<const char*>(data), std::streamsize(bytes));
        if (!out_) throw std::runtime_error("can't write " + path_.string());
    }
    void close()
    {
        out_.close();
        if (!out_) throw std::runtime_error("can't write " + path_.string());
    }

private:
    fs::path path_;
    std::ofstream out_;
};

void writeHeader(Output& out, const std::vector<Entry>& entries)
{
    json header = json::object();
    uint64_t offset = 0;
    for (const Entry& e : entries) {
        header[e.name] = {{"dtype", e.dtype}, {"shape", e.shape}, {"data_offsets", {offset, offset + e.bytes}}};
        offset += e.bytes;
    }
    header["__metadata__"] = {{"format", "mlx"}};
    std::string text = header.dump();
    // Pad with spaces so that the data starts at an odd address: nothing may rely on alignment.
    while ((8 + text.size()) % 2 == 0) text += ' ';
    uint8_t len[8];
    for (int i = 0; i < 8; ++i) len[i] = uint8_t(uint64_t(text.size()) >> (8 * i));
    out.write(len, 8);
    out.write(text.data(), text.size());
}

void writeItem(Output& out, const Item& item, const ModelShape& s)
{
    Random rng(hashName(item.path, s.seed));
    switch (item.kind) {
    case Kind::Linear: {
        const float range = item.path.find("embed_tokens") != std::string::npos ? 1.0f : std::sqrt(3.0f / float(item.cols));
        std::vector<float> row(size_t(item.cols));
        std::vector<float> scales, biases;
        scales.reserve(size_t(item.rows * item.cols / s.groupSize));
        biases.reserve(scales.capacity());
        for (int64_t r = 0; r < item.rows; ++r) {
            for (float& v : row) v = rng.uniform(range);
            QuantizedMatrix q = quantize(row.data(), 1, item.cols, s.bits, s.groupSize, s.floatType);
            out.write(q.packed.data(), q.packed.size() * 4);
            scales.insert(scales.end(), q.scales.begin(), q.scales.end());
            biases.insert(biases.end(), q.biases.begin(), q.biases.end());
        }
        const auto sb = encodeFloats(scales, s.floatType);
        const auto bb = encodeFloats(biases, s.floatType);
        out.write(sb.data(), sb.size());
        out.write(bb.data(), bb.size());
        break;
    }
    case Kind::FloatLinear: {
        const float range = std::sqrt(3.0f / float(item.cols));
        std::vector<float> row(static_cast<size_t>(item.cols));
        for (int64_t r = 0; r < item.rows; ++r) {
            for (float& v : row) v = rng.uniform(range);
            const auto bytes = encodeFloats(row, s.floatType);
            out.write(bytes.data(), bytes.size());
        }
        break;
    }
    case Kind::Ones:
    case Kind::Small: {
        std::vector<float> v(size_t(item.rows));
        for (float& x : v) x = item.kind == Kind::Ones ? 1.0f + rng.uniform(0.2f) : rng.uniform(0.2f);
        const auto bytes = encodeFloats(v, s.floatType);
        out.write(bytes.data(), bytes.size());
        break;
    }
    case Kind::Vision: {
        std::vector<float> v(size_t(item.rows * item.cols));
        for (float& x : v) x = rng.uniform(1.0f);
        const auto bytes = encodeFloats(v, ScalarType::BF16);
        out.write(bytes.data(), bytes.size());
        break;
    }
    }
}

// ---- tokenizer -----------------------------------------------------------------------------

const char* kQwenPattern =
    R"re((?i:'s|'t|'re|'ve|'m|'ll|'d)|[^\r\n\p{L}\p{N}]?\p{L}+|\p{N}| ?[^\s\p{L}\p{N}]+[\r\n]*|\s*[\r\n]+|\s+(?!\S)|\s+)re";
const char* kTekkenPattern =
    R"re([^\r\n\p{L}\p{N}]?[\p{Lu}\p{Lt}\p{Lm}\p{Lo}\p{M}]*[\p{Ll}\p{Lm}\p{Lo}\p{M}]+|[^\r\n\p{L}\p{N}]?[\p{Lu}\p{Lt}\p{Lm}\p{Lo}\p{M}]+[\p{Ll}\p{Lm}\p{Lo}\p{M}]*|\p{N}| ?[^\s\p{L}\p{N}]+[\r\n/]*|\s*[\r\n]+|\s+(?!\S)|\s+)re";

std::string utf8(uint32_t cp)
{
    std::string out;
    if (cp < 0x80) {
        out += char(cp);
    } else if (cp < 0x800) {
        out += char(0xc0 | (cp >> 6));
        out += char(0x80 | (cp & 0x3f));
    } else {
        out += char(0xe0 | (cp >> 12));
        out += char(0x80 | ((cp >> 6) & 0x3f));
        out += char(0x80 | (cp & 0x3f));
    }
    return out;
}

// The byte-level alphabet: printable bytes stand for themselves, the rest map to U+0100 onwards.
std::vector<std::string> byteAlphabet()
{
    std::vector<std::string> out(256);
    int next = 0;
    for (int b = 0; b < 256; ++b) {
        const bool printable = (b >= 0x21 && b <= 0x7e) || (b >= 0xa1 && b <= 0xac) || (b >= 0xae);
        out[size_t(b)] = utf8(printable ? uint32_t(b) : uint32_t(0x100 + next++));
    }
    return out;
}

const std::vector<std::pair<std::string, std::string>> kMerges = {
    {"Ġ", "t"}, {"Ġ", "a"}, {"h", "e"}, {"i", "n"}, {"r", "e"}, {"o", "n"}, {"Ġt", "he"}, {"e", "r"},
    {"Ġ", "s"}, {"a", "t"}, {"e", "n"}, {"o", "r"}, {"Ġ", "w"}, {"Ġ", "c"}, {"e", "s"}, {"i", "s"},
    {"Ġ", "o"}, {"Ġ", "b"}, {"a", "n"}, {"Ġ", "f"}, {"i", "t"}, {"Ġ", "m"}, {"Ġ", "h"}, {"o", "u"},
    {"Ġ", "d"}, {"l", "l"}, {"Ġ", "l"}, {"a", "r"}, {"in", "g"}, {"Ġ", "p"}, {"Ġa", "n"}, {"Ġan", "d"},
};

void writeJson(const fs::path& path, const json& j)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << j.dump(2);
    if (!out) throw std::runtime_error("can't write " + path.string());
}

json readJson(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    json j = json::parse(in, nullptr, false);
    if (j.is_discarded()) throw std::runtime_error("can't read " + path.string());
    return j;
}

// Number of ids a tokenizer.json defines, and the ids of a few special tokens.
struct TokenizerFacts {
    int64_t count = 0;
    std::map<std::string, int64_t> specials;
};

TokenizerFacts factsOf(const fs::path& tokenizerJson)
{
    const json t = readJson(tokenizerJson);
    TokenizerFacts facts;
    if (t.contains("model") && t["model"].contains("vocab") && t["model"]["vocab"].is_object())
        for (const auto& [token, id] : t["model"]["vocab"].items())
            facts.count = std::max(facts.count, id.get<int64_t>() + 1);
    if (t.contains("added_tokens"))
        for (const json& a : t["added_tokens"]) {
            facts.count = std::max(facts.count, a["id"].get<int64_t>() + 1);
            facts.specials[a["content"].get<std::string>()] = a["id"].get<int64_t>();
        }
    return facts;
}

} // namespace

const char* scalarTypeName(ScalarType type)
{
    switch (type) {
    case ScalarType::F16: return "F16";
    case ScalarType::BF16: return "BF16";
    case ScalarType::F32: return "F32";
    }
    return "F32";
}

std::vector<uint8_t> encodeFloats(const std::vector<float>& values, ScalarType type)
{
    std::vector<uint8_t> out(values.size() * rt::scalarSize(type));
    for (size_t i = 0; i < values.size(); ++i) {
        if (type == ScalarType::F32) {
            std::memcpy(out.data() + 4 * i, &values[i], 4);
        } else {
            const uint16_t h = type == ScalarType::F16 ? rt::floatToHalf(values[i]) : rt::floatToBfloat16(values[i]);
            std::memcpy(out.data() + 2 * i, &h, 2);
        }
    }
    return out;
}

QuantizedMatrix quantize(const float* w, int64_t rows, int64_t cols, int bits, int groupSize, ScalarType scaleType)
{
    if ((bits != 4 && bits != 8) || groupSize <= 0 || cols % groupSize != 0 || (cols * bits) % 32 != 0)
        throw std::invalid_argument("unsupported quantisation shape");
    auto roundTo = [&](float v) {
        if (scaleType == ScalarType::F16) return rt::halfToFloat(rt::floatToHalf(v));
        if (scaleType == ScalarType::BF16) return rt::bfloat16ToFloat(rt::floatToBfloat16(v));
        return v;
    };
    const int levels = (1 << bits) - 1;
    const int64_t groups = cols / groupSize;
    const int64_t words = cols * bits / 32;
    QuantizedMatrix q;
    q.packed.assign(size_t(rows * words), 0);
    q.scales.resize(size_t(rows * groups));
    q.biases.resize(size_t(rows * groups));
    for (int64_t r = 0; r < rows; ++r) {
        for (int64_t g = 0; g < groups; ++g) {
            const float* x = w + r * cols + g * groupSize;
            float lo = x[0], hi = x[0];
            for (int i = 1; i < groupSize; ++i) {
                lo = std::min(lo, x[i]);
                hi = std::max(hi, x[i]);
            }
            // The edge with the larger magnitude is represented exactly; the scale may be negative.
            const bool lowEdge = std::fabs(lo) > std::fabs(hi);
            float scale = std::max((hi - lo) / float(levels), 1e-7f);
            if (!lowEdge) scale = -scale;
            const float edge = lowEdge ? lo : hi;
            const float q0 = std::rint(edge / scale);
            float bias = 0;
            if (q0 != 0) {
                scale = edge / q0;
                bias = edge;
            }
            scale = roundTo(scale);
            bias = roundTo(bias);
            q.scales[size_t(r * groups + g)] = scale;
            q.biases[size_t(r * groups + g)] = bias;
            for (int i = 0; i < groupSize; ++i) {
                const float level = scale != 0 ? std::rint((x[i] - bias) / scale) : 0.0f;
                const uint32_t v = uint32_t(std::clamp(level, 0.0f, float(levels)));
                const int64_t k = g * groupSize + i;
                q.packed[size_t(r * words + (k * bits) / 32)] |= v << ((k * bits) % 32);
            }
        }
    }
    return q;
}

void writeSafetensors(const std::string& path, const std::vector<RawTensor>& tensors)
{
    std::vector<Entry> entries;
    for (const RawTensor& t : tensors) entries.push_back({t.name, t.dtype, t.shape, t.bytes.size()});
    Output out(path);
    writeHeader(out, entries);
    for (const RawTensor& t : tensors) out.write(t.bytes.data(), t.bytes.size());
    out.close();
}

int64_t writeByteLevelTokenizer(const std::string& folder, const std::string& family)
{
    const bool qwen = family == "qwen2";
    const auto alphabet = byteAlphabet();
    json vocab = json::object();
    json added = json::array();
    auto addSpecial = [&](int64_t id, const std::string& text, bool special) {
        added.push_back({{"id", id}, {"content", text}, {"single_word", false}, {"lstrip", false}, {"rstrip", false},
                         {"normalized", false}, {"special", special}});
    };
    int64_t next = 0;
    if (!qwen) {
        // Tekken style: the specials come first and are part of the vocabulary.
        for (const char* s : {"<unk>", "<s>", "</s>"}) {
            addSpecial(next, s, true);
            vocab[s] = next++;
        }
    }
    for (const std::string& ch : alphabet) vocab[ch] = next++;
    json merges = json::array();
    for (const auto& [a, b] : kMerges) {
        if (!vocab.contains(a) || !vocab.contains(b) || vocab.contains(a + b))
            throw std::logic_error("bad merge table");
        vocab[a + b] = next++;
        if (qwen) merges.push_back(a + " " + b);
        else merges.push_back(json::array({a, b}));
    }
    if (qwen) {
        addSpecial(next++, "<|endoftext|>", true);
        addSpecial(next++, "<|im_start|>", true);
        addSpecial(next++, "<|im_end|>", true);
    }
    const json byteLevel = {{"type", "ByteLevel"}, {"add_prefix_space", false}, {"trim_offsets", false}, {"use_regex", false}};
    json tok = {
        {"version", "1.0"},
        {"truncation", nullptr},
        {"padding", nullptr},
        {"added_tokens", added},
        {"normalizer", qwen ? json{{"type", "NFC"}} : json(nullptr)},
        {"pre_tokenizer",
         {{"type", "Sequence"},
          {"pretokenizers",
           {{{"type", "Split"}, {"pattern", {{"Regex", qwen ? kQwenPattern : kTekkenPattern}}}, {"behavior", "Isolated"}, {"invert", false}},
            byteLevel}}}},
        {"decoder", byteLevel},
        {"model",
         {{"type", "BPE"}, {"dropout", nullptr}, {"unk_token", nullptr}, {"continuing_subword_prefix", ""},
          {"end_of_word_suffix", ""}, {"fuse_unk", false}, {"byte_fallback", false}, {"ignore_merges", !qwen},
          {"vocab", vocab}, {"merges", merges}}},
    };
    if (qwen) {
        tok["post_processor"] = byteLevel;
    } else {
        tok["post_processor"] = {
            {"type", "TemplateProcessing"},
            {"single", {{{"SpecialToken", {{"id", "<s>"}, {"type_id", 0}}}}, {{"Sequence", {{"id", "A"}, {"type_id", 0}}}}}},
            {"pair",
             {{{"SpecialToken", {{"id", "<s>"}, {"type_id", 0}}}},
              {{"Sequence", {{"id", "A"}, {"type_id", 0}}}},
              {{"Sequence", {{"id", "B"}, {"type_id", 1}}}}}},
            {"special_tokens", {{"<s>", {{"id", "<s>"}, {"ids", {1}}, {"tokens", {"<s>"}}}}}},
        };
    }
    const fs::path dir(folder);
    writeJson(dir / "tokenizer.json", tok);
    json config = qwen ? json{{"bos_token", nullptr}, {"eos_token", "<|endoftext|>"}, {"pad_token", "<|endoftext|>"},
                              {"add_bos_token", false}, {"errors", "replace"}, {"model_max_length", 131072},
                              {"tokenizer_class", "Qwen2Tokenizer"}}
                       : json{{"bos_token", "<s>"}, {"eos_token", "</s>"}, {"unk_token", "<unk>"}, {"add_bos_token", true},
                              {"model_max_length", 262144}, {"tokenizer_class", "LlamaTokenizerFast"}};
    json decoder = json::object();
    for (const json& a : added) decoder[std::to_string(a["id"].get<int64_t>())] = a;
    config["added_tokens_decoder"] = decoder;
    writeJson(dir / "tokenizer_config.json", config);
    return next;
}

ModelShape ModelShape::preset(const std::string& name)
{
    ModelShape s;
    if (name == "tiny-qwen2") return s;
    if (name == "tiny-ministral3") {
        s.family = "ministral3";
        s.headDim = 32; // queries wider than the hidden size, as in the real model
        s.floatType = ScalarType::BF16;
        s.rmsNormEps = 1e-5;
        s.yarnFactor = 4.0;
        s.originalMaxPositions = 8;
        s.mscale = 1.0;
        s.mscaleAllDim = 0.0; // gives YaRN an attention factor other than 1
        s.queryScaleBeta = 0.1;
        return s;
    }
    s.groupSize = 64;
    if (name == "qwen2.5-0.5b") {
        s.hidden = 896; s.layers = 24; s.heads = 14; s.kvHeads = 2; s.intermediate = 4864; s.vocab = 151936;
        return s;
    }
    if (name == "qwen2.5-1.5b") {
        s.hidden = 1536; s.layers = 28; s.heads = 12; s.kvHeads = 2; s.intermediate = 8960; s.vocab = 151936;
        return s;
    }
    if (name == "ministral3-3b") {
        s.family = "ministral3";
        s.hidden = 3072; s.layers = 26; s.heads = 32; s.kvHeads = 8; s.headDim = 128; s.intermediate = 9216;
        s.vocab = 131072; s.floatType = ScalarType::BF16; s.rmsNormEps = 1e-5;
        return s;
    }
    throw std::invalid_argument("unknown preset \"" + name + "\"");
}

std::vector<std::string> ModelShape::presetNames()
{
    return {"tiny-qwen2", "tiny-ministral3", "qwen2.5-0.5b", "qwen2.5-1.5b", "ministral3-3b"};
}

void writeModel(const std::string& folder, const ModelShape& shapeIn, const WriteOptions& options)
{
    ModelShape s = shapeIn;
    const bool qwen = s.family == "qwen2";
    if (!qwen && s.family != "ministral3") throw std::invalid_argument("unknown family \"" + s.family + "\"");
    const int64_t headDim = s.headDim ? s.headDim : (s.heads > 0 ? s.hidden / s.heads : 0);
    if (s.hidden <= 0 || s.layers <= 0 || s.heads <= 0 || s.kvHeads <= 0 || s.heads % s.kvHeads || s.intermediate <= 0
        || s.vocab < 0 || headDim <= 0 || headDim % 2 || (!s.headDim && s.hidden % s.heads) || s.shards < 1
        || (s.bits != 4 && s.bits != 8) || s.groupSize <= 0 || s.hidden % s.groupSize || s.intermediate % s.groupSize
        || (s.heads * headDim) % s.groupSize)
        throw std::invalid_argument("impossible model shape");
    const fs::path dir(folder);
    fs::create_directories(dir);

    // Tokenizer first: its size decides the vocabulary when the shape leaves it open.
    if (options.tokenizerFolder.empty()) {
        writeByteLevelTokenizer(folder, s.family);
    } else {
        const fs::path from(options.tokenizerFolder);
        if (!fs::exists(from / "tokenizer.json"))
            throw std::invalid_argument("the tokenizer folder has no tokenizer.json");
        for (const char* name : {"tokenizer.json", "tokenizer_config.json", "special_tokens_map.json", "vocab.json",
                                 "merges.txt", "added_tokens.json"}) {
            if (fs::exists(from / name)) fs::copy_file(from / name, dir / name, fs::copy_options::overwrite_existing);
        }
    }
    const TokenizerFacts facts = factsOf(dir / "tokenizer.json");
    if (s.vocab == 0) s.vocab = std::max<int64_t>(64, (facts.count + 63) / 64 * 64);

    // config.json and generation_config.json
    std::optional<int64_t> eos, bos;
    if (auto it = facts.specials.find(qwen ? "<|endoftext|>" : "</s>"); it != facts.specials.end()) eos = it->second;
    if (!qwen)
        if (auto it = facts.specials.find("<s>"); it != facts.specials.end()) bos = it->second;
    if (qwen && eos) bos = eos;
    const json quant = qwen ? json{{"group_size", s.groupSize}, {"bits", s.bits}}
                            : json{{"group_size", s.groupSize}, {"bits", s.bits}, {"mode", "affine"}};
    json text = {
        {"hidden_size", s.hidden},
        {"intermediate_size", s.intermediate},
        {"num_attention_heads", s.heads},
        {"num_hidden_layers", s.layers},
        {"num_key_value_heads", s.kvHeads},
        {"rms_norm_eps", s.rmsNormEps},
        {"vocab_size", s.vocab},
        {"tie_word_embeddings", s.tied},
    };
    if (eos) text["eos_token_id"] = *eos;
    if (bos) text["bos_token_id"] = *bos;
    json config;
    if (qwen) {
        config = text;
        config["architectures"] = {"Qwen2ForCausalLM"};
        config["model_type"] = "qwen2";
        config["rope_theta"] = s.ropeTheta;
        config["rope_scaling"] = nullptr;
        config["max_position_embeddings"] = 32768;
        config["use_sliding_window"] = false;
        config["sliding_window"] = 32768;
        config["max_window_layers"] = s.layers;
        config["torch_dtype"] = "bfloat16";
    } else {
        text["model_type"] = "ministral3";
        text["head_dim"] = headDim;
        text["max_position_embeddings"] = 262144;
        text["sliding_window"] = nullptr;
        text["rope_parameters"] = {
            {"rope_type", "yarn"}, {"type", "yarn"}, {"rope_theta", s.ropeTheta}, {"factor", s.yarnFactor},
            {"original_max_position_embeddings", s.originalMaxPositions}, {"beta_fast", s.betaFast},
            {"beta_slow", s.betaSlow}, {"mscale", s.mscale}, {"mscale_all_dim", s.mscaleAllDim},
            {"llama_4_scaling_beta", s.queryScaleBeta}, {"max_position_embeddings", 262144}};
        config = {{"architectures", {"Mistral3ForConditionalGeneration"}},
                  {"model_type", "mistral3"},
                  {"text_config", text},
                  {"vision_config", {{"model_type", "pixtral"}, {"hidden_size", 16}}}};
    }
    config["quantization"] = quant;
    config["quantization_config"] = quant;
    writeJson(dir / "config.json", config);
    json generation = json::object();
    if (eos) generation["eos_token_id"] = *eos;
    if (bos) generation["bos_token_id"] = *bos;
    writeJson(dir / "generation_config.json", generation);

    // Weights, split into shards of about equal size in plan order.
    const std::vector<Item> items = planOf(s);
    uint64_t total = 0;
    std::vector<uint64_t> itemBytes;
    for (const Item& item : items) {
        uint64_t b = 0;
        for (const Entry& e : entriesOf(item, s)) b += e.bytes;
        itemBytes.push_back(b);
        total += b;
    }
    const int shards = int(std::min<int64_t>(s.shards, int64_t(items.size())));
    std::vector<std::vector<size_t>> shardItems(static_cast<size_t>(shards));
    uint64_t running = 0;
    for (size_t i = 0; i < items.size(); ++i) {
        const size_t shard = std::min<size_t>(size_t(running * uint64_t(shards) / std::max<uint64_t>(total, 1)), size_t(shards - 1));
        shardItems[shard].push_back(i);
        running += itemBytes[i];
    }
    for (auto& list : shardItems) // an empty shard would be a useless file
        if (list.empty()) throw std::invalid_argument("too many shards for this model");

    json weightMap = json::object();
    uint64_t written = 0;
    for (int k = 0; k < shards; ++k) {
        char name[64];
        if (shards == 1) std::snprintf(name, sizeof name, "model.safetensors");
        else std::snprintf(name, sizeof name, "model-%05d-of-%05d.safetensors", k + 1, shards);
        std::vector<Entry> entries;
        for (size_t i : shardItems[size_t(k)])
            for (Entry& e : entriesOf(items[i], s)) {
                weightMap[e.name] = name;
                entries.push_back(std::move(e));
            }
        Output out(dir / name);
        writeHeader(out, entries);
        for (size_t i : shardItems[size_t(k)]) {
            writeItem(out, items[i], s);
            written += itemBytes[i];
            if (options.progress) options.progress(double(written) / double(std::max<uint64_t>(total, 1)));
        }
        out.close();
    }
    if (shards > 1) writeJson(dir / "model.safetensors.index.json", {{"metadata", {{"total_size", total}}}, {"weight_map", weightMap}});
}

} // namespace moxly::modelwriter
