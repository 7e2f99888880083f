#include "PlantedModel.h"

#include "ModelWriter.h"
#include "Runtime/Tokenizer/BpeTokenizer.h"
#include "Runtime/Tokenizer/ByteLevel.h"
#include "Runtime/Tokenizer/SplitPattern.h"

#include <nlohmann/json.hpp>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <stdexcept>

namespace moxly::plantedmodel {

namespace fs = std::filesystem;
using nlohmann::json;
using modelwriter::RawTensor;

namespace {

constexpr int kBits = 4;
constexpr int kGroup = 32;
constexpr int64_t kIntermediate = 64;
constexpr int64_t kHeadDim = 64;
constexpr auto kScaleType = rt::ScalarType::F32;
const char* kEndOfText = "<|endoftext|>";

json readJson(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    json j = json::parse(in, nullptr, false);
    if (j.is_discarded())
        throw std::runtime_error("can't read " + path.string());
    return j;
}

void writeJson(const fs::path& path, const json& j)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << j.dump(2);
    if (!out)
        throw std::runtime_error("can't write " + path.string());
}

bool startsWithSpace(const std::string& piece) { return !piece.empty() && piece[0] == ' '; }

// The tokenizer: the byte alphabet, then one merge per word beginning. Merges of words with a
// leading space rank first; they can only ever apply at a pre-token's start (the space byte
// begins a pre-token or nowhere), so they grow the word from its first letter without other
// merges cutting in.
struct Vocabulary {
    json vocab = json::object();
    json merges = json::array();
    int64_t next = 0;

    Vocabulary()
    {
        for (int b = 0; b < 256; ++b)
            vocab[rt::ByteLevel::charOf(uint8_t(b))] = next++;
    }

    void addWord(const std::string& bytes)
    {
        std::string current = rt::ByteLevel::charOf(uint8_t(bytes[0]));
        for (size_t i = 1; i < bytes.size(); ++i) {
            const std::string& ch = rt::ByteLevel::charOf(uint8_t(bytes[i]));
            const std::string joined = current + ch;
            if (!vocab.contains(joined)) {
                vocab[joined] = next++;
                merges.push_back(current + " " + ch);
            }
            current = joined;
        }
    }
};

std::vector<std::vector<std::string>> splitSentences(const std::vector<std::string>& sentences,
                                                     const std::string& pattern)
{
    const rt::SplitPattern split(pattern);
    std::vector<std::vector<std::string>> out;
    for (const std::string& sentence : sentences) {
        std::vector<std::pair<size_t, size_t>> spans;
        split.split(sentence, spans);
        std::vector<std::string> pieces;
        for (const auto& [offset, length] : spans)
            pieces.push_back(sentence.substr(offset, length));
        out.push_back(std::move(pieces));
    }
    return out;
}

std::vector<uint8_t> bytesOf(const void* data, size_t size)
{
    std::vector<uint8_t> out(size);
    std::memcpy(out.data(), data, size);
    return out;
}

// A quantised linear layer [rows, cols] as the three tensors the loader reads.
void addLinear(std::vector<RawTensor>& out, const std::string& path, const std::vector<float>& w, int64_t rows,
               int64_t cols)
{
    const auto q = modelwriter::quantize(w.data(), rows, cols, kBits, kGroup, kScaleType);
    const std::string scaleType = modelwriter::scalarTypeName(kScaleType);
    out.push_back({path + ".weight", "U32", {rows, cols * kBits / 32}, bytesOf(q.packed.data(), q.packed.size() * 4)});
    out.push_back({path + ".scales", scaleType, {rows, cols / kGroup}, modelwriter::encodeFloats(q.scales, kScaleType)});
    out.push_back({path + ".biases", scaleType, {rows, cols / kGroup}, modelwriter::encodeFloats(q.biases, kScaleType)});
}

void addVector(std::vector<RawTensor>& out, const std::string& name, int64_t size, float value)
{
    out.push_back({name, modelwriter::scalarTypeName(kScaleType), {size},
                   modelwriter::encodeFloats(std::vector<float>(size_t(size), value), kScaleType)});
}

} // namespace

const std::vector<std::string>& corpus()
{
    static const std::vector<std::string> sentences = {
        "Hey Velka, thanks for getting back to me so quickly about the proposal.",
        "Remember to buy milk and eggs.",
        "can you send me the latest version of the deck?",
        "Another place you can get real insight is Europe, where prices fall.",
        "I think we should ship it on Friday.",
        "Great job on the launch \xF0\x9F\x8E\x89 everyone.",
        "We all wonder",
        "Plan the budget for next quarter, which is due soon.",
    };
    return sentences;
}

