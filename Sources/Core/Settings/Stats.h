#pragma once
// Usage counts per local calendar day (words and characters accepted, suggestions shown, accepts,
// fixes), kept in memory and saved to "stats.json" 2 s after the last change, plus a moving
// average of the model's answer time that is never saved. Used on the main thread only.
#include "Core/Settings/DayStats.h"
#include "Support/GuardedFile.h"
#include "Support/Scheduler.h"
#include "Support/SerialQueue.h"

#include <QList>
#include <QMap>
#include <QObject>
#include <QTimeZone>

namespace moxly {

class Stats : public QObject {
    Q_OBJECT
public:
    static constexpr int64_t saveDelayMs = 2000;

    // Loads `url` at once. Day strings are dates in `zone`, the process's own by default. A file
    // that exists but cannot be read, or holds anything this version cannot read, is never written
    // over without a copy (GuardedFile).
    Stats(Scheduler& scheduler, const QString& url, const QTimeZone& zone = QTimeZone::systemTimeZone(),
          QObject* parent = nullptr);
    ~Stats() override;

    // The application's statistics, on the main thread's scheduler and "stats.json" in the
    // application folder; created on first use.
    static Stats& shared();
    // "stats.json" in the application folder, which is created (0700) on the way.
    static QString defaultUrl();

    const QMap<QString, DayStats>& days() const { return days_; }
    double latencyMs() const { return latencyMs_; }
    const QString& url() const { return url_; }

    // The record of the current local day, or a zero record for it; stores nothing.
    DayStats today() const;
    // Counts one accept of the inserted text: its words (blank-separated pieces holding a letter or
    // a number), its characters and one accept.
    void recordAccept(const QString& text);
    void recordFix();
    void recordShown();
    // Folds one model time into the moving average (the first one sets it).
    void recordLatency(double ms);

    // Sums over every stored day, as day "all"; `fixes` absent only when no day is stored.
    DayStats allTime() const;
    // The last n calendar days, oldest first, today last; zero records for days without counts.
    QList<DayStats> last(int n) const;

    // The local date of a moment as a day string.
    QString dayString(const QDateTime& moment) const;

    // Blocks until the saves already handed to the save queue have finished (tests, shutdown).
    void waitForPendingWrites();
    // Writes the counts now, in place of a pending save, and waits for the write (at quit).
    void flush();

signals:
    // Just before `days` or `latencyMs` changes.
    void objectWillChange();
    void daysChanged();
    void latencyMsChanged(double latencyMs);

private:
    void store(const DayStats& record);
    void scheduleSave();
    static void write(const GuardedFile& file, const QMap<QString, DayStats>& days);

    Scheduler& scheduler_;
    QTimeZone zone_;
    QString url_;
    GuardedFile file_; // read in the constructor, then only written
    QMap<QString, DayStats> days_;
    double latencyMs_ = 0;
    TaskHandle saveWork_;
    // One queue for every write, so an older copy can never land after a newer one.
    SerialQueue saveQueue_{QStringLiteral("moxly.stats")};
};

} // namespace moxly
