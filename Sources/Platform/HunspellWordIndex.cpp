#include "Platform/HunspellWordIndex.h"

#include <QFile>
#include <QStringDecoder>

#include <algorithm>
#include <unordered_map>
#include <unordered_set>

namespace moxly {
namespace {

using Flag = uint32_t;

// Far above what a real dictionary makes of one stem (en_US: 65 at most).
constexpr size_t maxFormsPerStem = 5000;

enum class FlagType { Char, Long, Num, Utf8 };

// One position of an affix condition: any character, or a character (not) in a set.
struct CondItem {
    bool any = false;
    bool negated = false;
    QString chars;
    bool matches(QChar c) const { return any || (chars.contains(c) != negated); }
};

struct Rule {
    QString strip;
    QString add;
    std::vector<CondItem> condition;
    std::vector<Flag> continuation;
};

struct Affix {
    bool prefix = false;
    bool cross = false;
    int remaining = 0; // rule lines still expected after the header
    std::vector<Rule> rules;
};

std::vector<CondItem> parseCondition(const QString& text)
{
    std::vector<CondItem> items;
    if (text == QLatin1String("."))
        return items;
    for (qsizetype i = 0; i < text.size(); ++i) {
        CondItem item;
        const QChar c = text[i];
        if (c == u'[') {
            qsizetype j = i + 1;
            if (j < text.size() && text[j] == u'^') {
                item.negated = true;
                ++j;
            }
            while (j < text.size() && text[j] != u']')
                item.chars.append(text[j++]);
            i = j;
        } else if (c == u'.') {
            item.any = true;
        } else {
            item.chars = QString(c);
        }
        items.push_back(item);
    }
    return items;
}

QStringDecoder decoderFor(const QByteArray& encoding)
{
    return QStringDecoder(HunspellWordIndex::codecName(encoding).constData());
}

class DictionaryReader {
public:
    explicit DictionaryReader(const std::atomic<bool>* cancel) : cancel_(cancel) {}

    bool readAffixes(const QByteArray& raw)
    {
        // The encoding line decides how both files decode.
        for (const QByteArray& line : raw.split('\n')) {
            if (line.startsWith("SET ")) {
                encoding_ = line.mid(4);
                break;
            }
        }
        QStringDecoder decode = decoderFor(encoding_);
        const QString text = decode(raw);
        const QStringList lines = text.split(u'\n');
        for (const QString& rawLine : lines) {
            const QStringList t = rawLine.simplified().split(u' ', Qt::SkipEmptyParts);
            if (t.isEmpty() || t[0].startsWith(u'#'))
                continue;
            const QString& kw = t[0];
            if (kw == QLatin1String("FLAG") && t.size() > 1) {
                if (t[1] == QLatin1String("long"))
                    flagType_ = FlagType::Long;
                else if (t[1] == QLatin1String("num"))
                    flagType_ = FlagType::Num;
                else if (t[1].compare(QLatin1String("UTF-8"), Qt::CaseInsensitive) == 0)
                    flagType_ = FlagType::Utf8;
            } else if (kw == QLatin1String("AF") && t.size() > 1) {
                if (aliasHeaderSeen_) {
                    aliases_.push_back(parseFlags(t[1], false));
                } else {
                    aliasHeaderSeen_ = true; // "AF <count>"
                }
            } else if (kw == QLatin1String("NEEDAFFIX") && t.size() > 1) {
                needAffix_ = firstFlag(t[1]);
            } else if (kw == QLatin1String("FORBIDDENWORD") && t.size() > 1) {
                forbidden_ = firstFlag(t[1]);
            } else if (kw == QLatin1String("NOSUGGEST") && t.size() > 1) {
                noSuggest_ = firstFlag(t[1]);
            } else if (kw == QLatin1String("ONLYINCOMPOUND") && t.size() > 1) {
                onlyInCompound_ = firstFlag(t[1]);
            } else if ((kw == QLatin1String("PFX") || kw == QLatin1String("SFX")) && t.size() >= 4) {
                const Flag flag = firstFlag(t[1]);
                auto it = affixes_.find(flag);
                if (it == affixes_.end() || it->second.remaining == 0) {
                    if (it != affixes_.end())
                        continue; // a second header for the same flag: keep the first
                    Affix affix;
                    affix.prefix = kw == QLatin1String("PFX");
                    affix.cross = t[2] == QLatin1String("Y");
                    affix.remaining = t[3].toInt();
                    affixes_.emplace(flag, std::move(affix));
                    continue;
                }
                Affix& affix = it->second;
                --affix.remaining;
                Rule rule;
                rule.strip = t[2] == QLatin1String("0") ? QString() : t[2];
                QString add = t[3];
                const qsizetype slash = add.indexOf(u'/');
                if (slash >= 0) {
                    rule.continuation = parseFlags(add.mid(slash + 1), true);
                    add.truncate(slash);
                }
                rule.add = add == QLatin1String("0") ? QString() : add;
                rule.condition = parseCondition(t.size() > 4 ? t[4] : QStringLiteral("."));
                affix.rules.push_back(std::move(rule));
            }
        }
        return true;
    }

