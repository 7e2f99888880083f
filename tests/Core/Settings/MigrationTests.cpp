#include "Core/Settings/Migration.h"
#include "Platform/UserDefaults.h"
#include "Support/AtomicFile.h"
#include "TestSupport/QtPrinters.h"
#include "TestSupport/TempDir.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

using namespace moxly;

namespace {
struct MigrationFixture {
    test::TempDir data;
    InMemoryUserDefaults defaults;
    QString former(const QString& name = {}) const { return QDir(data.file(QStringLiteral("Quorel"))).filePath(name); }
    QString current(const QString& name = {}) const { return QDir(data.file(QStringLiteral("Moxly"))).filePath(name); }
    void put(const QString& path, const QByteArray& bytes) { ASSERT_TRUE(AtomicFile::write(path, bytes)); }
    QByteArray read(const QString& path) const
    {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
    }
    void run() { Migration::run(defaults, data.path()); }
};
} // namespace

TEST(Migration, CopiesMissingPreferencesOnly)
{
    MigrationFixture f;
    f.defaults.setPersistentDomain(Migration::formerDomain, {
        {QStringLiteral("length"), QStringLiteral("long")},
        {QStringLiteral("engine"), QStringLiteral("apple")},
        {QStringLiteral("acceptWordShortcut"), QByteArray(R"({"keyCode":48,"modifiers":0})")},
        {QStringLiteral("sharedKey"), 1},
    });
    f.defaults.set(QStringLiteral("engine"), QStringLiteral("auto"));
    f.defaults.setInDomain(UserDefaults::globalDomain, QStringLiteral("sharedKey"), 2);
    f.run();
    EXPECT_EQ(f.defaults.string(QStringLiteral("length")), QStringLiteral("long"));
    EXPECT_EQ(f.defaults.string(QStringLiteral("engine")), QStringLiteral("auto"));
    EXPECT_EQ(f.defaults.data(QStringLiteral("acceptWordShortcut")), QByteArray(R"({"keyCode":48,"modifiers":0})"));
    // A key answered by the global domain already has a value.
    EXPECT_FALSE(f.defaults.objectInDomain(UserDefaults::applicationDomain, QStringLiteral("sharedKey")).isValid());
    EXPECT_TRUE(f.defaults.boolean(QStringLiteral("migratedFromQuorel")));
    // The former domain is left as it was.
    EXPECT_EQ(f.defaults.persistentDomain(Migration::formerDomain)->size(), 4);
}

TEST(Migration, RunsOnceOnly)
{
    MigrationFixture f;
    f.defaults.set(QStringLiteral("migratedFromQuorel"), true);
    f.defaults.setPersistentDomain(Migration::formerDomain, {{QStringLiteral("length"), QStringLiteral("long")}});
    f.put(f.former(QStringLiteral("stats.json")), "{}");
    f.run();
    EXPECT_FALSE(f.defaults.contains(QStringLiteral("length")));
    EXPECT_FALSE(QDir(f.current()).exists());
}

TEST(Migration, CopiesTheFormerFolderWithoutReplacingAnything)
{
    MigrationFixture f;
    f.put(f.former(QStringLiteral("stats.json")), "old stats");
    f.put(f.former(QStringLiteral("memory.json")), "old memory");
    f.put(f.former(QStringLiteral("Models/mox-fast/config.json")), "cfg");
    f.put(f.former(QStringLiteral("Models/mox-fast/weights.safetensors")), QByteArray(70000, 'w'));
    f.put(f.current(QStringLiteral("memory.json")), "new memory");
    f.run();
    EXPECT_EQ(f.read(f.current(QStringLiteral("stats.json"))), "old stats");
    EXPECT_EQ(f.read(f.current(QStringLiteral("memory.json"))), "new memory");
    EXPECT_EQ(f.read(f.current(QStringLiteral("Models/mox-fast/config.json"))), "cfg");
    EXPECT_EQ(f.read(f.current(QStringLiteral("Models/mox-fast/weights.safetensors"))).size(), 70000);
    // No temporary names are left behind, and the former folder is untouched.
    QStringList entries = QDir(f.current()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    entries.sort();
    EXPECT_EQ(entries, (QStringList{QStringLiteral("Models"), QStringLiteral("memory.json"), QStringLiteral("stats.json")}));
    EXPECT_EQ(f.read(f.former(QStringLiteral("memory.json"))), "old memory");
    EXPECT_TRUE(f.defaults.boolean(QStringLiteral("migratedFromQuorel")));
}

TEST(Migration, AFolderInUseIsNeverImported)
{
    MigrationFixture f;
    f.put(f.former(QStringLiteral("memory.json")), "old memory");
    f.put(f.current(QStringLiteral("stats.json")), "current stats");
    f.run();
    EXPECT_FALSE(QFile::exists(f.current(QStringLiteral("memory.json"))));
    EXPECT_TRUE(f.defaults.boolean(QStringLiteral("migratedFromQuorel")));
}

TEST(Migration, NothingToImportStillSetsTheFlag)
{
    MigrationFixture f;
    f.run();
    EXPECT_EQ(f.defaults.persistentDomain(UserDefaults::applicationDomain),
              (QVariantMap{{QStringLiteral("migratedFromQuorel"), true}}));
    EXPECT_FALSE(QDir(f.current()).exists());
}
