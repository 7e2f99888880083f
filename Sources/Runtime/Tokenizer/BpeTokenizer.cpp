#include "Runtime/Tokenizer/BpeTokenizer.h"

#include "Runtime/Tokenizer/AddedTokens.h"
#include "Runtime/Tokenizer/BpeModel.h"
#include "Runtime/Tokenizer/ByteLevel.h"
#include "Runtime/Tokenizer/Nfc.h"
#include "Runtime/Tokenizer/SplitPattern.h"
#include "Runtime/Tokenizer/TokenizerJson.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <exception>
#include <filesystem>
#include <future>
#include <fstream>

namespace moxly::rt {

using nlohmann::json;

namespace {

// Ids above this are refused: the tables are indexed by id.
constexpr int64_t kLargestId = (1 << 24) - 1;

[[noreturn]] void fail(const std::string& message)
{
    throw TokenizerError(message);
}

std::string readFile(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    if (!in)
        fail("can't read " + path.string());
    const std::streamoff size = in.tellg();
    std::string text(size > 0 ? static_cast<size_t>(size) : 0, '\0');
    in.seekg(0);
    if (!text.empty() && !in.read(text.data(), static_cast<std::streamsize>(text.size())))
        fail("can't read " + path.string());
    return text;
}

json parse(std::string_view text, const char* name)
{
    json parsed = json::parse(text.begin(), text.end(), nullptr, false);
    if (parsed.is_discarded())
        fail(std::string(name) + " is not valid JSON");
    if (!parsed.is_object())
        fail(std::string(name) + " does not hold a JSON object");
    return parsed;
}

std::string typeOf(const json& component)
{
    if (!component.is_object() || !component.contains("type") || !component["type"].is_string())
        fail("tokenizer.json: a component has no type");
    return component["type"].get<std::string>();
}

bool flag(const json& object, const char* key, bool fallback, const char* file = "tokenizer.json")
{
    if (!object.contains(key) || object[key].is_null())
        return fallback;
    if (!object[key].is_boolean())
        fail(std::string(file) + ": \"" + key + "\" is not true or false");
    return object[key].get<bool>();
}

// `what` names the token for the error message.
template <typename What>
int32_t tokenId(const json& value, const What& what)
{
    if (!value.is_number_integer())
        fail("tokenizer.json: the id of " + what() + " is not an integer");
    const int64_t id = value.get<int64_t>();
    if (id < 0 || id > kLargestId)
        fail("tokenizer.json: the id " + std::to_string(id) + " of " + what() + " is out of range");
    return static_cast<int32_t>(id);
}

// A token named in tokenizer_config.json: a string, an object with "content", or null.
std::optional<std::string> configToken(const json& config, const char* key)
{
    if (!config.contains(key) || config[key].is_null())
        return std::nullopt;
    const json& value = config[key];
    if (value.is_string())
        return value.get<std::string>();
    if (value.is_object() && value.contains("content") && value["content"].is_string())
        return value["content"].get<std::string>();
    fail(std::string("tokenizer_config.json: \"") + key + "\" is neither a token text nor null");
}

bool parseNormalizer(const json& normalizer)
{
    if (normalizer.is_null())
        return false;
    const std::string type = typeOf(normalizer);
    if (type == "NFC")
        return true;
    if (type == "Sequence" && normalizer.contains("normalizers") && normalizer["normalizers"].is_array()) {
        bool nfc = false;
        for (const auto& item : normalizer["normalizers"])
            nfc = parseNormalizer(item) || nfc;
        return nfc;
    }
    fail("tokenizer.json: the normalizer \"" + type + "\" is not supported");
}

void checkByteLevel(const json& component, const char* where)
{
    if (flag(component, "add_prefix_space", false))
        fail(std::string("tokenizer.json: a byte-level ") + where + " that adds a prefix space is not supported");
}

// The split pattern, or "" when the pre-tokenizer does not split.
std::string parsePreTokenizer(const json& preTokenizer)
{
    if (preTokenizer.is_null())
        fail("tokenizer.json: there is no pre-tokenizer (only byte-level BPE is supported)");
    std::vector<json> steps;
    if (typeOf(preTokenizer) == "Sequence") {
        if (!preTokenizer.contains("pretokenizers") || !preTokenizer["pretokenizers"].is_array())
            fail("tokenizer.json: the pre-tokenizer sequence has no list");
        for (const auto& step : preTokenizer["pretokenizers"])
            steps.push_back(step);
    } else {
        steps.push_back(preTokenizer);
    }
    std::string pattern;
    bool byteLevel = false;
    for (const auto& step : steps) {
        const std::string type = typeOf(step);
        if (type == "Split" && !byteLevel && pattern.empty()) {
            const json& p = step.value("pattern", json());
            if (!p.is_object() || !p.contains("Regex") || !p["Regex"].is_string())
                fail("tokenizer.json: only split pre-tokenizers with a regular expression are supported");
            if (step.value("behavior", std::string()) != "Isolated" || flag(step, "invert", false))
                fail("tokenizer.json: only isolating, non-inverted split pre-tokenizers are supported");
            pattern = p["Regex"].get<std::string>();
            if (pattern.empty())
                fail("tokenizer.json: the split pattern is empty");
        } else if (type == "ByteLevel" && !byteLevel) {
            checkByteLevel(step, "pre-tokenizer");
            if (flag(step, "use_regex", true))
                fail("tokenizer.json: a byte-level pre-tokenizer with its own built-in split is not supported");
            byteLevel = true;
        } else {
            fail("tokenizer.json: the pre-tokenizer step \"" + type + "\" is not supported here");
        }
    }
    if (!byteLevel)
        fail("tokenizer.json: the pre-tokenizer is not byte-level (only byte-level BPE is supported)");
    return pattern;
}

// Ids the post-processor puts before and after the text.
void parsePostProcessor(const json& processor, std::vector<int32_t>& prefix, std::vector<int32_t>& suffix)
{
    if (processor.is_null())
        return;
    const std::string type = typeOf(processor);
    if (type == "ByteLevel")
        return;
    if (type == "Sequence") {
        if (!processor.contains("processors") || !processor["processors"].is_array())
            fail("tokenizer.json: the post-processor sequence has no list");
        for (const auto& item : processor["processors"])
            parsePostProcessor(item, prefix, suffix);
        return;
    }
    if (type != "TemplateProcessing")
        fail("tokenizer.json: the post-processor \"" + type + "\" is not supported");
    if (!processor.contains("single") || !processor["single"].is_array())
        fail("tokenizer.json: the template post-processor has no single-sequence template");
    const json specials = processor.value("special_tokens", json::object());
    bool seenText = false;
    for (const auto& piece : processor["single"]) {
        if (piece.contains("Sequence")) {
            if (seenText || piece["Sequence"].value("id", std::string()) != "A")
                fail("tokenizer.json: the single-sequence template must hold the text once");
            seenText = true;
        } else if (piece.contains("SpecialToken")) {
            const std::string name = piece["SpecialToken"].value("id", std::string());
            if (!specials.contains(name) || !specials[name].contains("ids") || !specials[name]["ids"].is_array())
                fail("tokenizer.json: the template names the unknown special token \"" + name + "\"");
            for (const auto& id : specials[name]["ids"])
                (seenText ? suffix : prefix).push_back(tokenId(id, [&] { return "the template token \"" + name + "\""; }));
        } else {
            fail("tokenizer.json: the single-sequence template holds an unknown piece");
        }
    }
    if (!seenText)
        fail("tokenizer.json: the single-sequence template does not hold the text");
}

std::vector<std::pair<std::string, std::string>> parseMerges(const json& merges)
{
    std::vector<std::pair<std::string, std::string>> out;
    if (merges.is_null())
        return out;
    if (!merges.is_array())
        fail("tokenizer.json: the merges are not a list");
    out.reserve(merges.size());
    for (const auto& merge : merges) {
        if (merge.is_string()) {
            const auto& line = merge.get_ref<const std::string&>();
            const size_t space = line.find(' ');
            if (space == std::string::npos || line.find(' ', space + 1) != std::string::npos)
                fail("tokenizer.json: merge " + std::to_string(out.size() + 1) + " is not two tokens");
            out.emplace_back(line.substr(0, space), line.substr(space + 1));
        } else if (merge.is_array() && merge.size() == 2 && merge[0].is_string() && merge[1].is_string()) {
            out.emplace_back(merge[0].get<std::string>(), merge[1].get<std::string>());
        } else {
            fail("tokenizer.json: merge " + std::to_string(out.size() + 1) + " is not two tokens");
        }
    }
    return out;
}

void checkModel(const json& model)
{
    if (!model.is_object())
        fail("tokenizer.json has no model");
    if (model.value("type", std::string("BPE")) != "BPE")
        fail("tokenizer.json: the model \"" + model.value("type", std::string()) + "\" is not supported (only BPE)");
    if (model.contains("dropout") && !model["dropout"].is_null()
        && !(model["dropout"].is_number() && model["dropout"].get<double>() == 0.0))
        fail("tokenizer.json: BPE dropout is not supported");
    for (const char* key : {"continuing_subword_prefix", "end_of_word_suffix"}) {
        if (model.contains(key) && !model[key].is_null()
            && !(model[key].is_string() && model[key].get_ref<const std::string&>().empty()))
            fail(std::string("tokenizer.json: \"") + key + "\" is not supported");
    }
    if (flag(model, "byte_fallback", false))
        fail("tokenizer.json: byte fallback is not supported (only byte-level BPE)");
    if (!model.contains("vocab") || !model["vocab"].is_object())
        fail("tokenizer.json: the model has no vocabulary");
}

} // namespace

const TokenizerSettings& TokenizerSettings::defaults()
{
    static const TokenizerSettings instance;
    return instance;
}

BpeTokenizer::BpeTokenizer()
    : rawAdded_(std::make_unique<AddedTokens>())
    , normalizedAdded_(std::make_unique<AddedTokens>())
{
}

BpeTokenizer::~BpeTokenizer() = default;

std::shared_ptr<BpeTokenizer> BpeTokenizer::load(const std::string& modelFolder, const TokenizerSettings& settings)
{
    namespace fs = std::filesystem;
    const fs::path folder(modelFolder);
    const fs::path tokenizerPath = folder / "tokenizer.json";
    std::error_code error;
    if (!fs::is_regular_file(tokenizerPath, error))
        fail("there is no tokenizer.json in " + modelFolder);
    const std::string tokenizerJson = readFile(tokenizerPath);
    const fs::path configPath = folder / "tokenizer_config.json";
    const std::string configJson = fs::is_regular_file(configPath, error) ? readFile(configPath) : std::string();
    return fromJson(tokenizerJson, configJson, settings);
}

std::shared_ptr<BpeTokenizer> BpeTokenizer::fromJson(std::string_view tokenizerJson, std::string_view configJson,
                                                     const TokenizerSettings& settings)
{
    std::shared_ptr<BpeTokenizer> tokenizer(new BpeTokenizer());
    try {
        std::optional<TokenizerJson> parsed = TokenizerJson::parse(tokenizerJson);
        if (!parsed)
            fail("tokenizer.json is not valid JSON");
        if (!parsed->document.is_object())
            fail("tokenizer.json does not hold a JSON object");
        const json& root = parsed->document;
        const json config = configJson.empty() ? json::object() : parse(configJson, "tokenizer_config.json");
        BpeTokenizer& t = *tokenizer;

        static const json none;
        const json& model = root.contains("model") ? root["model"] : none;
        checkModel(model);
        t.nfc_ = parseNormalizer(root.value("normalizer", json()));
        if (t.nfc_)
            Nfc::prepare();
        const std::string pattern = parsePreTokenizer(root.value("pre_tokenizer", json()));
        if (!pattern.empty())
            t.split_ = std::make_unique<SplitPattern>(pattern);
        const json& decoder = root.value("decoder", json());
        if (decoder.is_null() || typeOf(decoder) != "ByteLevel")
            fail("tokenizer.json: the decoder is not byte-level (only byte-level BPE is supported)");
        parsePostProcessor(root.value("post_processor", json()), t.prefix_, t.suffix_);

        // checkModel saw the vocabulary as an object, so the reader collected it.
        std::unordered_map<std::string, int32_t> vocab;
        {
            const auto tokenName = [](const std::string& text) {
                return [&text] { return "the token \"" + repairUtf8(text) + "\""; };
            };
            if (const auto& bad = parsed->badVocabularyEntry)
                tokenId(bad->second, tokenName(bad->first));
            std::vector<std::pair<std::string, int32_t>>& entries = *parsed->vocabulary;
            vocab.reserve(entries.size());
            for (auto& [text, id] : entries) {
                if (id > kLargestId)
                    tokenId(json(id), tokenName(text));
                vocab.insert_or_assign(std::move(text), id);
            }
            entries = {};
        }
        struct Added {
            std::string text;
            int32_t id;
            bool special;
        };
        std::vector<Added> added;
        if (root.contains("added_tokens") && !root["added_tokens"].is_null()) {
            if (!root["added_tokens"].is_array())
                fail("tokenizer.json: the added tokens are not a list");
            for (const auto& entry : root["added_tokens"]) {
                if (!entry.is_object() || !entry.contains("content") || !entry["content"].is_string()
                    || !entry.contains("id"))
                    fail("tokenizer.json: an added token has no text or id");
                const std::string text = entry["content"].get<std::string>();
                if (flag(entry, "lstrip", false) || flag(entry, "rstrip", false) || flag(entry, "single_word", false))
                    fail("tokenizer.json: the added token \"" + repairUtf8(text)
                         + "\" strips spaces or matches whole words only, which is not supported");
                added.push_back({text, tokenId(entry["id"], [&] { return "the added token \"" + repairUtf8(text) + "\""; }),
                                 flag(entry, "special", false)});
                (flag(entry, "normalized", !added.back().special) && t.nfc_ ? *t.normalizedAdded_ : *t.rawAdded_)
                    .add(text, added.back().id);
            }
        }

        // The vocabulary by id, copied: it moves into the merge table below. Of two texts with one
        // id, the greater text counts (as it always has).
        std::vector<std::pair<int32_t, std::string>> byId;
        byId.reserve(vocab.size());
        for (const auto& [text, id] : vocab)
            byId.emplace_back(id, text);
        std::sort(byId.begin(), byId.end());

        // The merge table is built on a thread of its own while the token records are made here;
        // an error of the records still comes before one of the merges, as when they were made in
        // turn.
        std::vector<std::pair<std::string, std::string>> merges;
        std::exception_ptr mergesError;
        std::future<std::unique_ptr<BpeModel>> modelTask;
        try {
            if (parsed->merges) {
                if (parsed->badMerge)
                    fail("tokenizer.json: merge " + std::to_string(*parsed->badMerge) + " is not two tokens");
                merges = std::move(*parsed->merges);
            } else {
                merges = parseMerges(model.contains("merges") ? model["merges"] : none);
            }
            const bool ignoreMerges = flag(model, "ignore_merges", false);
            modelTask = std::async(std::launch::async, [&vocab, &merges, ignoreMerges, &settings] {
                return std::make_unique<BpeModel>(std::move(vocab), merges, ignoreMerges, settings.encodeCacheEntries);
            });
        } catch (...) {
            mergesError = std::current_exception();
        }

        try {
            // Only the ids the files hold get a record: a lone id of 16 million costs one record.
            std::vector<std::pair<int32_t, Token>> defined;
            defined.reserve(byId.size() + added.size());
            const auto define = [&](std::string text, int32_t id, bool special) {
                // Characters outside the byte alphabet: the text stands for its own bytes.
                std::string bytes = ByteLevel::toBytes(text).value_or(text);
                defined.emplace_back(id, Token{std::move(text), std::move(bytes), special});
            };
            for (auto& [id, text] : byId)
                define(std::move(text), id, false);
            for (const auto& a : added) {
                define(a.text, a.id, a.special);
                t.addedIds_[a.text] = a.id;
            }
            // By id; of two records for one id the later wins (an added token over the vocabulary's).
            std::stable_sort(defined.begin(), defined.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
            t.ids_.reserve(defined.size());
            t.tokens_.reserve(defined.size());
            for (size_t i = 0; i < defined.size(); ++i) {
                if (i + 1 < defined.size() && defined[i + 1].first == defined[i].first)
                    continue;
                t.ids_.push_back(defined[i].first);
                t.tokens_.push_back(std::move(defined[i].second));
            }
            for (const auto& id : t.prefix_) {
                if (!t.token(id))
                    fail("tokenizer.json: the template adds the unknown id " + std::to_string(id));
            }
            for (const auto& id : t.suffix_) {
                if (!t.token(id))
                    fail("tokenizer.json: the template adds the unknown id " + std::to_string(id));
            }
        } catch (...) {
            if (modelTask.valid())
                modelTask.wait();
            throw;
        }
        if (mergesError)
            std::rethrow_exception(mergesError);
        t.model_ = modelTask.get();

        t.bos_ = configToken(config, "bos_token");
        if (!t.bos_ && !t.prefix_.empty())
            t.bos_ = t.token(t.prefix_.front())->text;
        t.eos_ = configToken(config, "eos_token");
        const auto idOfConfigToken = [&](const std::optional<std::string>& text, const char* what) {
            if (!text)
                fail(std::string("tokenizer_config.json asks for the ") + what + " token but names none");
            const auto id = t.tokenToId(*text);
            if (!id)
                fail(std::string("tokenizer_config.json names the unknown ") + what + " token \""
                     + repairUtf8(*text) + "\"");
            return *id;
        };
        const bool explicitBos = config.contains("add_bos_token") && !config["add_bos_token"].is_null();
        const bool addBos = flag(config, "add_bos_token", false, "tokenizer_config.json");
        const bool addEos = flag(config, "add_eos_token", false, "tokenizer_config.json");
        const std::string tokenizerClass = config.value("tokenizer_class", std::string());
        if (tokenizerClass.rfind("LlamaTokenizer", 0) == 0 || tokenizerClass.rfind("CodeLlamaTokenizer", 0) == 0) {
            // These classes build their template from the two flags, the beginning token on by default.
            t.prefix_.clear();
            t.suffix_.clear();
            if ((explicitBos ? addBos : t.bos_.has_value()))
                t.prefix_.push_back(idOfConfigToken(t.bos_, "beginning"));
            if (addEos)
                t.suffix_.push_back(idOfConfigToken(t.eos_, "end"));
        } else if (addBos) {
            const int32_t bos = idOfConfigToken(t.bos_, "beginning");
            if (t.prefix_.empty() || t.prefix_.front() != bos)
                t.prefix_.insert(t.prefix_.begin(), bos);
        }
        if (model.contains("unk_token") && model["unk_token"].is_string())
            t.unk_ = model["unk_token"].get<std::string>();
        else
            t.unk_ = configToken(config, "unk_token");
    } catch (const json::exception& e) {
        fail(std::string("the tokenizer files are malformed: ") + e.what());
    }
    return tokenizer;
}

const BpeTokenizer::Token* BpeTokenizer::token(int32_t id) const
{
    if (id < 0)
        return nullptr;
    // Ids are ascending and distinct, so ids_[id] == id exactly when every id up to it is known:
    // the usual dense vocabulary needs no search.
    const auto at = static_cast<size_t>(id);
    if (at < ids_.size() && ids_[at] == id)
        return &tokens_[at];
    const auto it = std::lower_bound(ids_.begin(), ids_.end(), id);
    return it != ids_.end() && *it == id ? &tokens_[static_cast<size_t>(it - ids_.begin())] : nullptr;
}

bool BpeTokenizer::isSpecial(int32_t id) const
{
    const Token* t = token(id);
    return t && t->special;
}

std::optional<int32_t> BpeTokenizer::tokenToId(const std::string& token) const
{
    if (const auto it = addedIds_.find(token); it != addedIds_.end())
        return it->second;
    return model_->idOf(token);
}

std::optional<std::string> BpeTokenizer::idToToken(int32_t id) const
{
    const Token* t = token(id);
    if (!t)
        return std::nullopt;
    return t->text;
}

std::string BpeTokenizer::decode(const std::vector<int32_t>& ids, bool skipSpecialTokens) const
{
    std::string bytes;
    for (int32_t id : ids) {
        const Token* t = token(id);
        if (!t || (skipSpecialTokens && t->special))
            continue;
        bytes += t->decoded;
    }
    return repairUtf8(bytes);
}

std::vector<int32_t> BpeTokenizer::encode(const std::string& utf8, bool addSpecialTokens) const
{
    std::string repaired;
    std::string_view text = utf8;
    if (validUtf8Prefix(text) != text.size()) {
        repaired = repairUtf8(text);
        text = repaired;
    }
    std::vector<int32_t> out;
    out.reserve(text.size() / 3 + 8);
    if (addSpecialTokens)
        out.insert(out.end(), prefix_.begin(), prefix_.end());
    rawAdded_->encode(text, out, [this](std::string_view gap, std::vector<int32_t>& ids) { encodeSpan(gap, ids); });
    if (addSpecialTokens)
        out.insert(out.end(), suffix_.begin(), suffix_.end());
    return out;
}

void BpeTokenizer::encodeSpan(std::string_view text, std::vector<int32_t>& out) const
{
    std::string composed;
    std::string_view normalized = text;
    if (nfc_ && Nfc::normalize(text, composed))
        normalized = composed;
    normalizedAdded_->encode(normalized, out,
                             [this](std::string_view gap, std::vector<int32_t>& ids) { encodeNormalized(gap, ids); });
}

void BpeTokenizer::encodeNormalized(std::string_view text, std::vector<int32_t>& out) const
{
    if (!split_) {
        model_->encodePiece(text, out);
        return;
    }
    thread_local std::vector<std::pair<size_t, size_t>> pieces;
    pieces.clear();
    split_->split(text, pieces);
    for (const auto& [offset, length] : pieces)
        model_->encodePiece(text.substr(offset, length), out);
}

std::shared_ptr<TokenizerInterface> loadTokenizer(const std::string& modelFolder)
{
    return BpeTokenizer::load(modelFolder, TokenizerSettings::defaults());
}

} // namespace moxly::rt
