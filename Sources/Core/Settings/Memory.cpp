#include "Core/Settings/Memory.h"

#include "Core/Settings/DayStats.h"
#include "Core/Settings/Settings.h"
#include "Support/AppPaths.h"
#include "Support/AtomicFile.h"
#include "Support/TextUtil.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>

#include <algorithm>
#include <cmath>

namespace moxly {
namespace {

constexpr double kNameWeight = 1.5;
constexpr double kTermHalfLifeDays = 45;
constexpr double kExampleHalfLifeDays = 30;
constexpr int kHintTerms = 18;
constexpr int kBeforeKept = 70;
constexpr int kAcceptedKept = 90;
constexpr int kHintBefore = 50;
constexpr int kSimilarityWindow = 80;
constexpr double kMinExampleScore = 0.3;

double termScore(const Memory::Term& t, int64_t today)
{
    const double age = double(std::max<int64_t>(0, today - t.last));
    return (t.name ? kNameWeight : 1.0) * double(t.n) * std::exp2(-age / kTermHalfLifeDays);
}

QString displayOf(const QString& key, const Memory::Term& t)
{
    return t.display.value_or(key);
}

bool isApostrophe(const QString& c)
{
    return c == u"'" || c == u"\u2019";
}

// Maximal runs of letters, lower-cased.
QStringList letterRuns(const QString& text)
{
    QStringList runs;
    QString run;
    for (const QString& c : TextUtil::characters(text.toLower())) {
        if (TextUtil::isLetter(c)) {
            run += c;
        } else if (!run.isEmpty()) {
            runs.append(run);
            run.clear();
        }
    }
    if (!run.isEmpty())
        runs.append(run);
    return runs;
}

QSet<QString> tokens(const QString& text)
{
    QSet<QString> set;
    for (const QString& run : letterRuns(text))
        if (TextUtil::characterCount(run) >= 3)
            set.insert(run);
    return set;
}

// Punctuation, space separators and the tab: what a dismissed word is trimmed of.
bool isCorrectionTrim(const QString& c)
{
    if (c == u"\t" || TextUtil::isPunctuation(c))
        return true;
    const char32_t u = TextUtil::firstCodePoint(c);
    return QChar::category(u) == QChar::Separator_Space;
}

// MARK: The file

QJsonObject encode(const Memory::Profile& p)
{
    QJsonObject terms;
    for (const auto& [key, t] : p.terms) {
        QJsonObject o{{QStringLiteral("n"), qint64(t.n)},
                      {QStringLiteral("last"), qint64(t.last)},
                      {QStringLiteral("name"), t.name}};
        if (t.display)
            o.insert(QStringLiteral("display"), *t.display);
        terms.insert(key, o);
    }
    QJsonArray examples;
    for (const Memory::Example& e : p.examples)
        examples.append(QJsonObject{{QStringLiteral("app"), e.app},
                                    {QStringLiteral("before"), e.before},
                                    {QStringLiteral("accepted"), e.accepted},
                                    {QStringLiteral("day"), qint64(e.day)}});
    return QJsonObject{{QStringLiteral("terms"), terms},
                       {QStringLiteral("examples"), examples},
                       {QStringLiteral("version"), qint64(p.version)}};
}

std::optional<Memory::Profile> decode(const QByteArray& data)
{
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(data, &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject())
        return std::nullopt;
    const QJsonObject root = doc.object();
    const QJsonValue terms = root.value(QLatin1String("terms"));
    const QJsonValue examples = root.value(QLatin1String("examples"));
    const auto version = jsonInteger(root.value(QLatin1String("version")));
    if (!terms.isObject() || !examples.isArray() || !version)
        return std::nullopt;

    Memory::Profile p;
    p.version = *version;
    const QJsonObject termObject = terms.toObject();
    for (auto it = termObject.begin(); it != termObject.end(); ++it) {
        if (!it->isObject())
            return std::nullopt;
        const QJsonObject o = it->toObject();
        const auto n = jsonInteger(o.value(QLatin1String("n")));
        const auto last = jsonInteger(o.value(QLatin1String("last")));
        const QJsonValue name = o.value(QLatin1String("name"));
        const QJsonValue display = o.value(QLatin1String("display"));
        if (!n || !last || !name.isBool() || !(display.isUndefined() || display.isNull() || display.isString()))
            return std::nullopt;
        Memory::Term t{*n, *last, name.toBool(), std::nullopt};
        if (display.isString())
            t.display = display.toString();
        p.terms.emplace(it.key(), t);
    }
    for (const QJsonValue& v : examples.toArray()) {
        const QJsonObject o = v.toObject();
        const QJsonValue app = o.value(QLatin1String("app"));
        const QJsonValue before = o.value(QLatin1String("before"));
        const QJsonValue accepted = o.value(QLatin1String("accepted"));
        const auto day = jsonInteger(o.value(QLatin1String("day")));
        if (!v.isObject() || !app.isString() || !before.isString() || !accepted.isString() || !day)
            return std::nullopt;
        p.examples.append(Memory::Example{app.toString(), before.toString(), accepted.toString(), *day});
    }
    return p;
}

} // namespace

QString Memory::LearnedPhrase::id() const
{
    return QString::number(index) + u'|' + before + u'|' + accepted;
}

Memory::Memory(Scheduler& main, SpellChecker& spell, std::function<bool()> learnLocally, const QString& url,
               QObject* parent)
    : QObject(parent), main_(main), spell_(spell), learnLocally_(std::move(learnLocally)), url_(url), file_(url)
{
    AtomicFile::ensureDirectory(QFileInfo(url_).absolutePath(), AtomicFile::Private);
    if (const std::optional<QByteArray> bytes = file_.read()) {
        if (auto loaded = decode(*bytes))
            profile_ = std::move(*loaded);
        else
            file_.reject(*bytes, QStringLiteral("not a writing memory this version can read"));
    }
    if (!file_.problem().isEmpty())
        qWarning("Memory: %s", qPrintable(file_.problem()));
    termCount_ = int(profile_.terms.size());
    exampleCount_ = int(profile_.examples.size());
}

Memory::~Memory()
{
    queue_.sync([this] { saveWork_.cancel(); });
    *alive_ = false;
}

Memory& Memory::shared()
{
    static Memory memory(
        QtScheduler::shared(), SpellChecker::shared(),
        [] { return Settings::shared().learnLocally(); },
        defaultUrl());
    return memory;
}

QString Memory::defaultUrl()
{
    const QString dir = AppPaths::applicationSupport();
    AtomicFile::ensureDirectory(dir, AtomicFile::Private);
    return QDir(dir).filePath(QStringLiteral("memory.json"));
}

int64_t Memory::today() const
{
    return main_.currentDateTime().toSecsSinceEpoch() / 86400;
}

// MARK: Learning

void Memory::observe(const QString& fieldKey, const QString& textBefore, bool secure)
{
    if (secure || !learnLocally_())
        return;
    auto previous = lastSeen_.constFind(fieldKey);
    if (previous != lastSeen_.constEnd() && textBefore.size() > previous->size() && textBefore.startsWith(*previous)
        && TextUtil::characterCount(textBefore) == TextUtil::characterCount(*previous) + 1
        && !TextUtil::isLetterOrNumber(TextUtil::lastCharacter(textBefore))) {
        learnWord(*previous);
    }
    lastSeen_.insert(fieldKey, textBefore);
    if (lastSeen_.size() > maxFields)
        lastSeen_.clear();
}

void Memory::learnWord(const QString& text)
{
    const QStringList chars = TextUtil::characters(text);
    qsizetype start = chars.size();
    while (start > 0) {
        const QString& c = chars[start - 1];
        if (!(TextUtil::isLetter(c) || isApostrophe(c) || c == u"-"))
            break;
        --start;
    }
    const qsizetype length = chars.size() - start;
    if (length < 3 || length > 24)
        return;
    for (qsizetype i = start; i < chars.size(); ++i)
        if (!(TextUtil::isLetter(chars[i]) || chars[i] == u"-"))
            return;

    if (start > 0) {
        const QString& before = chars[start - 1];
        static const QStringList rejecting{"@", "/", "#", "_", ":", "\\"};
        if (rejecting.contains(before))
            return;
        // Glued to a dot ("file.txt", "example.com", "end.Next"): not a word of its own, unless
        // the dot itself starts a word (".NET").
        if (before == u"." && start > 1 && !TextUtil::isWhitespace(chars[start - 2]))
            return;
    }

    bool sentenceStart = start == 0;
    if (!sentenceStart) {
        qsizetype i = start - 1;
        int blanks = 0;
        while (i >= 0 && TextUtil::isWhitespace(chars[i]) && !TextUtil::isNewline(chars[i])) {
            --i;
            ++blanks;
        }
        if (i < 0 || TextUtil::isNewline(chars[i]))
            sentenceStart = true;
        else if ((chars[i] == u"." || chars[i] == u"!" || chars[i] == u"?") && blanks > 0)
            sentenceStart = true;
    }

    bool laterLower = false;
    for (qsizetype i = start + 1; i < chars.size() && !laterLower; ++i)
        laterLower = TextUtil::isLowercase(chars[i]);
    const bool looksLikeName = !sentenceStart && TextUtil::isUppercase(chars[start]) && laterLower;

    const QString word = chars.mid(start).join(QString());
    const bool known = spell_.check(word);
    if (known && !looksLikeName)
        return;
    record(word, looksLikeName);
}

void Memory::record(const QString& term, bool name)
{
    queue_.async([this, term, name] {
        const QString key = term.toLower();
        const int64_t now = today();
        auto [it, inserted] = profile_.terms.try_emplace(key, Term{0, now, name, term});
        Term& t = it->second;
        t.n += 1;
        t.last = now;
        t.name = t.name || name;
        if (name || !t.display)
            t.display = term;
        if (int(profile_.terms.size()) > maxTerms)
            prune(now);
        publishCounts();
        scheduleSave();
    });
}

void Memory::prune(int64_t now)
{
    const auto ranked = termsByScore(now, false);
    std::map<QString, Term> kept;
    for (size_t i = 0; i < ranked.size() && int(i) < prunedTerms; ++i)
        kept.emplace(ranked[i].first, *ranked[i].second);
    profile_.terms = std::move(kept);
}

void Memory::learnAccepted(const QString& app, const QString& before, const QString& accepted)
{
    if (!learnLocally_())
        return;
    const QString before70 = TextUtil::suffix(before, kBeforeKept);
    const QString trimmed = TextUtil::trim(accepted, [](const QString& c) { return TextUtil::isNewline(c); });
    if (TextUtil::characterCount(trimmed) < 2)
        return;
    Example example{app, before70, TextUtil::prefix(trimmed, kAcceptedKept), 0};
    queue_.async([this, example]() mutable {
        example.day = today();
        profile_.examples.append(example);
        while (profile_.examples.size() > maxExamples)
            profile_.examples.removeFirst();
        publishCounts();
        scheduleSave();
    });
}

void Memory::learnCorrection(const QString& word)
{
    if (!learnLocally_())
        return;
    const QString bare = TextUtil::trim(word, isCorrectionTrim);
    if (TextUtil::characterCount(bare) > 2)
        record(bare, TextUtil::isUppercase(TextUtil::firstCharacter(bare)));
}

void Memory::publishCounts()
{
    const int terms = int(profile_.terms.size());
    const int examples = int(profile_.examples.size());
    main_.post([this, alive = std::weak_ptr<bool>(alive_), terms, examples] {
        const auto live = alive.lock();
        if (!live || !*live)
            return;
        emit objectWillChange();
        const bool termsChanged = terms != termCount_;
        const bool examplesChanged = examples != exampleCount_;
        termCount_ = terms;
        exampleCount_ = examples;
        if (termsChanged)
            emit termCountChanged(terms);
        if (examplesChanged)
            emit exampleCountChanged(examples);
    });
}

void Memory::scheduleSave()
{
    saveWork_.cancel();
    saveWork_ = main_.postAfter(saveDelayMs, [this, alive = std::weak_ptr<bool>(alive_)] {
        const auto live = alive.lock();
        if (live && *live)
            queue_.async([this] { save(); });
    });
}

void Memory::save()
{
    // Private: the file exists only ever as 0600 in a 0700 folder. On failure the profile stays
    // in memory and the next change tries again; each new reason is logged once.
    QString error;
    if (file_.write(QJsonDocument(encode(profile_)).toJson(QJsonDocument::Compact), AtomicFile::Private, &error))
        error.clear();
    if (!error.isEmpty() && error != lastSaveError_)
        qWarning("Memory: not saved: %s", qPrintable(error));
    lastSaveError_ = error;
}

// MARK: Readers

std::vector<std::pair<QString, const Memory::Term*>> Memory::termsByScore(int64_t now, bool stableOnly) const
{
    struct Scored {
        double score;
        QString key;
        const Term* term;
    };
    std::vector<Scored> scored;
    for (const auto& [key, t] : profile_.terms) {
        if (stableOnly && !(t.n > 1 || t.name))
            continue;
        scored.push_back(Scored{termScore(t, now), key, &t});
    }
    std::stable_sort(scored.begin(), scored.end(), [](const Scored& a, const Scored& b) { return a.score > b.score; });
    std::vector<std::pair<QString, const Term*>> ranked;
    ranked.reserve(scored.size());
    for (const Scored& s : scored)
        ranked.emplace_back(s.key, s.term);
    return ranked;
}

QList<const Memory::Example*> Memory::pickExamples(const QString& app, const QString& before, int64_t now) const
{
    QList<const Example*> picked;
    if (profile_.examples.isEmpty())
        return picked;
    const QSet<QString> current = tokens(TextUtil::suffix(before, kSimilarityWindow));
    const QStringList runs = letterRuns(before);
    const QString tail = runs.size() >= 2 ? runs[runs.size() - 2] + u' ' + runs.back() : runs.value(0);

    std::vector<std::pair<double, const Example*>> scored;
    for (const Example& e : profile_.examples) {
        double score = 0;
        if (!current.isEmpty()) {
            const QSet<QString> theirs = tokens(e.before);
            const QSet<QString> shared = QSet<QString>(current).intersect(theirs);
            const QSet<QString> all = QSet<QString>(current).unite(theirs);
            score += double(shared.size()) / double(all.size());
        }
        if (!tail.isEmpty() && e.before.toLower().endsWith(tail))
            score += 1.0;
        if (e.app == app)
            score += 0.15;
        const double age = double(std::max<int64_t>(0, now - e.day));
        score += 0.1 * std::exp2(-age / kExampleHalfLifeDays);
        if (score >= kMinExampleScore)
            scored.emplace_back(score, &e);
    }
    std::stable_sort(scored.begin(), scored.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
    for (size_t i = 0; i < scored.size() && i < 2; ++i)
        picked.append(scored[i].second);
    return picked;
}

std::optional<QString> Memory::hints(const QString& app, const QString& before)
{
    if (!learnLocally_())
        return std::nullopt;
    return queue_.sync([&]() -> std::optional<QString> {
        const int64_t now = today();
        QStringList blocks;
        QStringList terms;
        for (const auto& [key, t] : termsByScore(now, true)) {
            if (terms.size() == kHintTerms)
                break;
            terms.append(displayOf(key, *t));
        }
        if (!terms.isEmpty())
            blocks.append(QStringLiteral("Names and terms this writer uses often: ") + terms.join(QStringLiteral(", ")));
        const QList<const Example*> examples = pickExamples(app, before, now);
        if (!examples.isEmpty()) {
            QStringList lines;
            for (const Example* e : examples)
                lines.append(QStringLiteral("\u27E6\u2026") + TextUtil::suffix(e->before, kHintBefore)
                             + QStringLiteral(" \u27F6") + e->accepted + QStringLiteral("\u27E7"));
            blocks.append(QStringLiteral("How this writer finished similar text before:\n") + lines.join(u'\n'));
        }
        if (blocks.isEmpty())
            return std::nullopt;
        return blocks.join(u'\n');
    });
}

QStringList Memory::stableTerms(int limit)
{
    if (!learnLocally_())
        return {};
    QStringList best = queue_.sync([&] {
        QStringList out;
        for (const auto& [key, t] : termsByScore(today(), true)) {
            if (out.size() >= limit)
                break;
            out.append(displayOf(key, *t));
        }
        return out;
    });
    std::stable_sort(best.begin(), best.end(),
                     [](const QString& a, const QString& b) { return a.toLower().toUcs4() < b.toLower().toUcs4(); });
    return best;
}

Memory::Snapshot Memory::snapshot()
{
    return queue_.sync([&] {
        Snapshot s;
        for (const auto& [key, t] : termsByScore(today(), false))
            s.terms.append(LearnedTerm{key, displayOf(key, *t), t->n, t->name});
        for (int i = int(profile_.examples.size()) - 1; i >= 0; --i) {
            const Example& e = profile_.examples[i];
            s.phrases.append(LearnedPhrase{i, e.app, e.before, e.accepted});
        }
        return s;
    });
}

// MARK: Management

void Memory::removeTerm(const QString& key)
{
    queue_.async([this, key] {
        profile_.terms.erase(key);
        publishCounts();
        scheduleSave();
    });
}

void Memory::removePhrase(const LearnedPhrase& shown)
{
    queue_.async([this, shown] {
        if (shown.index < 0 || shown.index >= profile_.examples.size())
            return;
        const Example& e = profile_.examples[shown.index];
        // The list may have changed since it was shown: remove only the phrase the user saw.
        if (e.app != shown.app || e.before != shown.before || e.accepted != shown.accepted)
            return;
        profile_.examples.removeAt(shown.index);
        publishCounts();
        scheduleSave();
    });
}

void Memory::forgetEverything()
{
    lastSeen_.clear();
    queue_.async([this] {
        profile_ = Profile{};
        // What the user asked to forget goes, also from a file that could not be read; a link
        // into a dotfiles folder stays.
        AtomicFile::remove(url_);
        publishCounts();
    });
}

void Memory::flush()
{
    queue_.sync([this] {
        saveWork_.cancel();
        save();
    });
}

} // namespace moxly
