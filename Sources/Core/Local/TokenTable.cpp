#include "Core/Local/TokenTable.h"

#include "Runtime/Tokenizer/TokenizerInterface.h"

#include <QTextBoundaryFinder>

#include <algorithm>
#include <thread>

namespace moxly {

namespace {

constexpr std::string_view kReplacementCharacter = "\xEF\xBF\xBD";

bool usable(const std::optional<std::string>& text)
{
    return text && !text->empty() && text->find(kReplacementCharacter) == std::string::npos;
}

// Unsigned byte order, a text before its own extensions.
bool bytesLess(std::string_view a, std::string_view b)
{
    const size_t n = std::min(a.size(), b.size());
    for (size_t i = 0; i < n; ++i) {
        const auto x = static_cast<unsigned char>(a[i]);
        const auto y = static_cast<unsigned char>(b[i]);
        if (x != y)
            return x < y;
    }
    return a.size() < b.size();
}

bool startsWith(std::string_view text, std::string_view prefix)
{
    return text.size() >= prefix.size() && text.compare(0, prefix.size(), prefix) == 0;
}

} // namespace

TokenTable::TokenTable(int count, const TextOfToken& textOfToken)
{
    std::vector<std::optional<std::string>> texts;
    texts.reserve(std::max(count, 0));
    for (int id = 0; id < count; ++id)
        texts.push_back(textOfToken(id));
    *this = TokenTable(texts);
}

TokenTable::TokenTable(const std::vector<std::optional<std::string>>& textOfId)
    : vocabSize_(static_cast<int>(textOfId.size()))
{
    std::vector<int32_t> order;
    order.reserve(textOfId.size());
    for (size_t id = 0; id < textOfId.size(); ++id) {
        if (usable(textOfId[id]))
            order.push_back(static_cast<int32_t>(id));
    }
    // Ids are already ascending, so a stable sort keeps equal texts in id order.
    std::stable_sort(order.begin(), order.end(),
                     [&](int32_t a, int32_t b) { return bytesLess(*textOfId[a], *textOfId[b]); });
    texts_.reserve(order.size());
    ids_ = order;
    for (int32_t id : order)
        texts_.push_back(*textOfId[id]);
}

size_t TokenTable::lowerBound(std::string_view prefix) const
{
    size_t low = 0;
    size_t high = texts_.size();
    while (low < high) {
        const size_t middle = (low + high) / 2;
        if (bytesLess(texts_[middle], prefix))
            low = middle + 1;
        else
            high = middle;
    }
    return low;
}

std::vector<int32_t> TokenTable::ids(std::string_view prefixUtf8) const
{
    if (prefixUtf8.empty())
        return ids_;
    std::vector<int32_t> result;
    for (size_t i = lowerBound(prefixUtf8); i < texts_.size() && startsWith(texts_[i], prefixUtf8); ++i)
        result.push_back(ids_[i]);
    return result;
}

std::vector<int32_t> TokenTable::ids(const QString& prefix) const
{
    const QByteArray utf8 = prefix.toUtf8();
    return ids(std::string_view(utf8.constData(), static_cast<size_t>(utf8.size())));
}

bool TokenTable::hasToken(std::string_view prefixUtf8) const
{
    const size_t at = lowerBound(prefixUtf8);
    return at < texts_.size() && startsWith(texts_[at], prefixUtf8);
}

bool TokenTable::hasToken(const QString& prefix) const
{
    const QByteArray utf8 = prefix.toUtf8();
    return hasToken(std::string_view(utf8.constData(), static_cast<size_t>(utf8.size())));
}

std::vector<std::optional<std::string>> TokenTable::gatherTexts(int count, const TextOfToken& textOfToken, int slices)
{
    count = std::max(count, 0);
    slices = std::max(slices, 1);
    const int perSlice = (count + slices - 1) / slices;
    std::vector<std::vector<std::optional<std::string>>> lists(slices);
    std::vector<std::thread> workers;
    workers.reserve(slices);
    for (int s = 0; s < slices; ++s) {
        workers.emplace_back([&, s] {
            const int begin = std::min(count, s * perSlice);
            const int end = std::min(count, begin + perSlice);
            auto& list = lists[s];
            list.reserve(end - begin);
            for (int id = begin; id < end; ++id)
                list.push_back(textOfToken(id));
        });
    }
    for (auto& worker : workers)
        worker.join();

    std::vector<std::optional<std::string>> joined;
    joined.reserve(count);
    for (auto& list : lists)
        std::move(list.begin(), list.end(), std::back_inserter(joined));
    return joined;
}

std::optional<std::string> TokenTable::textAfterBase(const std::string& decoded, const std::string& base)
{
    if (!startsWith(decoded, base))
        return std::nullopt;
    if (decoded.size() == base.size() || base.empty())
        return decoded.substr(base.size());
    // The cut must fall between two characters: an ASCII character after a base that ends in
    // ASCII other than CR always starts a new one; anything else asks the boundary rules.
    const auto last = static_cast<unsigned char>(base.back());
    const auto next = static_cast<unsigned char>(decoded[base.size()]);
    if (last < 0x80 && last != '\r' && next < 0x80)
        return decoded.substr(base.size());
    const QString text = QString::fromUtf8(decoded.data(), static_cast<qsizetype>(decoded.size()));
    const qsizetype cut = QString::fromUtf8(base.data(), static_cast<qsizetype>(base.size())).size();
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    finder.setPosition(cut);
    if (!finder.isAtBoundary())
        return std::nullopt;
    return decoded.substr(base.size());
}

TokenTable TokenTable::build(const rt::TokenizerInterface& tokenizer, int count,
                             const std::vector<int32_t>& baseTokens, const std::string& baseText)
{
    const auto textOf = [&](int32_t id) -> std::optional<std::string> {
        if (!tokenizer.idToToken(id))
            return std::nullopt;
        std::vector<int32_t> ids = baseTokens;
        ids.push_back(id);
        return textAfterBase(tokenizer.decode(ids, true), baseText);
    };
    return TokenTable(gatherTexts(count, textOf, 8));
}

} // namespace moxly
