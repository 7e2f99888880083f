#include "Platform/UserDefaults.h"
#include "TestSupport/FileModes.h"
#include "TestSupport/Files.h"
#include "TestSupport/TempDir.h"
#include "TestSupport/TempHome.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSize>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <thread>

using namespace moxly;

namespace {
QVariantMap everyType()
{
    return QVariantMap{
        {QStringLiteral("flag"), true},
        {QStringLiteral("count"), qint64(42)},
        {QStringLiteral("ratio"), 0.25},
        {QStringLiteral("name"), QStringLiteral("Ada \"quoted\" ✓")},
        {QStringLiteral("when"), QDateTime::fromString(QStringLiteral("2024-02-29T08:15:30.250Z"), Qt::ISODateWithMs)},
        {QStringLiteral("blob"), QByteArray("\x00\x01{\"keyCode\":8}", 16)},
        {QStringLiteral("list"), QVariantList{QStringLiteral("a"), qint64(1), false}},
        {QStringLiteral("$tricky"), QVariantMap{{QStringLiteral("$date"), QStringLiteral("not a date")}}},
    };
}
} // namespace

TEST(UserDefaults, TypedReadsFollowTheStoredType)
{
    InMemoryUserDefaults d;
    d.set(QStringLiteral("b"), true);
    d.set(QStringLiteral("n"), 7);
    d.set(QStringLiteral("x"), 2.5);
    d.set(QStringLiteral("s"), QStringLiteral("hello"));
    d.set(QStringLiteral("yes"), QStringLiteral("YES"));
    d.set(QStringLiteral("zero"), QStringLiteral("0"));
    d.set(QStringLiteral("list"), QStringList{QStringLiteral("a"), QStringLiteral("b")});
    d.set(QStringLiteral("mixed"), QVariantList{QStringLiteral("a"), 1});

    struct Case { const char* key; bool present, boolean; double number; bool isString; };
    const Case cases[] = {
        {"b", true, true, 1, false},
        {"n", true, true, 7, false},
        {"x", true, true, 2.5, false},
        {"s", true, false, 0, true},
        {"yes", true, true, 0, true},
        {"zero", true, false, 0, true},
        {"missing", false, false, 0, false},
    };
    for (const Case& c : cases) {
        const QString key = QString::fromLatin1(c.key);
        EXPECT_EQ(d.contains(key), c.present) << c.key;
        EXPECT_EQ(d.boolean(key), c.boolean) << c.key;
        EXPECT_DOUBLE_EQ(d.number(key), c.number) << c.key;
        EXPECT_EQ(d.string(key).has_value(), c.isString) << c.key;
    }
    EXPECT_EQ(d.integer(QStringLiteral("x")), 2);
    EXPECT_EQ(d.stringArray(QStringLiteral("list")), (QStringList{QStringLiteral("a"), QStringLiteral("b")}));
    EXPECT_FALSE(d.stringArray(QStringLiteral("mixed")).has_value());
    EXPECT_FALSE(d.date(QStringLiteral("s")).has_value());

    EXPECT_FALSE(d.set(QStringLiteral("bad"), QVariant::fromValue(QSize(1, 2))));
    EXPECT_FALSE(d.contains(QStringLiteral("bad")));
    d.remove(QStringLiteral("b"));
    EXPECT_FALSE(d.contains(QStringLiteral("b")));
}

TEST(UserDefaults, GlobalDomainIsSearchedAfterTheOwnDomainAndOtherDomainsAreSeparate)
{
    InMemoryUserDefaults d;
    d.setInDomain(UserDefaults::globalDomain, QStringLiteral("NSAutomaticInlinePredictionEnabled"), false);
    d.setInDomain(UserDefaults::globalDomain, QStringLiteral("shared"), QStringLiteral("global"));
    d.set(QStringLiteral("shared"), QStringLiteral("own"));
    EXPECT_TRUE(d.contains(QStringLiteral("NSAutomaticInlinePredictionEnabled")));
    EXPECT_EQ(d.string(QStringLiteral("shared")), QStringLiteral("own"));

    EXPECT_FALSE(d.persistentDomain(QStringLiteral("com.example.Other")).has_value());
    d.setPersistentDomain(QStringLiteral("com.example.Other"), {{QStringLiteral("length"), QStringLiteral("long")}});
    EXPECT_FALSE(d.contains(QStringLiteral("length")));
    EXPECT_EQ(d.persistentDomain(QStringLiteral("com.example.Other"))->value(QStringLiteral("length")), QStringLiteral("long"));

    for (const QString& bad : {QStringLiteral("../escape"), QStringLiteral(".hidden"), QStringLiteral("a/b"), QString()}) {
        EXPECT_FALSE(d.setInDomain(bad, QStringLiteral("k"), 1)) << bad.toStdString();
        EXPECT_FALSE(d.persistentDomain(bad).has_value());
    }
}

