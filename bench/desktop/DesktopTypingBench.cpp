// The program typed at as a person types (keys held 30-150 ms, about 150 ms apart) in the field
// application, a GTK 3 editor and a browser page on a private desktop session, the editor focused
// before the program starts. Prints for each: how long the main thread left its event loop
// unattended (the longest wait of a task handed to it every 2 ms, and how many waited past a
// 16 ms frame), and from the program's log the time from handling a key to its snapshot and to
// its ghost text. Build it in release (scripts: see the README's Development section).
#include "DesktopSessionFixtures.h"
#include "PlantedModel.h"
#include "Platform/Linux/AccessibilityAtspi.h"
#include "Platform/UserDefaults.h"
#include "TestSupport/ProgramHome.h"
#include "TestSupport/TempDir.h"
#include "TypingTargetsFixtures.h"
#include <QProcess>
#include <QRegularExpression>
#include <QTime>
#include <algorithm>
#include <cstdio>
#include <gtest/gtest.h>

using namespace moxly;
using moxly::test::DesktopSession;

namespace {

constexpr uint16_t kTab = 48;

struct Figures {
    QString target;
    QString watch;
    QTime typingFrom; // when the first key was typed
    std::vector<double> keyToSnapshot;
    std::vector<double> keyToGhost;
};

double percentile(std::vector<double> values, double p)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    return values[std::min(values.size() - 1, size_t(p * double(values.size() - 1) + 0.5))];
}

// The main thread's waits from the time given on: the longest and how many passed a frame.
std::pair<double, int> waitsFrom(const QString& watch, const QTime& from)
{
    double longest = 0;
    int overFrame = 0;
    QRegularExpression pattern(QStringLiteral("^wait (\\S+) ms at (\\S+)$"), QRegularExpression::MultilineOption);
    for (auto it = pattern.globalMatch(watch); it.hasNext();) {
        const auto match = it.next();
        if (QTime::fromString(match.captured(2), QStringLiteral("HH:mm:ss.zzz")) < from)
            continue;
        const double ms = match.captured(1).toDouble();
        longest = std::max(longest, ms);
        overFrame += ms > 16.0 ? 1 : 0;
    }
    return {longest, overFrame};
}

QString watchValue(const QString& watch, const QString& key)
{
    const auto match = QRegularExpression(QStringLiteral("^%1 (\\S+)$").arg(key), QRegularExpression::MultilineOption).match(watch);
    return match.hasMatch() ? match.captured(1) : QStringLiteral("-");
}

std::vector<double> sinceKey(const QString& log, const QString& prefix)
{
    std::vector<double> values;
    QRegularExpression pattern(QStringLiteral("^\\S+ %1.*?sinceKey=(\\d+)ms").arg(prefix), QRegularExpression::MultilineOption);
    for (auto it = pattern.globalMatch(log); it.hasNext();)
        values.push_back(it.next().captured(1).toDouble());
    return values;
}

// One run: the program started on the target's editor, a sentence typed with an accept in it.
Figures run(test::TypingTarget& target)
{
    DesktopSession& session = *DesktopSession::current();
    test::TempDir home;
    plantedmodel::writePlantedModel(home.file(QStringLiteral("planted")).toStdString());
    test::install(home.file(QStringLiteral("planted")), home.file(QStringLiteral("models")), QStringLiteral("mox-fast"));
    JsonFileUserDefaults defaults(home.file(QStringLiteral(".config/Moxly")));
    defaults.setPersistentDomain(UserDefaults::applicationDomain,
                                 {{QStringLiteral("hasCompletedOnboarding"), true}, {QStringLiteral("debugLogging"), true}});

    Figures figures;
    figures.target = target.name();
    const AXElement editor = target.openEditor();
    if (!editor) {
        ADD_FAILURE() << "no editor in " << target.name().toStdString();
        return figures;
    }
    QProcessEnvironment env = test::programEnvironment(home.path(), home.file(QStringLiteral("models")));
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    env.insert(QStringLiteral("MOXLY_MAIN_THREAD_WATCH"), home.file(QStringLiteral("watch.txt")));
    QProcess program;
    program.setProcessEnvironment(env);
    program.setProcessChannelMode(QProcess::MergedChannels);
    program.setStandardOutputFile(home.file(QStringLiteral("output.txt")));
    program.start(QStringLiteral(MOXLY_PROGRAM), {});
    const auto log = [&] { return QString::fromUtf8(test::readFile(home.file(QStringLiteral(".local/state/Moxly/moxly.log")))); };
    if (!DesktopSession::waitUntil([&] { return log().contains(QStringLiteral("local model loaded")); }, std::chrono::seconds(90))) {
        ADD_FAILURE() << "the program did not load its model";
        return figures;
    }
    figures.typingFrom = QTime::currentTime();
    session.typeLikeAPerson(QStringLiteral("Remember to buy "));
    DesktopSession::waitUntil([&] { return log().contains(QStringLiteral("show ")); });
    session.holdKey(kTab, 90);
    session.typeLikeAPerson(QStringLiteral("and bread for the trip on Friday, then call the station about the tickets."));
    program.terminate();
    program.waitForFinished(30000);
    const QString text = log();
    figures.watch = QString::fromUtf8(test::readFile(home.file(QStringLiteral("watch.txt"))));
    figures.keyToSnapshot = sinceKey(text, QStringLiteral("snap"));
    figures.keyToGhost = sinceKey(text, QStringLiteral("show"));
    return figures;
}

} // namespace

TEST(DesktopTyping, MainThreadWaitsAndKeyToSnapshot)
{
    DesktopSession* session = DesktopSession::current();
    if (!session)
        GTEST_SKIP() << "no desktop session";
    ASSERT_TRUE(DesktopSession::accessibility().isProcessTrustedWithPrompt());
    std::vector<std::unique_ptr<test::TypingTarget>> targets;
    targets.push_back(test::fieldApplication(*session));
    targets.push_back(test::gtkEditor(*session));
    targets.push_back(test::browser(*session));
    std::printf("\nThe main thread's waits (ms), over the whole run and while typing; key to snapshot and to ghost (ms)\n");
    std::printf("%-18s %6s %8s %6s | %8s %6s | %26s | %16s\n", "target", "pings", "longest", ">16ms", "typing", ">16ms",
                "key to snapshot med/p90/max", "key to ghost med");
    for (const auto& target : targets) {
        if (!target->missing().isEmpty()) {
            std::printf("%-18s skipped: %s\n", qPrintable(target->name()), qPrintable(target->missing()));
            continue;
        }
        const Figures f = run(*target);
        const auto [typingLongest, typingOverFrame] = waitsFrom(f.watch, f.typingFrom);
        std::printf("%-18s %6s %8s %6s | %8.1f %6d | %6.0f %6.0f %6.0f (%3zu) | %8.0f (%3zu)\n", qPrintable(f.target),
                    qPrintable(watchValue(f.watch, QStringLiteral("pings"))),
                    qPrintable(watchValue(f.watch, QStringLiteral("longest_ms"))),
                    qPrintable(watchValue(f.watch, QStringLiteral("over_frame"))), typingLongest, typingOverFrame,
                    percentile(f.keyToSnapshot, 0.5), percentile(f.keyToSnapshot, 0.9), percentile(f.keyToSnapshot, 1.0),
                    f.keyToSnapshot.size(), percentile(f.keyToGhost, 0.5), f.keyToGhost.size());
    }
}
