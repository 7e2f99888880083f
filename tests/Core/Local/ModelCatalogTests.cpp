#include "Core/Local/HubOrigin.h"
#include "Core/Local/ModelCatalog.h"

#include "TestSupport/Files.h"
#include "TestSupport/TempDir.h"

#include <QFile>
#include <QDir>
#include <gtest/gtest.h>

using namespace moxly;

namespace {

constexpr uint64_t GiB = 1ull << 30;

// Sets or clears the hub origin variable for one test.
class ScopedHubOrigin {
public:
    explicit ScopedHubOrigin(const QByteArray& value)
        : had_(qEnvironmentVariableIsSet(HubOrigin::environmentVariable)),
          previous_(qgetenv(HubOrigin::environmentVariable))
    {
        if (value.isNull())
            qunsetenv(HubOrigin::environmentVariable);
        else
            qputenv(HubOrigin::environmentVariable, value);
    }
    ~ScopedHubOrigin()
    {
        if (had_)
            qputenv(HubOrigin::environmentVariable, previous_);
        else
            qunsetenv(HubOrigin::environmentVariable);
    }

private:
    bool had_;
    QByteArray previous_;
};

using test::writeFile;

} // namespace

TEST(ModelCatalog, EntriesHaveTheCatalogFields)
{
    ScopedHubOrigin hub{QByteArray()};
    const auto all = ModelCatalog::all();
    ASSERT_EQ(all.size(), 3u);
    EXPECT_EQ(all[0].id, "mox-fast");
    EXPECT_EQ(all[1].id, "mox-lite");
    EXPECT_EQ(all[2].id, "mox-plus");

    const LocalModelSpec fast = ModelCatalog::fast();
    EXPECT_EQ(fast.name, "Mox Fast");
    EXPECT_EQ(fast.family, "Qwen2.5 1.5B (base, 4-bit)");
    EXPECT_EQ(fast.repo, "mlx-community/Qwen2.5-1.5B-4bit");
    EXPECT_EQ(fast.revision, "df5d0cfe2b3cab6481bc34dd4474be883bfec031");
    EXPECT_EQ(fast.approxBytes, 880'000'000);
    EXPECT_EQ(fast.license, "Apache-2.0");
    EXPECT_EQ(fast.licenseURL, QUrl("https://huggingface.co/Qwen/Qwen2.5-1.5B/blob/main/LICENSE"));
    EXPECT_EQ(fast.minRAMGB, 8);
    EXPECT_EQ(fast.autoPriority, 90);
    EXPECT_FALSE(fast.manifestURL.has_value());
    EXPECT_EQ(fast.downloadURLTemplate, "https://huggingface.co/{repo}/resolve/{revision}/{path}");
    EXPECT_TRUE(fast.attribution.startsWith("Qwen2.5-1.5B "));
    EXPECT_TRUE(fast.attribution.endsWith("Converted to MLX 4-bit by the mlx-community. Not modified otherwise."));

    const LocalModelSpec lite = ModelCatalog::lite();
    EXPECT_EQ(lite.approxBytes, 292'000'000);
    EXPECT_EQ(lite.autoPriority, 50);
    EXPECT_EQ(lite.revision, "8b4323d7cf06a376179d6eb5358ed1c66902529a");
    EXPECT_EQ(lite.blurb, "Tiny and zippy. Light on memory, perfect for computers with 8 GB.");

    const LocalModelSpec plus = ModelCatalog::plus();
    EXPECT_EQ(plus.approxBytes, 2'800'000'000);
    EXPECT_EQ(plus.minRAMGB, 16);
    EXPECT_EQ(plus.autoPriority, 70);
    EXPECT_EQ(plus.repo, "mlx-community/Ministral-3-3B-Base-2512-4bit");
    EXPECT_EQ(plus.licenseURL,
              QUrl("https://huggingface.co/mistralai/Ministral-3-3B-Base-2512/blob/main/LICENSE"));
    EXPECT_TRUE(plus.attribution.contains("Mistral AI"));

    for (const auto& s : all) {
        EXPECT_EQ(s.revision.size(), 40);
        EXPECT_FALSE(s.name.isEmpty());
        EXPECT_FALSE(s.speed.isEmpty());
    }
}

TEST(ModelCatalog, NeededFilesAreTheNineNonWeightFiles)
{
    const QSet<QString> expected{"config.json", "generation_config.json", "model.safetensors.index.json",
                                 "tokenizer.json", "tokenizer_config.json", "special_tokens_map.json",
                                 "vocab.json", "merges.txt", "added_tokens.json"};
    EXPECT_EQ(LocalModelSpec::neededFiles(), expected);
}

TEST(ModelCatalog, SpecLooksUpExactIdentifiers)
{
    const struct {
        const char* id;
        const char* expected;  // nullptr: absent
    } cases[] = {
        {"mox-fast", "mox-fast"}, {"mox-lite", "mox-lite"}, {"mox-plus", "mox-plus"},
        {"MOX-LITE", nullptr},   {"Mox-Lite", nullptr},    {"auto", nullptr},
        {"apple", nullptr},      {"", nullptr},            {"mox-lite ", nullptr},
    };
    for (const auto& c : cases) {
        const auto found = ModelCatalog::spec(QString::fromUtf8(c.id));
        if (c.expected) {
            ASSERT_TRUE(found.has_value()) << c.id;
            EXPECT_EQ(found->id, c.expected);
        } else {
            EXPECT_FALSE(found.has_value()) << c.id;
        }
    }
    EXPECT_EQ(*ModelCatalog::spec("mox-lite"), ModelCatalog::lite());
}

TEST(ModelCatalog, EntriesCompareFieldByField)
{
    EXPECT_EQ(ModelCatalog::fast(), ModelCatalog::fast());
    EXPECT_NE(ModelCatalog::fast(), ModelCatalog::lite());

    LocalModelSpec copy = ModelCatalog::lite();
    copy.manifestURL = QUrl("https://example.org/manifest.json");
    EXPECT_NE(copy, ModelCatalog::lite());

    copy = ModelCatalog::lite();
    copy.downloadURLTemplate += "?x";
    EXPECT_NE(copy, ModelCatalog::lite());
}

TEST(ModelCatalog, MemoryRoundsToWholeGBAndDrivesTheRecommendation)
{
    const struct {
        double gib;
        int gb;
        const char* recommended;
    } cases[] = {
        {4.0, 4, "mox-lite"},  {8.0, 8, "mox-lite"},  {8.4, 8, "mox-lite"},   {8.5, 9, "mox-fast"},
        {7.5, 8, "mox-lite"},  {16.0, 16, "mox-fast"}, {64.0, 64, "mox-fast"}, {0.0, 0, "mox-lite"},
    };
    for (const auto& c : cases) {
        const auto bytes = static_cast<uint64_t>(c.gib * double(GiB));
        EXPECT_EQ(ModelCatalog::physicalRAMGB(bytes), c.gb) << c.gib;
        ScopedPhysicalMemory memory(bytes);
        EXPECT_EQ(ModelCatalog::physicalRAMGB(), c.gb) << c.gib;
        EXPECT_EQ(ModelCatalog::recommended().id, c.recommended) << c.gib;
    }
    // Just under a half rounds down.
    EXPECT_EQ(ModelCatalog::physicalRAMGB(8 * GiB + GiB / 2 - 1), 8);
}

TEST(ModelCatalog, SystemMemoryIsReportedWithoutOverride)
{
    ModelCatalog::setPhysicalMemoryOverride(std::nullopt);
    EXPECT_GT(ModelCatalog::physicalMemoryBytes(), 0u);
    EXPECT_GE(ModelCatalog::physicalRAMGB(), 0);
}

TEST(ModelCatalog, LicenseTextComesFromTheFirstFileFound)
{
    test::TempDir dir;
    const QString top = dir.file("res/Apache-2.0.txt");
    const QString sub = dir.file("res/Licenses/Apache-2.0.txt");
    const QStringList paths{top, sub};

    // Neither file: the one-line fallback.
    EXPECT_EQ(ModelCatalog::apacheLicenseText(paths),
              QString::fromUtf8("Apache License, Version 2.0 — https://www.apache.org/licenses/LICENSE-2.0"));

    writeFile(sub, "Licensed in the subfolder \xe2\x80\x94 ok\n");
    EXPECT_EQ(ModelCatalog::apacheLicenseText(paths), QString::fromUtf8("Licensed in the subfolder — ok\n"));

    writeFile(top, "Top-level text\n");
    EXPECT_EQ(ModelCatalog::apacheLicenseText(paths), "Top-level text\n");

    // A file that is not UTF-8 cannot be read as text.
    writeFile(top, QByteArray("bad \xff\xfe bytes"));
    EXPECT_EQ(ModelCatalog::apacheLicenseText(paths), ModelCatalog::apacheLicenseFallback());

    // A folder where the file should be is not a file.
    EXPECT_EQ(ModelCatalog::apacheLicenseText({dir.file("res/Licenses")}), ModelCatalog::apacheLicenseFallback());
}

TEST(ModelCatalog, LicenseSearchEndsWithTheSystemCopy)
{
    const QStringList paths = ModelCatalog::licenseSearchPaths();
    ASSERT_GE(paths.size(), 3);
    EXPECT_TRUE(paths[0].endsWith("/share/moxly/Apache-2.0.txt"));
    EXPECT_TRUE(paths[1].endsWith("/share/moxly/Licenses/Apache-2.0.txt"));
    EXPECT_EQ(paths.last(), "/usr/share/common-licenses/Apache-2.0");
    if (QFile::exists(paths.last())) {
        EXPECT_TRUE(ModelCatalog::apacheLicenseText().contains("Apache License"));
    }
}

TEST(HubOrigin, OnlyHttpsOriginsOverrideThePublicHub)
{
    const struct {
        const char* value;  // nullptr: unset
        const char* origin;
    } cases[] = {
        {nullptr, "https://huggingface.co"},
        {"", "https://huggingface.co"},
        {"https://127.0.0.1:8443", "https://127.0.0.1:8443"},
        {"https://hub.example.org/", "https://hub.example.org"},
        {"http://127.0.0.1:8080", "https://huggingface.co"},
        {"ftp://hub.example.org", "https://huggingface.co"},
        {"https://hub.example.org/some/path", "https://huggingface.co"},
        {"https://user:secret@hub.example.org", "https://huggingface.co"},
        {"https://hub.example.org?q=1", "https://huggingface.co"},
        {"not a url", "https://huggingface.co"},
    };
    for (const auto& c : cases) {
        ScopedHubOrigin hub(c.value ? QByteArray(c.value) : QByteArray());
        EXPECT_EQ(HubOrigin::origin(), c.origin) << (c.value ? c.value : "(unset)");
    }
}

TEST(HubOrigin, CatalogAddressesFollowTheOrigin)
{
    ScopedHubOrigin hub("https://127.0.0.1:9443");
    const LocalModelSpec lite = ModelCatalog::lite();
    EXPECT_EQ(lite.downloadURLTemplate, "https://127.0.0.1:9443/{repo}/resolve/{revision}/{path}");
    EXPECT_EQ(lite.licenseURL, QUrl("https://127.0.0.1:9443/Qwen/Qwen2.5-0.5B/blob/main/LICENSE"));
    EXPECT_EQ(HubOrigin::address("/api/models"), "https://127.0.0.1:9443/api/models");
}
