#include "Core/Settings/Stats.h"

#include "Support/AppPaths.h"
#include "Support/Arithmetic.h"
#include "Support/AtomicFile.h"
#include "Support/TextUtil.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>

namespace moxly {

Stats::Stats(Scheduler& scheduler, const QString& url, const QTimeZone& zone, QObject* parent)
    : QObject(parent), scheduler_(scheduler), zone_(zone), url_(url), file_(url)
{
    const std::optional<QByteArray> bytes = file_.read();
    if (bytes) {
        const QJsonDocument doc = QJsonDocument::fromJson(*bytes);
        // Day by day: one malformed day is dropped alone, the rest of the history stays. A record
        // filed under another day's key is malformed too: it would stand in for that day.
        const QJsonObject root = doc.object();
        for (auto it = root.begin(); it != root.end(); ++it) {
            if (auto day = DayStats::fromJson(it.value()); day && day->day == it.key())
                days_.insert(it.key(), *day);
        }
        // Whatever was dropped is kept beside the file before the next save leaves it out.
        if (!doc.isObject())
            file_.reject(*bytes, QStringLiteral("not a JSON object"));
        else if (days_.size() != root.size())
            file_.reject(*bytes, QStringLiteral("%1 of its days cannot be read").arg(root.size() - days_.size()));
    }
    if (!file_.problem().isEmpty())
        qWarning("Statistics: %s", qPrintable(file_.problem()));
}

Stats::~Stats()
{
    saveWork_.cancel();
}

Stats& Stats::shared()
{
    static Stats stats(QtScheduler::shared(), defaultUrl());
    return stats;
}

QString Stats::defaultUrl()
{
    const QString dir = AppPaths::applicationSupport();
    AtomicFile::ensureDirectory(dir, AtomicFile::Private);
    return QDir(dir).filePath(QStringLiteral("stats.json"));
}

QString Stats::dayString(const QDateTime& moment) const
{
    return moment.toTimeZone(zone_).date().toString(QStringLiteral("yyyy-MM-dd"));
}

DayStats Stats::today() const
{
    const QString day = dayString(scheduler_.currentDateTime());
    auto it = days_.constFind(day);
    if (it != days_.constEnd())
        return *it;
    DayStats fresh;
    fresh.day = day;
    return fresh;
}

void Stats::recordAccept(const QString& text)
{
    int64_t words = 0;
    bool inPiece = false, pieceCounts = false;
    const QStringList chars = TextUtil::characters(text);
    for (const QString& c : chars) {
        if (TextUtil::isWhitespace(c)) {
            words += inPiece && pieceCounts;
            inPiece = pieceCounts = false;
            continue;
        }
        inPiece = true;
        pieceCounts = pieceCounts || TextUtil::isLetterOrNumber(c);
    }
    words += inPiece && pieceCounts;

    DayStats day = today();
    day.wordsAccepted += words;
    day.charsAccepted += chars.size();
    day.accepts += 1;
    store(day);
}

void Stats::recordFix()
{
    DayStats day = today();
    day.fixes = day.fixes.value_or(0) + 1;
    store(day);
}

void Stats::recordShown()
{
    DayStats day = today();
    day.suggestionsShown += 1;
    store(day);
}

void Stats::recordLatency(double ms)
{
    emit objectWillChange();
    latencyMs_ = latencyMs_ == 0 ? ms : 0.2 * ms + 0.8 * latencyMs_;
    emit latencyMsChanged(latencyMs_);
}

DayStats Stats::allTime() const
{
    DayStats sum;
    sum.day = QStringLiteral("all");
    for (const DayStats& d : days_) {
        sum.wordsAccepted = saturatingAdd(sum.wordsAccepted, d.wordsAccepted);
        sum.charsAccepted = saturatingAdd(sum.charsAccepted, d.charsAccepted);
        sum.suggestionsShown = saturatingAdd(sum.suggestionsShown, d.suggestionsShown);
        sum.accepts = saturatingAdd(sum.accepts, d.accepts);
        sum.fixes = saturatingAdd(sum.fixes.value_or(0), d.fixes.value_or(0));
    }
    return sum;
}

QList<DayStats> Stats::last(int n) const
{
    QList<DayStats> result;
    if (n <= 0)
        return result;
    // Calendar arithmetic on dates, so a day of 23 or 25 hours is still one day.
    const QDate today = scheduler_.currentDateTime().toTimeZone(zone_).date();
    result.reserve(n);
    for (int k = n - 1; k >= 0; --k) {
        const QString day = today.addDays(-k).toString(QStringLiteral("yyyy-MM-dd"));
        DayStats record = days_.value(day);
        record.day = day;
        result.append(record);
    }
    return result;
}

void Stats::store(const DayStats& record)
{
    emit objectWillChange();
    days_.insert(record.day, record);
    emit daysChanged();
    scheduleSave();
}

void Stats::scheduleSave()
{
    saveWork_.cancel();
    const QMap<QString, DayStats> copy = days_;
    saveWork_ = scheduler_.postAfter(saveDelayMs, [this, copy] {
        saveQueue_.async([file = file_, copy] { write(file, copy); });
    });
}

void Stats::write(const GuardedFile& file, const QMap<QString, DayStats>& days)
{
    QJsonObject root;
    for (auto it = days.begin(); it != days.end(); ++it)
        root.insert(it.key(), it->toJson());
    // On failure the counts stay in memory and the next save tries again.
    QString error;
    if (!file.write(QJsonDocument(root).toJson(QJsonDocument::Compact), AtomicFile::Private, &error))
        qWarning("Statistics: not saved: %s", qPrintable(error));
}

void Stats::waitForPendingWrites()
{
    saveQueue_.sync([] {});
}

void Stats::flush()
{
    saveWork_.cancel();
    saveQueue_.sync([this, copy = days_] { write(file_, copy); });
}

} // namespace moxly