TEST(UserDefaults, DomainNamesAreWholeFileNamesWithoutControlCharacters)
{
    struct Case {
        QString domain;
        bool valid;
    };
    const Case cases[] = {
        {QStringLiteral("com.example.Other"), true},
        {QStringLiteral("_private-1"), true},
        {QString(200, u'a'), true},
        {QString(201, u'a'), false},
        {QStringLiteral("com.example\n"), false},
        {QStringLiteral("\n"), false},
        {QStringLiteral("com\nexample"), false},
        {QStringLiteral("com.example\r"), false},
        {QStringLiteral("\tcom.example"), false},
        {QStringLiteral("com.example\x7f"), false},
        {QStringLiteral(".hidden"), false},
        {QStringLiteral("a/b"), false},
        {QStringLiteral("café"), false},
        {QString(), false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(UserDefaults::isValidDomainName(c.domain), c.valid) << c.domain.toStdString();

    // A refused name leaves no file behind.
    test::TempHome home;
    JsonFileUserDefaults d;
    EXPECT_FALSE(d.setInDomain(QStringLiteral("com.example\n"), QStringLiteral("k"), 1));
    EXPECT_TRUE(QDir(AppPaths::config()).entryList(QDir::Files).isEmpty());
}

TEST(JsonFileUserDefaults, RoundTripsEveryTypeThroughAPrivateFile)
{
    test::TempHome home;
    {
        JsonFileUserDefaults d;
        ASSERT_TRUE(d.setPersistentDomain(UserDefaults::applicationDomain, everyType()));
    }
    const QString path = AppPaths::config() + QStringLiteral("/app.moxly.Moxly.json");
    struct stat st;
    ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    JsonFileUserDefaults reread;
    EXPECT_EQ(reread.persistentDomain(UserDefaults::applicationDomain), everyType());
    EXPECT_EQ(reread.date(QStringLiteral("when"))->toMSecsSinceEpoch(),
              everyType().value(QStringLiteral("when")).toDateTime().toMSecsSinceEpoch());
}

TEST(JsonFileUserDefaults, SeesChangesMadeByAnotherWriterAndKeepsUnreadableFiles)
{
    test::TempDir dir;
    JsonFileUserDefaults a(dir.path());
    JsonFileUserDefaults b(dir.path());
    EXPECT_FALSE(a.boolean(QStringLiteral("debugLogging")));
    b.set(QStringLiteral("debugLogging"), true);
    EXPECT_TRUE(a.boolean(QStringLiteral("debugLogging")));

    const QString path = a.filePath(UserDefaults::applicationDomain);
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write("{ not json");
    }
    EXPECT_FALSE(a.contains(QStringLiteral("debugLogging")));
    a.set(QStringLiteral("k"), 1);
    QFile aside(path + QStringLiteral(".unreadable"));
    ASSERT_TRUE(aside.open(QIODevice::ReadOnly));
    EXPECT_EQ(aside.readAll(), "{ not json");
    EXPECT_EQ(b.integer(QStringLiteral("k")), 1);
}

TEST(JsonFileUserDefaults, DatesThatCannotBeWrittenBackAreRefusedOnReading)
{
    // Year 10000 in UTC has no ISO 8601 form: read as is, it would be written as "" and the
    // whole domain would then be unreadable.
    const struct {
        const char* json;
        bool readable;
    } cases[] = {
        {R"({"when":{"$date":"9999-12-31T23:59:59.999-14:00"}})", false},
        {R"({"when":{"$date":"9999-12-31T23:59:59.999+01:00"}})", true},
        {R"({"when":{"$date":"0001-01-01T00:00:00.000Z"}})", true},
        {R"({"when":{"$date":""}})", false},
    };
    for (const auto& c : cases) {
        const auto values = JsonFileUserDefaults::decode(c.json, nullptr);
        EXPECT_EQ(values.has_value(), c.readable) << c.json;
        if (values) {
            EXPECT_EQ(JsonFileUserDefaults::decode(JsonFileUserDefaults::encode(*values), nullptr), values) << c.json;
        }
    }
    const QDateTime late = QDateTime::fromString(QStringLiteral("9999-12-31T23:59:59.999-14:00"), Qt::ISODateWithMs);
    ASSERT_TRUE(late.isValid());
    EXPECT_FALSE(UserDefaults::isStorable(late));

    test::TempDir dir;
    JsonFileUserDefaults d(dir.path());
    const QString path = d.filePath(UserDefaults::applicationDomain);
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(cases[0].json);
    }
    EXPECT_FALSE(d.contains(QStringLiteral("when")));
    d.set(QStringLiteral("k"), 1);
    EXPECT_TRUE(QFileInfo::exists(path + QStringLiteral(".unreadable"))) << "kept aside, not overwritten";
}

