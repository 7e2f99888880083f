#include "Core/Settings/Log.h"
#include "Platform/UserDefaults.h"
#include "Support/AppPaths.h"
#include "TestSupport/TempHome.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <thread>

using namespace moxly;

namespace {
struct LogFixture {
    test::TempHome home;
    InMemoryUserDefaults defaults;
    LogFixture() { Log::setDefaults(&defaults); }
    ~LogFixture() { Log::setDefaults(nullptr); }
    QByteArray contents() const
    {
        Log::flush();
        QFile f(Log::path());
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
};
int modeOf(const QString& path)
{
    struct stat st;
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? int(st.st_mode & 0777) : -1;
}
} // namespace

TEST(Log, OffBuildsNothingAndCreatesNothing)
{
    LogFixture f;
    int built = 0;
    Log::d([&] { ++built; return QStringLiteral("x"); });
    f.defaults.set(QStringLiteral("debugLogging"), false);
    Log::d([&] { ++built; return QStringLiteral("x"); });
    Log::flush();
    EXPECT_EQ(built, 0);
    EXPECT_FALSE(QFileInfo::exists(AppPaths::logs()));
}

TEST(Log, SwitchTakesEffectAtTheNextCallAndLinesAppend)
{
    LogFixture f;
    Log::d(QStringLiteral("before"));
    f.defaults.set(QStringLiteral("debugLogging"), true);
    Log::d([] { return QStringLiteral("first"); });
    Log::d(QStringLiteral("diagnose:\nline two"));
    const QString text = QString::fromUtf8(f.contents());
    static const QRegularExpression pattern(
        QStringLiteral("^\\d\\d:\\d\\d:\\d\\d\\.\\d\\d\\d first\\n\\d\\d:\\d\\d:\\d\\d\\.\\d\\d\\d diagnose:\\nline two\\n$"));
    EXPECT_TRUE(pattern.match(text).hasMatch()) << text.toStdString();
    EXPECT_EQ(Log::path(), AppPaths::logs() + QStringLiteral("/moxly.log"));
    EXPECT_EQ(modeOf(Log::path()), 0600);
    EXPECT_EQ(modeOf(AppPaths::logs()), 0700);

    // Deleted while running: the next line starts a new file holding it alone.
    QFile::remove(Log::path());
    Log::d(QStringLiteral("again"));
    EXPECT_TRUE(f.contents().endsWith(" again\n"));
    EXPECT_EQ(f.contents().count('\n'), 1);
}

TEST(Log, ExistingLogIsNeverRewritten)
{
    LogFixture f;
    ASSERT_TRUE(QDir().mkpath(AppPaths::logs()));
    {
        QFile old(Log::path());
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("older line\n");
    }
    f.defaults.set(QStringLiteral("debugLogging"), true);
    Log::d(QStringLiteral("new"));
    EXPECT_TRUE(f.contents().startsWith("older line\n"));
    EXPECT_EQ(modeOf(Log::path()), 0600);
}

TEST(Log, LinesFromOneThreadKeepTheirOrder)
{
    LogFixture f;
    f.defaults.set(QStringLiteral("debugLogging"), true);
    std::thread a([] { for (int i = 0; i < 100; ++i) Log::d([i] { return QStringLiteral("a%1").arg(i); }); });
    for (int i = 0; i < 100; ++i)
        Log::d([i] { return QStringLiteral("m%1").arg(i); });
    a.join();
    const QList<QByteArray> lines = f.contents().split('\n');
    int nextA = 0, nextM = 0;
    for (const QByteArray& line : lines) {
        const QByteArray msg = line.mid(13);
        if (msg.startsWith('a')) {
            EXPECT_EQ(msg, "a" + QByteArray::number(nextA++));
        } else if (msg.startsWith('m')) {
            EXPECT_EQ(msg, "m" + QByteArray::number(nextM++));
        }
    }
    EXPECT_EQ(nextA, 100);
    EXPECT_EQ(nextM, 100);
}

TEST(Log, FormatsTimeAndQuotes)
{
    const QDateTime t(QDate(2024, 1, 2), QTime(7, 5, 9, 42));
    EXPECT_EQ(Log::formatLine(t, QStringLiteral("msg")), QStringLiteral("07:05:09.042 msg\n"));
    struct Case { QString in; QString out; };
    const Case cases[] = {
        {QStringLiteral("plain"), QStringLiteral("\"plain\"")},
        {QString(), QStringLiteral("\"\"")},
        {QStringLiteral("say \"hi\"\\"), QStringLiteral("\"say \\\"hi\\\"\\\\\"")},
        {QStringLiteral("a\tb\nc\rd"), QStringLiteral("\"a\\tb\\nc\\rd\"")},
        {QString(QChar(0x1b)) + QStringLiteral("[0m"), QStringLiteral("\"\\u{1b}[0m\"")},
        {QString::fromUtf8("café 🎉"), QString::fromUtf8("\"café 🎉\"")},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Log::quoted(c.in), c.out) << c.in.toStdString();
    EXPECT_EQ(Log::flag(true), QStringLiteral("true"));
}
