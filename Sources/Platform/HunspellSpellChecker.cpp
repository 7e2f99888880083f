#include "Platform/HunspellSpellChecker.h"

#include "Platform/HunspellWordIndex.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStringDecoder>
#include <QStringEncoder>

#include <hunspell/hunspell.hxx>

#include <chrono>

namespace moxly {

struct HunspellSpellChecker::Dictionary {
    QString id;
    QString affPath;
    QString dicPath;

    std::mutex lock; // guards the Hunspell instance and the converters
    bool loadTried = false;
    std::unique_ptr<Hunspell> hunspell;
    QByteArray codec;

    // Guarded by the checker's mutex_.
    bool indexStarted = false;
    bool indexDone = false;
    std::shared_ptr<const HunspellWordIndex> index;
};

namespace {

QString localeLanguage()
{
    for (const char* var : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        QString value = qEnvironmentVariable(var);
        if (value.isEmpty())
            continue;
        value = value.section(u'.', 0, 0).section(u'@', 0, 0);
        if (value == QLatin1String("C") || value == QLatin1String("POSIX"))
            return QString();
        return value;
    }
    return QString();
}

// The pieces of a text that the dictionary judges: runs between blanks, without the punctuation
// around them.
QStringList wordsOf(const QString& text)
{
    QStringList words;
    for (const QString& piece : text.split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts)) {
        qsizetype a = 0, b = piece.size();
        const auto inWord = [](QChar c) { return c.isLetterOrNumber() || c.isMark() || c.isSurrogate(); };
        while (a < b && !inWord(piece[a]))
            ++a;
        while (b > a && !inWord(piece[b - 1]))
            --b;
        if (b > a)
            words.append(piece.mid(a, b - a));
    }
    return words;
}

} // namespace

HunspellSpellChecker::HunspellSpellChecker(const QStringList& folders, const QString& language)
{
    for (const QString& folder : folders) {
        const QDir dir(folder);
        for (const QFileInfo& dic : dir.entryInfoList({QStringLiteral("*.dic")}, QDir::Files | QDir::Readable)) {
            const QString id = dic.completeBaseName();
            const QString aff = dir.filePath(id + QStringLiteral(".aff"));
            if (id.isEmpty() || dictionaries_.count(id) || !QFileInfo(aff).isReadable())
                continue;
            auto d = std::make_unique<Dictionary>();
            d->id = id;
            d->affPath = aff;
            d->dicPath = dic.filePath();
            dictionaries_.emplace(id, std::move(d));
            languages_.append(id);
        }
    }
    languages_.sort();

    QString chosen;
    for (const QString& wanted : {language, localeLanguage(), QStringLiteral("en_US"), QStringLiteral("en")}) {
        if (wanted.isEmpty())
            continue;
        chosen = resolveLanguage(wanted, languages_, QString());
        if (!chosen.isEmpty())
            break;
    }
    current_ = chosen.isEmpty() ? languages_.value(0) : chosen;
}

HunspellSpellChecker::~HunspellSpellChecker()
{
    stopping_ = true;
    std::vector<std::thread> builders;
    {
        std::lock_guard guard(mutex_);
        builders.swap(builders_);
    }
    for (std::thread& t : builders)
        t.join();
}

QStringList HunspellSpellChecker::defaultFolders()
{
    QStringList folders;
    for (const QString& p : qEnvironmentVariable("DICPATH").split(u':', Qt::SkipEmptyParts))
        folders.append(p);
    folders.append(QDir::homePath() + QStringLiteral("/.local/share/hunspell"));
    folders.append(QStringLiteral("/usr/share/hunspell"));
    folders.append(QStringLiteral("/usr/share/myspell"));
    folders.append(QStringLiteral("/usr/share/myspell/dicts"));
    return folders;
}

HunspellSpellChecker::Dictionary* HunspellSpellChecker::dictionaryFor(const QString& language)
{
    QString id;
    {
        std::lock_guard guard(mutex_);
        id = resolveLanguage(language.isEmpty() ? current_ : language, languages_, current_);
    }
    auto it = dictionaries_.find(id);
    return it == dictionaries_.end() ? nullptr : it->second.get();
}

template <typename F>
bool HunspellSpellChecker::withHunspell(Dictionary& d, F&& fn)
{
    std::lock_guard guard(d.lock);
    if (!d.loadTried) {
        d.loadTried = true;
        const QByteArray aff = QFile::encodeName(d.affPath);
        const QByteArray dic = QFile::encodeName(d.dicPath);
        d.hunspell = std::make_unique<Hunspell>(aff.constData(), dic.constData());
        d.codec = HunspellWordIndex::codecName(QByteArray::fromStdString(d.hunspell->get_dict_encoding()));
    }
    if (!d.hunspell)
        return false;
    QStringEncoder encode(d.codec.constData());
    QStringDecoder decode(d.codec.constData());
    fn(*d.hunspell,
       [&](const QString& s) { return QByteArray(encode(s)).toStdString(); },
       [&](const std::string& s) { return QString(decode(QByteArrayView(s.data(), qsizetype(s.size())))); });
    return true;
}

