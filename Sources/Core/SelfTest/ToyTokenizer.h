#pragma once
// A tiny tokenizer for checking token healing without a model: a fixed word list, a split
// pattern like a real pre-tokeniser's, and single characters as the fallback. Encoding a
// character it has not seen adds it to the vocabulary, so every text encodes, and the ids always
// spell the whole text.
#include "Core/Local/TokenTable.h"
#include "Core/SelfTest/SelfTest.h"

#include <QHash>
#include <QRegularExpression>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace moxly {

class SelfTest::ToyTokenizer {
public:
    // Each word in order gets the next id unless the vocabulary holds it already.
    explicit ToyTokenizer(const QStringList& words);

    // Whole pieces of the split pattern when known, else their characters one by one.
    std::vector<int32_t> encode(const QString& text);
    // The token table of the current texts.
    TokenTable table() const;
    // The UTF-8 text of an id, none for an id the vocabulary does not hold.
    std::optional<std::string> text(int32_t id) const;

    // Runs of letters, digits and "_", or of other non-blank characters, each with at most one
    // leading white-space character; runs of white space.
    static const QRegularExpression& pre();

    QHash<QString, int32_t> vocab;
    QStringList texts;  // position = id

private:
    int32_t idOf(const QString& piece);
};

} // namespace moxly
