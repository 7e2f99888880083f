#include "Runtime/Tokenizer/AddedTokens.h"

#include <algorithm>

namespace moxly::rt {

void AddedTokens::add(const std::string& content, int32_t id)
{
    if (content.empty())
        return;
    auto& entries = byFirstByte_[static_cast<unsigned char>(content[0])];
    for (auto& entry : entries) {
        if (entry.content == content) { // a later definition of the same text wins
            entry.id = id;
            return;
        }
    }
    const auto at = std::find_if(entries.begin(), entries.end(),
                                 [&](const Entry& e) { return e.content.size() < content.size(); });
    entries.insert(at, Entry{content, id});
    ++count_;
}

std::optional<AddedTokens::Match> AddedTokens::findNext(std::string_view text, size_t from) const
{
    if (count_ == 0)
        return std::nullopt;
    for (size_t i = from; i < text.size(); ++i) {
        const auto& entries = byFirstByte_[static_cast<unsigned char>(text[i])];
        for (const auto& entry : entries) {
            if (text.compare(i, entry.content.size(), entry.content) == 0)
                return Match{i, entry.content.size(), entry.id};
        }
    }
    return std::nullopt;
}

} // namespace moxly::rt