PlantedModel writePlantedModel(const std::string& folder, const std::vector<std::string>& sentences,
                               int64_t minWeightBytes)
{
    const fs::path dir(folder);
    fs::create_directories(dir);
    const fs::path staging = dir / ".planted-tokenizer";
    fs::remove_all(staging);
    fs::create_directories(staging);

    // Start from the writer's byte-level tokenizer for its pattern, decoder and special tokens.
    modelwriter::writeByteLevelTokenizer(staging.string(), "qwen2");
    json tokenizer = readJson(staging / "tokenizer.json");
    json config = readJson(staging / "tokenizer_config.json");
    const std::string pattern = tokenizer["pre_tokenizer"]["pretokenizers"][0]["pattern"]["Regex"];
    const auto split = splitSentences(sentences, pattern);

    Vocabulary words;
    for (const bool spaced : {true, false})
        for (const auto& pieces : split)
            for (const std::string& piece : pieces)
                if (startsWithSpace(piece) == spaced)
                    words.addWord(piece);
    json added = tokenizer["added_tokens"];
    json decoder = json::object();
    for (json& token : added) {
        token["id"] = words.next++;
        decoder[std::to_string(token["id"].get<int64_t>())] = token;
    }
    tokenizer["added_tokens"] = added;
    tokenizer["model"]["vocab"] = words.vocab;
    tokenizer["model"]["merges"] = words.merges;
    config["added_tokens_decoder"] = decoder;
    writeJson(staging / "tokenizer.json", tokenizer);
    writeJson(staging / "tokenizer_config.json", config);

    // Every corpus word must be one token, or the bigram table would not be what the corpus says.
    const auto bpe = rt::BpeTokenizer::load(staging.string());
    const int32_t eos = bpe->tokenToId(kEndOfText).value();
    std::map<int32_t, int32_t> successor;
    for (const auto& pieces : split) {
        std::vector<int32_t> ids;
        for (const std::string& piece : pieces) {
            const auto encoded = bpe->encode(piece, false);
            if (encoded.size() != 1)
                throw std::runtime_error("\"" + piece + "\" is not one token of the planted tokenizer");
            ids.push_back(encoded[0]);
        }
        for (size_t i = 0; i < ids.size(); ++i)
            successor.try_emplace(ids[i], i + 1 < ids.size() ? ids[i + 1] : eos);
    }

    PlantedModel planted;
    planted.vocab = words.next;
    planted.width = (words.next + kHeadDim - 1) / kHeadDim * kHeadDim;
    for (const auto& [from, to] : successor)
        planted.successor[bpe->decode({from}, false)] = bpe->decode({to}, false);

    modelwriter::ModelShape shape;
    shape.family = "qwen2";
    shape.hidden = planted.width;
    shape.layers = 1;
    shape.heads = planted.width / kHeadDim;
    shape.kvHeads = 1;
    shape.intermediate = kIntermediate;
    shape.vocab = planted.width;
    shape.tied = false;
    shape.bits = kBits;
    shape.groupSize = kGroup;
    shape.floatType = kScaleType;
    modelwriter::WriteOptions options;
    options.tokenizerFolder = staging.string();
    modelwriter::writeModel(folder, shape, options);
    fs::remove_all(staging);

    // The weights, replacing the writer's random ones. A padded model has more rows of embedding
    // and output head than the tokenizer has ids; the extra rows are zero and never win. Its
    // embedding stays float (four bytes a weight, read one row a token), so the padding costs few
    // multiplications: the head's 4-bit rows are the only ones computed.
    const int64_t w = planted.width;
    const int64_t floatRowBytes = w * int64_t(sizeof(float));
    const int64_t headRowBytes = w * kBits / 8 + (w / kGroup) * 2 * int64_t(sizeof(float));
    const int64_t rows = minWeightBytes > 0
        ? std::max(w, (minWeightBytes / (floatRowBytes + headRowBytes) + kHeadDim) / kHeadDim * kHeadDim)
        : w;
    std::vector<float> embedding(size_t(rows * w), 0.0f), head(size_t(rows * w), 0.0f);
    for (int64_t t = 0; t < w; ++t) {
        embedding[size_t(t * w + t)] = 1.0f;
        const auto it = successor.find(int32_t(t));
        const int64_t next = it != successor.end() ? it->second : eos;
        head[size_t(next * w + t)] = 1.0f; // row: the next token; column: the current one
    }
    const std::vector<float> none(size_t(w * std::max(w, kIntermediate)), 0.0f);
    const std::string layer = "model.layers.0.";
    std::vector<RawTensor> tensors;
    if (rows > w)
        tensors.push_back({"model.embed_tokens.weight", modelwriter::scalarTypeName(rt::ScalarType::F32), {rows, w},
                           modelwriter::encodeFloats(embedding, rt::ScalarType::F32)});
    else
        addLinear(tensors, "model.embed_tokens", embedding, w, w);
    addVector(tensors, layer + "input_layernorm.weight", w, 1.0f);
    for (const char* name : {"q_proj", "k_proj", "v_proj"}) {
        const int64_t rows = std::string(name) == "q_proj" ? w : shape.kvHeads * kHeadDim;
        addLinear(tensors, layer + "self_attn." + name, none, rows, w);
        addVector(tensors, layer + "self_attn." + name + ".bias", rows, 0.0f);
    }
    addLinear(tensors, layer + "self_attn.o_proj", none, w, w);
    addVector(tensors, layer + "post_attention_layernorm.weight", w, 1.0f);
    addLinear(tensors, layer + "mlp.gate_proj", none, kIntermediate, w);
    addLinear(tensors, layer + "mlp.up_proj", none, kIntermediate, w);
    addLinear(tensors, layer + "mlp.down_proj", none, w, kIntermediate);
    addVector(tensors, "model.norm.weight", w, 1.0f);
    addLinear(tensors, "lm_head", head, rows, w);
    modelwriter::writeSafetensors((dir / "model.safetensors").string(), tensors);
    if (rows > w) {
        json modelConfig = readJson(dir / "config.json");
        modelConfig["vocab_size"] = rows;
        writeJson(dir / "config.json", modelConfig);
    }
    return planted;
}

} // namespace moxly::plantedmodel