    bool readWords(const QByteArray& raw, std::vector<QString>& out)
    {
        QStringDecoder decode = decoderFor(encoding_);
        const QString text = decode(raw);
        qsizetype pos = 0;
        bool first = true;
        int sinceCheck = 0;
        while (pos < text.size()) {
            qsizetype end = text.indexOf(u'\n', pos);
            if (end < 0)
                end = text.size();
            QStringView line = QStringView(text).mid(pos, end - pos);
            pos = end + 1;
            if (++sinceCheck == 2000) {
                sinceCheck = 0;
                if (cancel_ && cancel_->load())
                    return false;
            }
            if (first) {
                first = false;
                bool isCount = false;
                (void)line.trimmed().toInt(&isCount);
                if (isCount)
                    continue;
            }
            if (const qsizetype tab = line.indexOf(u'\t'); tab >= 0)
                line = line.left(tab);
            line = line.trimmed();
            if (line.isEmpty() || line.startsWith(u'#'))
                continue;
            // The first unescaped slash separates the word from its flags.
            QString word;
            QStringView flagText;
            bool flagged = false;
            for (qsizetype i = 0; i < line.size(); ++i) {
                if (line[i] == u'\\' && i + 1 < line.size() && line[i + 1] == u'/') {
                    word.append(u'/');
                    ++i;
                } else if (line[i] == u'/' && i > 0) {
                    flagText = line.mid(i + 1);
                    flagged = true;
                    break;
                } else {
                    word.append(line[i]);
                }
            }
            if (flagged) {
                if (const qsizetype sp = flagText.indexOf(u' '); sp >= 0)
                    flagText = flagText.left(sp);
            } else if (const qsizetype sp = word.indexOf(u' '); sp >= 0 && word.indexOf(u':', sp) > sp) {
                word.truncate(sp); // morphological fields after the word
            }
            expand(word, flagged ? parseFlags(flagText.toString(), true) : std::vector<Flag>{}, out);
        }
        return true;
    }

private:
    Flag firstFlag(const QString& text)
    {
        const std::vector<Flag> flags = parseFlags(text, false);
        return flags.empty() ? 0 : flags.front();
    }

    std::vector<Flag> parseFlags(const QString& text, bool allowAlias)
    {
        std::vector<Flag> flags;
        if (allowAlias && !aliases_.empty()) {
            bool ok = false;
            const int n = text.toInt(&ok);
            if (ok)
                return n >= 1 && n <= int(aliases_.size()) ? aliases_[n - 1] : flags;
        }
        switch (flagType_) {
        case FlagType::Long:
            for (qsizetype i = 0; i + 1 < text.size(); i += 2)
                flags.push_back((Flag(text[i].unicode()) << 16) | text[i + 1].unicode());
            break;
        case FlagType::Num:
            for (const QString& part : text.split(u',', Qt::SkipEmptyParts))
                flags.push_back(part.toUInt());
            break;
        case FlagType::Char:
        case FlagType::Utf8:
            for (char32_t c : text.toUcs4())
                flags.push_back(Flag(c));
            break;
        }
        return flags;
    }

    static bool has(const std::vector<Flag>& flags, Flag f)
    {
        return f != 0 && std::find(flags.begin(), flags.end(), f) != flags.end();
    }

    static bool suffixApplies(const Rule& r, const QString& stem)
    {
        if (stem.size() <= r.strip.size() || !stem.endsWith(r.strip))
            return false;
        const qsizetype n = qsizetype(r.condition.size());
        if (n > stem.size())
            return false;
        for (qsizetype i = 0; i < n; ++i)
            if (!r.condition[i].matches(stem[stem.size() - n + i]))
                return false;
        return true;
    }

    static bool prefixApplies(const Rule& r, const QString& stem)
    {
        if (stem.size() <= r.strip.size() || !stem.startsWith(r.strip))
            return false;
        const qsizetype n = qsizetype(r.condition.size());
        if (n > stem.size())
            return false;
        for (qsizetype i = 0; i < n; ++i)
            if (!r.condition[i].matches(stem[i]))
                return false;
        return true;
    }

