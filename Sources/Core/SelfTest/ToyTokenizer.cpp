#include "Core/SelfTest/ToyTokenizer.h"

#include "Support/TextUtil.h"

#include <cstdio>
#include <cstdlib>

namespace moxly {

SelfTest::ToyTokenizer::ToyTokenizer(const QStringList& words)
{
    for (const QString& word : words)
        if (!vocab.contains(word))
            idOf(word);
}

const QRegularExpression& SelfTest::ToyTokenizer::pre()
{
    // \s and the classes follow Unicode, as the pattern means them.
    static const QRegularExpression pattern = [] {
        QRegularExpression re(QStringLiteral("\\s?[\\p{L}\\p{N}_]+|\\s?[^\\s\\p{L}\\p{N}_]+|\\s+"),
                              QRegularExpression::UseUnicodePropertiesOption);
        if (!re.isValid()) {
            std::fprintf(stderr, "toy tokenizer pattern: %s\n", qPrintable(re.errorString()));
            std::abort();
        }
        return re;
    }();
    return pattern;
}

int32_t SelfTest::ToyTokenizer::idOf(const QString& piece)
{
    if (const auto it = vocab.constFind(piece); it != vocab.constEnd())
        return *it;
    const auto id = static_cast<int32_t>(texts.size());
    vocab.insert(piece, id);
    texts.append(piece);
    return id;
}

std::vector<int32_t> SelfTest::ToyTokenizer::encode(const QString& text)
{
    std::vector<int32_t> ids;
    auto matches = pre().globalMatch(text);
    while (matches.hasNext()) {
        const QString piece = matches.next().captured();
        if (const auto it = vocab.constFind(piece); it != vocab.constEnd()) {
            ids.push_back(*it);
            continue;
        }
        for (const QString& c : TextUtil::characters(piece))
            ids.push_back(idOf(c));
    }
    return ids;
}

std::optional<std::string> SelfTest::ToyTokenizer::text(int32_t id) const
{
    if (id < 0 || id >= texts.size())
        return std::nullopt;
    return texts.at(id).toStdString();
}

TokenTable SelfTest::ToyTokenizer::table() const
{
    return TokenTable(static_cast<int>(texts.size()), [this](int32_t id) { return text(id); });
}

} // namespace moxly
