#include "Runtime/Tokenizer/TokenizerJson.h"

#include <limits>

namespace moxly::rt {

using nlohmann::json;

namespace {

// Builds the document from the parser's events, except for the vocabulary and the merges, which
// it collects into the result's lists.
class Reader final : public nlohmann::json_sax<json> {
public:
    explicit Reader(TokenizerJson& out) : out_(out) {}

    bool null() override { return scalar(json(nullptr)); }
    bool boolean(bool value) override { return scalar(json(value)); }
    bool number_integer(number_integer_t value) override { return scalar(json(value)); }
    bool number_unsigned(number_unsigned_t value) override { return scalar(json(value)); }
    bool number_float(number_float_t value, const string_t&) override { return scalar(json(value)); }
    bool binary(binary_t& value) override { return scalar(json(std::move(value))); }

    bool string(string_t& value) override
    {
        if (mode_ == Mode::merges && skipDepth_ == 0) {
            if (mergeDepth_ == 0) {
                const size_t space = value.find(' ');
                if (space == std::string::npos || value.find(' ', space + 1) != std::string::npos)
                    badMerge();
                else
                    out_.merges->emplace_back(value.substr(0, space), value.substr(space + 1));
            } else {
                mergeParts_.push_back(std::move(value));
            }
            return true;
        }
        return scalar(json(std::move(value)));
    }

    bool start_object(std::size_t) override { return open(json::object()); }
    bool start_array(std::size_t) override { return open(json::array()); }

    bool key(string_t& key) override
    {
        if (mode_ == Mode::vocabulary && skipDepth_ == 0) {
            vocabularyKey_ = std::move(key);
            return true;
        }
        if (mode_ != Mode::document)
            return true;
        key_ = std::move(key);
        // The model's vocabulary or merges follow: the next event says whether they are of the
        // kind collected.
        pending_ = stack_.size() == 2 && inModel_ ? (key_ == "vocab" ? Mode::vocabulary : key_ == "merges" ? Mode::merges : Mode::document)
                                                  : Mode::document;
        return true;
    }

    bool end_object() override { return close(); }
    bool end_array() override { return close(); }

    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override { return false; }

private:
    enum class Mode { document, vocabulary, merges };

    // A scalar value where the document, the vocabulary or a merge expects one.
    bool scalar(json value)
    {
        if (mode_ == Mode::vocabulary && skipDepth_ == 0) {
            vocabularyEntry(std::move(value));
            return true;
        }
        if (mode_ == Mode::merges && skipDepth_ == 0) {
            badMerge();
            if (mergeDepth_ > 0)
                mergeBroken_ = true;
            return true;
        }
        if (mode_ != Mode::document)
            return true;
        pending_ = Mode::document;
        place(std::move(value));
        return true;
    }

    bool open(json container)
    {
        if (mode_ != Mode::document) {
            if (mode_ == Mode::vocabulary && skipDepth_ == 0)
                vocabularyEntry(container.is_object() ? json::object() : json::array());
            else if (mode_ == Mode::merges && skipDepth_ == 0 && mergeDepth_ == 0 && container.is_array()) {
                mergeDepth_ = 1;
                mergeParts_.clear();
                mergeBroken_ = false;
                return true;
            } else if (mode_ == Mode::merges && skipDepth_ == 0) {
                badMerge();
                if (mergeDepth_ > 0)
                    mergeBroken_ = true;
            }
            ++skipDepth_;
            return true;
        }
        if (pending_ == Mode::vocabulary && container.is_object()) {
            mode_ = Mode::vocabulary;
            out_.vocabulary.emplace();
            out_.vocabulary->reserve(160'000);
            // The document keeps an empty vocabulary in its place.
            place(json::object());
            pending_ = Mode::document;
            return true;
        }
        if (pending_ == Mode::merges && container.is_array()) {
            mode_ = Mode::merges;
            out_.merges.emplace();
            out_.merges->reserve(160'000);
            place(json::array());
            pending_ = Mode::document;
            return true;
        }
        pending_ = Mode::document;
        json* placed = place(std::move(container));
        if (stack_.size() == 1 && key_ == "model" && placed->is_object())
            inModel_ = true;
        stack_.push_back(placed);
        return true;
    }

    bool close()
    {
        if (skipDepth_ > 0) {
            --skipDepth_;
            return true;
        }
        if (mode_ == Mode::merges && mergeDepth_ > 0) {
            mergeDepth_ = 0;
            if (mergeBroken_ || mergeParts_.size() != 2)
                badMerge();
            else
                out_.merges->emplace_back(std::move(mergeParts_[0]), std::move(mergeParts_[1]));
            return true;
        }
        if (mode_ != Mode::document) {
            mode_ = Mode::document;
            return true;
        }
        if (stack_.size() == 2)
            inModel_ = false;
        stack_.pop_back();
        return true;
    }

    // Puts a value where the document is: the root, the end of a list or the key of an object.
    json* place(json value)
    {
        if (stack_.empty()) {
            out_.document = std::move(value);
            return &out_.document;
        }
        json& parent = *stack_.back();
        if (parent.is_array()) {
            parent.push_back(std::move(value));
            return &parent.back();
        }
        json& slot = parent[key_];
        slot = std::move(value);
        return &slot;
    }

    void vocabularyEntry(json value)
    {
        if (value.is_number_integer()) {
            const int64_t id = value.get<int64_t>();
            if (id >= 0 && id <= std::numeric_limits<int32_t>::max()) {
                out_.vocabulary->emplace_back(std::move(vocabularyKey_), int32_t(id));
                return;
            }
        }
        if (!out_.badVocabularyEntry)
            out_.badVocabularyEntry.emplace(vocabularyKey_, std::move(value));
    }

    void badMerge()
    {
        if (!out_.badMerge)
            out_.badMerge = out_.merges->size() + 1;
    }

    TokenizerJson& out_;
    std::vector<json*> stack_;
    std::string key_;
    bool inModel_ = false;
    Mode mode_ = Mode::document;
    Mode pending_ = Mode::document;
    int skipDepth_ = 0; // inside a value the vocabulary or the merges do not take
    std::string vocabularyKey_;
    int mergeDepth_ = 0; // inside one merge's list
    bool mergeBroken_ = false;
    std::vector<std::string> mergeParts_;
};

} // namespace

std::optional<TokenizerJson> TokenizerJson::parse(std::string_view text)
{
    TokenizerJson out;
    Reader reader(out);
    if (!json::sax_parse(text.begin(), text.end(), &reader))
        return std::nullopt;
    return out;
}

} // namespace moxly::rt
