// The two release formats and the version comparison, as tables.
#include "Core/Update/ReleaseSources.h"
#include "Core/Update/UpdateConfiguration.h"
#include "Core/Update/Updater.h"

#include <QRegularExpression>
#include <gtest/gtest.h>

namespace moxly {
namespace {

const QUrl feed(QStringLiteral("https://moxly.app/releases/latest.json"));

struct FeedCase {
    const char* name;
    const char* body;
    std::optional<UpdateRelease> expected;
};

UpdateRelease release(const char* tag, const char* version, std::optional<const char*> url,
                      std::optional<const char*> sha = std::nullopt, std::optional<qint64> size = std::nullopt)
{
    UpdateRelease r{QString::fromUtf8(tag), QString::fromUtf8(version), std::nullopt, std::nullopt, std::nullopt};
    if (url)
        r.assetURL = QUrl(QString::fromUtf8(*url));
    if (sha)
        r.sha256 = QString::fromUtf8(*sha);
    r.size = size;
    return r;
}

std::string describe(const std::optional<UpdateRelease>& r)
{
    if (!r)
        return "none";
    return r->tag.toStdString() + " " + r->version.toStdString() + " "
        + (r->assetURL ? r->assetURL->toString().toStdString() : "-") + " "
        + (r->sha256 ? r->sha256->toStdString() : "-") + " " + (r->size ? std::to_string(*r->size) : "-");
}

TEST(ReleaseFormat, FeedAnswers)
{
    const FeedCase cases[] = {
        {"relative address", R"({"version":"1.4.0","url":"Moxly-1.4.0.zip"})",
         release("v1.4.0", "1.4.0", "https://moxly.app/releases/Moxly-1.4.0.zip")},
        {"absolute address, checksum in upper case, other keys",
         R"({"version":"2.0","url":"https://cdn.example.org/a/Moxly.zip","sha256":"ABCdef01","notes":"x"})",
         release("v2.0", "2.0", "https://cdn.example.org/a/Moxly.zip", "abcdef01")},
        {"address without a scheme keeps the feed's", R"({"version":"1.5","url":"//mirror.example.org/Moxly.zip"})",
         release("v1.5", "1.5", "https://mirror.example.org/Moxly.zip")},
        {"checksum not text", R"({"version":"1.5","url":"a.zip","sha256":12})",
         release("v1.5", "1.5", "https://moxly.app/releases/a.zip")},
        {"the archive's size", R"({"version":"1.5","url":"a.zip","size":52428800})",
         release("v1.5", "1.5", "https://moxly.app/releases/a.zip", std::nullopt, 52428800)},
        {"a size that is no byte count", R"({"version":"1.5","url":"a.zip","size":-1})",
         release("v1.5", "1.5", "https://moxly.app/releases/a.zip")},
        {"a size with a fraction", R"({"version":"1.5","url":"a.zip","size":1.5})",
         release("v1.5", "1.5", "https://moxly.app/releases/a.zip")},
        {"a size as text", R"({"version":"1.5","url":"a.zip","size":"100"})",
         release("v1.5", "1.5", "https://moxly.app/releases/a.zip")},
        {"http address", R"({"version":"1.5","url":"http://moxly.app/Moxly.zip"})", std::nullopt},
        {"other scheme", R"({"version":"1.5","url":"file:///tmp/Moxly.zip"})", std::nullopt},
        {"address that does not parse", R"({"version":"1.5","url":"https://exa mple.org/%zz"})", std::nullopt},
        {"empty address", R"({"version":"1.5","url":""})", std::nullopt},
        // Its signature lies at the path + ".sig": an address needs a path.
        {"address without a path", R"({"version":"1.5","url":"https://downloads.example.org"})", std::nullopt},
        {"address with a query but no path", R"({"version":"1.5","url":"https://downloads.example.org?f=Moxly.zip"})",
         std::nullopt},
        {"relative to a feed at its origin's root", R"({"version":"1.5","url":"/Moxly.zip"})",
         release("v1.5", "1.5", "https://moxly.app/Moxly.zip")},
        {"version missing", R"({"url":"a.zip"})", std::nullopt},
        {"url missing", R"({"version":"1.5"})", std::nullopt},
        {"version not text", R"({"version":1.5,"url":"a.zip"})", std::nullopt},
        {"url not text", R"({"version":"1.5","url":["a.zip"]})", std::nullopt},
        {"version with a leading v", R"({"version":"v1.5","url":"a.zip"})", std::nullopt},
        {"version of words", R"({"version":"latest","url":"a.zip"})", std::nullopt},
        {"not an object", R"(["1.5","a.zip"])", std::nullopt},
        {"not JSON", "<html>502</html>", std::nullopt},
        {"empty", "", std::nullopt},
    };
    for (const FeedCase& c : cases)
        EXPECT_EQ(describe(ReleaseSources::parseFeed(c.body, feed)), describe(c.expected)) << c.name;
}

TEST(ReleaseFormat, GitHubRecords)
{
    const FeedCase cases[] = {
        {"tag with v, no archive among the assets",
         R"({"tag_name":"v2.0","assets":[{"name":"Moxly.dmg","browser_download_url":"https://gh.example/Moxly.dmg"}]})",
         release("v2.0", "2.0", std::nullopt)},
        {"tag without v, the archive",
         R"({"tag_name":"2.1","assets":[{"name":"notes.txt","size":9},{"name":"Moxly.zip","size":4096,"browser_download_url":"https://gh.example/d/Moxly.zip"}]})",
         release("2.1", "2.1", "https://gh.example/d/Moxly.zip", std::nullopt, 4096)},
        {"only one v is dropped", R"({"tag_name":"vv3"})", release("vv3", "v3", std::nullopt)},
        {"assets missing", R"({"tag_name":"v2.2"})", release("v2.2", "2.2", std::nullopt)},
        {"assets not an array", R"({"tag_name":"v2.2","assets":{"name":"Moxly.zip"}})", release("v2.2", "2.2", std::nullopt)},
        {"name differs in case", R"({"tag_name":"v2.3","assets":[{"name":"moxly.zip","browser_download_url":"https://gh.example/m.zip"}]})",
         release("v2.3", "2.3", std::nullopt)},
        {"the first archive counts",
         R"({"tag_name":"v2.4","assets":[{"name":"Moxly.zip","browser_download_url":"bad address %zz"},{"name":"Moxly.zip","browser_download_url":"https://gh.example/2.zip"}]})",
         release("v2.4", "2.4", std::nullopt)},
        {"http archive address", R"({"tag_name":"v2.5","assets":[{"name":"Moxly.zip","browser_download_url":"http://gh.example/Moxly.zip"}]})",
         release("v2.5", "2.5", std::nullopt)},
        {"archive address missing", R"({"tag_name":"v2.6","assets":[{"name":"Moxly.zip"}]})", release("v2.6", "2.6", std::nullopt)},
        {"archive address without a path",
         R"({"tag_name":"v2.7","assets":[{"name":"Moxly.zip","browser_download_url":"https://gh.example"}]})",
         release("v2.7", "2.7", std::nullopt)},
        {"tag missing", R"({"name":"v2.0","assets":[]})", std::nullopt},
        {"tag not text", R"({"tag_name":2})", std::nullopt},
        {"not an object", R"("v2.0")", std::nullopt},
        {"not JSON", "Not Found", std::nullopt},
    };
    for (const FeedCase& c : cases)
        EXPECT_EQ(describe(ReleaseSources::parse(c.body)), describe(c.expected)) << c.name;
}

TEST(ReleaseFormat, VersionComparison)
{
    struct Case {
        const char* a;
        const char* b;
        bool newer;
    };
    const Case cases[] = {
        {"1.10", "1.9", true},          {"1.9", "1.10", false},
        {"1.2", "1.2.0", false},        {"1.2.0", "1.2", false},
        {"1.2.1", "1.2", true},         {"1.2", "1.2.1", false},
        {"2.0-beta", "1.9.9", true},    {"1.2", "1.2", false},
        {"1.rc1", "1.0", false},        {"1.0.1", "1.rc1", true},
        {"1.10-beta", "1.9", true},     {"1..2", "1.1", true},
        {"1.99999999999999999999", "1.0", false},  // a 20-digit piece reads as 0
        {"1.9223372036854775807", "1.9223372036854775806", true},
        {"", "0.0", false},             {"0.1", "", true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Updater::isNewer(QString::fromUtf8(c.a), QString::fromUtf8(c.b)), c.newer) << c.a << " vs " << c.b;
}

TEST(ReleaseFormat, BuildVersionIsDottedNumbers)
{
    static const QRegularExpression dotted(QStringLiteral("^[0-9]+(\\.[0-9]+)*$"));
    EXPECT_TRUE(dotted.match(UpdateConfiguration::buildVersion()).hasMatch()) << UpdateConfiguration::buildVersion().toStdString();
    EXPECT_EQ(UpdateConfiguration::build().currentVersion, UpdateConfiguration::buildVersion());
}

} // namespace
} // namespace moxly