    void expand(const QString& stem, std::vector<Flag> flags, std::vector<QString>& out)
    {
        if (stem.isEmpty() || has(flags, forbidden_) || has(flags, noSuggest_) || has(flags, onlyInCompound_))
            return;
        if (!has(flags, needAffix_))
            out.push_back(stem);
        if (flags.empty())
            return;
        // A flag named twice adds nothing; and however many rules the affix file holds, one stem
        // makes at most maxFormsPerStem forms, so a small hostile file cannot fill the memory.
        std::sort(flags.begin(), flags.end());
        flags.erase(std::unique(flags.begin(), flags.end()), flags.end());
        const size_t limit = out.size() + maxFormsPerStem;
        const auto add = [&](QString form) {
            if (out.size() >= limit)
                return false;
            out.push_back(std::move(form));
            return true;
        };
        std::vector<const Affix*> crossPrefixes;
        for (Flag f : flags) {
            auto it = affixes_.find(f);
            if (it != affixes_.end() && it->second.prefix && it->second.cross)
                crossPrefixes.push_back(&it->second);
        }
        for (Flag f : flags) {
            auto it = affixes_.find(f);
            if (it == affixes_.end())
                continue;
            const Affix& affix = it->second;
            for (const Rule& rule : affix.rules) {
                if (has(rule.continuation, needAffix_) || has(rule.continuation, forbidden_))
                    continue;
                if (affix.prefix) {
                    if (prefixApplies(rule, stem) && !add(rule.add + stem.mid(rule.strip.size())))
                        return;
                    continue;
                }
                if (!suffixApplies(rule, stem))
                    continue;
                const QString form = stem.left(stem.size() - rule.strip.size()) + rule.add;
                if (!add(form))
                    return;
                if (!affix.cross)
                    continue;
                for (const Affix* pre : crossPrefixes)
                    for (const Rule& p : pre->rules)
                        if (prefixApplies(p, stem) && form.startsWith(p.strip) && !add(p.add + form.mid(p.strip.size())))
                            return;
            }
        }
    }

    const std::atomic<bool>* cancel_;
    QByteArray encoding_;
    FlagType flagType_ = FlagType::Char;
    std::vector<std::vector<Flag>> aliases_;
    bool aliasHeaderSeen_ = false;
    std::unordered_map<Flag, Affix> affixes_;
    Flag needAffix_ = 0, forbidden_ = 0, noSuggest_ = 0, onlyInCompound_ = 0;
};

bool readAll(const QString& path, QByteArray& data)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return false;
    data = f.readAll();
    return true;
}

} // namespace

QByteArray HunspellWordIndex::codecName(const QByteArray& encoding)
{
    const QByteArray name = encoding.trimmed().toUpper();
    if (name.isEmpty() || name == "UTF-8" || name == "UTF8")
        return "UTF-8";
    // Hunspell writes ISO names without the second hyphen ("ISO8859-15").
    QByteArray iso = name;
    iso.replace("ISO8859", "ISO-8859");
    for (const QByteArray& candidate : {name, iso})
        if (QStringDecoder(candidate.constData()).isValid())
            return candidate;
    return "ISO-8859-1";
}

std::shared_ptr<const HunspellWordIndex> HunspellWordIndex::build(const QString& affPath, const QString& dicPath,
                                                                  const std::atomic<bool>* cancel)
{
    QByteArray aff, dic;
    if (!readAll(affPath, aff) || !readAll(dicPath, dic))
        return nullptr;
    DictionaryReader reader(cancel);
    std::vector<QString> forms;
    forms.reserve(size_t(dic.size() / 4));
    if (!reader.readAffixes(aff) || !reader.readWords(dic, forms))
        return nullptr;

    auto index = std::make_shared<HunspellWordIndex>();
    index->words_.reserve(forms.size());
    for (QString& w : forms)
        index->words_.push_back(Entry{w.toLower(), std::move(w)});
    if (cancel && cancel->load())
        return nullptr;
    std::sort(index->words_.begin(), index->words_.end(), [](const Entry& a, const Entry& b) {
        return a.key != b.key ? a.key < b.key : a.word < b.word;
    });
    index->words_.erase(std::unique(index->words_.begin(), index->words_.end(),
                                    [](const Entry& a, const Entry& b) { return a.word == b.word; }),
                        index->words_.end());
    index->words_.shrink_to_fit();
    return index;
}

QStringList HunspellWordIndex::complete(const QString& partial, int limit) const
{
    const QString key = partial.toLower();
    if (key.isEmpty() || limit == 0)
        return {};
    auto it = std::lower_bound(words_.begin(), words_.end(), key,
                               [](const Entry& e, const QString& k) { return e.key < k; });
    std::vector<const Entry*> found;
    for (; it != words_.end() && it->key.startsWith(key); ++it)
        if (it->key.size() > key.size())
            found.push_back(&*it);
    const auto shorterFirst = [](const Entry* a, const Entry* b) {
        if (a->word.size() != b->word.size())
            return a->word.size() < b->word.size();
        return a->key != b->key ? a->key < b->key : a->word < b->word;
    };
    const size_t n = limit < 0 ? found.size() : std::min(found.size(), size_t(limit));
    std::partial_sort(found.begin(), found.begin() + qsizetype(n), found.end(), shorterFirst);
    QStringList result;
    result.reserve(qsizetype(n));
    for (size_t i = 0; i < n; ++i)
        result.append(found[i]->word);
    return result;
}

} // namespace moxly
