#pragma once
// The words of one Hunspell dictionary, sorted for prefix look-ups. Hunspell itself cannot list or
// complete words, so the index reads the dictionary pair on its own: every stem, and the forms that
// its prefix and suffix rules make (one suffix, one prefix, and their cross products). Stems the
// dictionary marks as forbidden, never suggested, only valid in compounds or needing an affix are
// left out as they stand.
#include <QString>
#include <QStringList>
#include <atomic>
#include <memory>
#include <vector>

namespace moxly {

class HunspellWordIndex {
public:
    // Reads `affPath` and `dicPath` and builds the index. Returns nullptr when a file cannot be
    // read, or when `cancel` becomes true on the way.
    static std::shared_ptr<const HunspellWordIndex> build(const QString& affPath, const QString& dicPath,
                                                          const std::atomic<bool>* cancel = nullptr);

    // Words beginning with `partial`, letter case ignored, the partial itself left out; shortest
    // first, then in alphabetical order; at most `limit` (all when limit < 0). Words come as the
    // dictionary spells them.
    QStringList complete(const QString& partial, int limit) const;

    // A name QStringDecoder and QStringEncoder accept for a dictionary's "SET" encoding; Latin-1
    // when Qt does not know it.
    static QByteArray codecName(const QByteArray& hunspellEncoding);

    // Number of distinct words.
    int size() const { return int(words_.size()); }

private:
    struct Entry {
        QString key;  // lower-cased, the sort key
        QString word; // as spelt by the dictionary
    };
    std::vector<Entry> words_;
};

} // namespace moxly