bool HunspellSpellChecker::isIgnored(const QString& word) const
{
    std::lock_guard guard(mutex_);
    if (ignored_.contains(word) || ignoredUpper_.contains(word))
        return true;
    if (word.isEmpty() || !word[0].isUpper())
        return false;
    const QString lowered = word.left(1).toLower() + word.mid(1);
    return ignored_.contains(lowered) && coveredByIgnored(word, lowered);
}

bool HunspellSpellChecker::check(const QString& text, const QString& language)
{
    const QStringList words = wordsOf(text);
    if (words.isEmpty())
        return true;
    Dictionary* d = dictionaryFor(language);
    if (!d)
        return true; // nothing to check against
    bool allKnown = true;
    for (const QString& w : words) {
        if (isIgnored(w))
            continue;
        const bool loaded = withHunspell(*d, [&](Hunspell& h, auto encode, auto) { allKnown = h.spell(encode(w)); });
        if (!loaded)
            return true;
        if (!allKnown)
            return false;
    }
    return true;
}

QStringList HunspellSpellChecker::guesses(const QString& word, const QString& language)
{
    if (check(word, language))
        return {};
    Dictionary* d = dictionaryFor(language);
    QStringList result;
    if (d) {
        withHunspell(*d, [&](Hunspell& h, auto encode, auto decode) {
            for (const std::string& s : h.suggest(encode(word)))
                result.append(decode(s));
        });
    }
    return result;
}

std::optional<QStringList> HunspellSpellChecker::completionsIfReady(const QString& partial, const QString& language,
                                                                    int limit)
{
    if (partial.isEmpty() || limit == 0)
        return QStringList();
    Dictionary* d = dictionaryFor(language);
    if (!d)
        return QStringList();
    std::shared_ptr<const HunspellWordIndex> index;
    bool done = false;
    {
        std::lock_guard guard(mutex_);
        index = d->index;
        done = d->indexDone;
    }
    if (!index) {
        // A dictionary whose index failed has no completions; one still building is not ready.
        if (done)
            return QStringList();
        prepare(d->id);
        return std::nullopt;
    }
    // Recasing can make two dictionary words equal ("Polish", "polish"): ask for a few more.
    const QStringList raw = index->complete(partial, limit < 0 ? -1 : limit * 2 + 8);
    QStringList result;
    QSet<QString> seen;
    for (const QString& w : raw) {
        const QString cased = matchCase(w, partial);
        if (cased.compare(partial, Qt::CaseInsensitive) == 0 || seen.contains(cased))
            continue;
        seen.insert(cased);
        result.append(cased);
        if (limit >= 0 && result.size() >= limit)
            break;
    }
    return result;
}

void HunspellSpellChecker::ignoreWord(const QString& word)
{
    if (word.isEmpty())
        return;
    std::lock_guard guard(mutex_);
    ignored_.insert(word);
    ignoredUpper_.insert(word.toUpper());
}

QStringList HunspellSpellChecker::availableLanguages()
{
    return languages_;
}

QString HunspellSpellChecker::language()
{
    std::lock_guard guard(mutex_);
    return current_;
}

void HunspellSpellChecker::setLanguage(const QString& language)
{
    std::lock_guard guard(mutex_);
    const QString id = resolveLanguage(language, languages_, QString());
    if (!id.isEmpty())
        current_ = id;
}

void HunspellSpellChecker::prepare(const QString& language)
{
    Dictionary* d = dictionaryFor(language);
    if (!d)
        return;
    std::lock_guard guard(mutex_);
    if (d->indexStarted || stopping_)
        return;
    d->indexStarted = true;
    builders_.emplace_back([this, d] { buildIndex(d); });
}

void HunspellSpellChecker::buildIndex(Dictionary* d)
{
    // Load Hunspell too, so the first check on the main thread does not pay for it.
    withHunspell(*d, [](Hunspell&, auto, auto) {});
    std::shared_ptr<const HunspellWordIndex> index = HunspellWordIndex::build(d->affPath, d->dicPath, &stopping_);
    {
        std::lock_guard guard(mutex_);
        d->index = std::move(index);
        d->indexDone = true;
    }
    indexChanged_.notify_all();
}

bool HunspellSpellChecker::waitForIndex(const QString& language, int timeoutMs)
{
    Dictionary* d = dictionaryFor(language);
    if (!d)
        return true;
    prepare(d->id);
    std::unique_lock guard(mutex_);
    return indexChanged_.wait_for(guard, std::chrono::milliseconds(timeoutMs), [d] { return d->indexDone; });
}

} // namespace moxly