TEST(UserDefaults, ConcurrentReadsAndWritesAreSafe)
{
    test::TempDir dir;
    JsonFileUserDefaults d(dir.path());
    std::atomic<bool> stop{false};
    std::vector<std::thread> readers;
    for (int t = 0; t < 4; ++t)
        readers.emplace_back([&] {
            while (!stop.load()) {
                (void)d.boolean(QStringLiteral("flag"));
                (void)d.integer(QStringLiteral("n"));
            }
        });
    for (int i = 0; i < 50; ++i) {
        d.set(QStringLiteral("flag"), i % 2 == 0);
        d.set(QStringLiteral("n"), i);
    }
    stop = true;
    for (auto& t : readers)
        t.join();
    EXPECT_EQ(d.integer(QStringLiteral("n")), 49);
}

TEST(JsonFileUserDefaults, AFileThatCannotBeOpenedIsLeftAsItIsAndNotWrittenOver)
{
    // As after a start under another account: the settings file belongs to someone else.
    test::TempDir dir;
    const QByteArray stored = R"({"disabledDomains":["bank.example"],"learnLocally":false})";
    const QString path = dir.file(QStringLiteral("app.moxly.Moxly.json"));
    test::writeFile(path, stored);
    test::setMode(path, 0);
    {
        test::FileModesBind modes;
        JsonFileUserDefaults d(dir.path());
        EXPECT_FALSE(d.contains(QStringLiteral("disabledDomains")));
        EXPECT_FALSE(d.set(QStringLiteral("lastRunVersion"), QStringLiteral("1.5")));
        EXPECT_FALSE(d.string(QStringLiteral("lastRunVersion"))) << "nothing stored that the file does not hold";
    }
    test::setMode(path, 0600);
    EXPECT_EQ(test::readFile(path), stored);
    EXPECT_FALSE(QFileInfo::exists(path + QStringLiteral(".unreadable")));

    // Control: once it can be read, it is read and kept.
    JsonFileUserDefaults d(dir.path());
    EXPECT_EQ(d.stringArray(QStringLiteral("disabledDomains")), QStringList{QStringLiteral("bank.example")});
    EXPECT_TRUE(d.set(QStringLiteral("lastRunVersion"), QStringLiteral("1.5")));
    JsonFileUserDefaults reread(dir.path());
    EXPECT_EQ(reread.stringArray(QStringLiteral("disabledDomains")), QStringList{QStringLiteral("bank.example")});
    EXPECT_EQ(reread.string(QStringLiteral("lastRunVersion")), QStringLiteral("1.5"));
}

TEST(JsonFileUserDefaults, ASettingsFileLinkedIntoDotfilesStaysALink)
{
    test::TempDir dir;
    const QString dotfile = dir.file(QStringLiteral("dotfiles/moxly.json"));
    test::writeFile(dotfile, R"({"disabledDomains":["bank.example"]})");
    const QString config = dir.file(QStringLiteral("config"));
    ASSERT_TRUE(QDir().mkpath(config));
    const QString path = config + QStringLiteral("/app.moxly.Moxly.json");
    ASSERT_EQ(::symlink("../dotfiles/moxly.json", QFile::encodeName(path).constData()), 0);

    JsonFileUserDefaults d(config);
    EXPECT_EQ(d.stringArray(QStringLiteral("disabledDomains")), QStringList{QStringLiteral("bank.example")});
    ASSERT_TRUE(d.set(QStringLiteral("learnLocally"), false));
    EXPECT_TRUE(QFileInfo(path).isSymLink());
    JsonFileUserDefaults reread(config);
    EXPECT_EQ(reread.stringArray(QStringLiteral("disabledDomains")), QStringList{QStringLiteral("bank.example")});
    EXPECT_EQ(reread.object(QStringLiteral("learnLocally")), QVariant(false));
    EXPECT_TRUE(test::readFile(dotfile).contains("learnLocally"));
}
