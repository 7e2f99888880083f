#include "Core/Local/HubListing.h"
#include "Core/Local/HubOrigin.h"
#include "Core/Local/ModelCatalog.h"

#include "ModelStoreFixtures.h"

using namespace moxly;
using namespace moxly::test;

namespace {

constexpr int64_t MiB64 = 67'108'864;

QByteArray entry(const char* type, const QString& path, std::optional<int64_t> size, const char* oid = nullptr,
                 const char* lfs = nullptr)
{
    QByteArray e = QByteArray("{\"type\":\"") + type + "\",\"path\":\"" + path.toUtf8() + "\"";
    if (size)
        e += ",\"size\":" + QByteArray::number(qint64(*size));
    if (oid)
        e += QByteArray(",\"oid\":\"") + oid + "\"";
    if (lfs)
        e += QByteArray(",\"lfs\":") + lfs;
    return e + "}";
}

QByteArray listing(const QList<QByteArray>& entries) { return "[" + entries.join(',') + "]"; }

// The files every usable listing holds.
QList<QByteArray> basics()
{
    return {entry("file", "config.json", 700, "AAAA1111"), entry("file", "tokenizer.json", 7'000'000, "bbbb2222"),
            entry("file", "model.safetensors", 134, "cccc",
                  R"({"oid":"ABCDEF0123","size":278000000,"pointerSize":134})")};
}

ModelManifest manifestOf(const HubListing::Result& result)
{
    if (const auto* error = std::get_if<StoreError>(&result)) {
        ADD_FAILURE() << describe(*error).toStdString();
        return {};
    }
    return std::get<ModelManifest>(result);
}

QStringList paths(const ModelManifest& m)
{
    QStringList list;
    for (const auto& f : m.files)
        list << f.path;
    return list;
}

const ModelManifest::File* find(const ModelManifest& m, const QString& path)
{
    for (const auto& f : m.files)
        if (f.path == path)
            return &f;
    return nullptr;
}

} // namespace

TEST(HubListing, ListingAddressUsesTheRepositoryAndRevisionAsStored)
{
    ScopedEnv hub(HubOrigin::environmentVariable, QByteArray());
    EXPECT_EQ(HubListing::listingAddress(ModelCatalog::fast()),
              "https://huggingface.co/api/models/mlx-community/Qwen2.5-1.5B-4bit/tree/df5d0cfe2b3cab6481bc34dd4474be883bfec031");
}

TEST(HubListing, SizesAndHashesFollowLargeFileStorage)
{
    QList<QByteArray> entries = basics();
    entries << entry("file", "merges.txt", MiB64, "DDDD") << entry("file", "vocab.json", MiB64 + 1, "eeee")
            << entry("file", "added_tokens.json", std::nullopt, "ffff")
            << entry("file", "special_tokens_map.json", 10, "aaaa", R"({"size":12})");
    const ModelManifest m = manifestOf(HubListing::manifestFromListing(ModelCatalog::lite(), listing(entries)));
    EXPECT_EQ(m.id, "mox-lite");
    EXPECT_EQ(m.revision, ModelCatalog::lite().revision);

    struct Expect {
        const char* path;
        int64_t size;
        std::optional<QString> sha256, gitSha1;
    };
    const std::vector<Expect> expected = {
        {"model.safetensors", 278'000'000, QString("abcdef0123"), std::nullopt},  // LFS: its size and SHA-256
        {"config.json", 700, std::nullopt, QString("aaaa1111")},                  // git oid, lower-cased
        {"merges.txt", MiB64, std::nullopt, QString("dddd")},                      // exactly 64 MiB keeps it
        {"vocab.json", MiB64 + 1, std::nullopt, std::nullopt},                     // above: no hash
        {"added_tokens.json", 0, std::nullopt, QString("ffff")},                   // no size: 0
        {"special_tokens_map.json", 12, std::nullopt, std::nullopt},               // LFS without an oid
    };
    for (const Expect& e : expected) {
        const auto* f = find(m, e.path);
        ASSERT_TRUE(f) << e.path;
        EXPECT_EQ(f->size, e.size) << e.path;
        EXPECT_EQ(f->sha256, e.sha256) << e.path;
        EXPECT_EQ(f->gitSha1, e.gitSha1) << e.path;
        EXPECT_FALSE(f->url) << e.path;
    }
}

TEST(HubListing, KeepsOnlyPlainWeightAndModelFileNamesSmallestFirst)
{
    QList<QByteArray> entries = {
        entry("file", "model-00002-of-00002.safetensors", 500, "1"),
        entry("file", "config.json", 100, "2"),
        entry("file", "tokenizer.json", 300, "3"),
        entry("file", "model-00001-of-00002.safetensors", 500, "4"),
        entry("file", "model.safetensors.index.json", 100, "5"),
        entry("file", "README.md", 10, "6"),
        entry("file", ".gitattributes", 10, "7"),
        entry("file", "LICENSE", 10, "8"),
        entry("file", "Config.json", 10, "9"),
        entry("file", "model.SAFETENSORS", 10, "a"),
        entry("file", "extras/model.safetensors", 10, "b"),
        entry("file", "../model.safetensors", 10, "c"),
        entry("file", "/tmp/config.json", 10, "d"),
        // Names the installed manifest would refuse to read back.
        entry("file", "model..safetensors", 10, "g"),
        entry("file", "a\\u0000.safetensors", 10, "h"),
        entry("file", "b\\u001f.safetensors", 10, "i"),
        entry("directory", "weights.safetensors", 0, "e"),
        entry("symlink", "vocab.json", 5, "f"),
    };
    const ModelManifest m = manifestOf(HubListing::manifestFromListing(ModelCatalog::lite(), listing(entries)));
    EXPECT_EQ(paths(m), QStringList({"config.json", "model.safetensors.index.json", "tokenizer.json",
                                     "model-00002-of-00002.safetensors", "model-00001-of-00002.safetensors"}))
        << "sorted by size, equal sizes in listing order";
}

TEST(HubListing, MissingWeightsConfigOrTokenizerIsABadList)
{
    for (int drop = 0; drop < 3; ++drop) {
        QList<QByteArray> entries = basics();
        entries.removeAt(drop);
        entries << entry("file", "vocab.json", 10, "1") << entry("file", "sub/config.json", 10, "2");
        const auto result = HubListing::manifestFromListing(ModelCatalog::lite(), listing(entries));
        ASSERT_TRUE(std::holds_alternative<StoreError>(result)) << drop;
        EXPECT_EQ(std::get<StoreError>(result), StoreError(ModelError::badManifest())) << drop;
    }
}

TEST(HubListing, UndecodableListingsFailWithADecodingError)
{
    const QList<QByteArray> bodies = {
        "not json",
        R"({"files":[]})",
        "[" + entry("file", "config.json", 1) + ",42]",
        R"([{"path":"config.json","size":1}])",
        R"([{"type":"file","size":1}])",
        R"([{"type":"file","path":"config.json","size":"1"}])",
        R"([{"type":"file","path":"config.json","size":1.5}])",
        R"([{"type":"file","path":"config.json","oid":7}])",
        R"([{"type":"file","path":"model.safetensors","lfs":{"oid":"a","size":"big"}}])",
        R"([{"type":"file","path":"model.safetensors","lfs":"yes"}])",
        // Sizes: none negative, and the kept files' total within 64 bits.
        listing(basics() << entry("file", "vocab.json", -1)),
        listing(basics() << entry("file", "merges.txt", 1, nullptr, R"({"oid":"a","size":-5})")),
        listing(basics() << entry("file", "a.safetensors", INT64_MAX) << entry("file", "b.safetensors", 1)
                         << entry("file", "c.safetensors", 1)),
    };
    for (const QByteArray& body : bodies) {
        const auto result = HubListing::manifestFromListing(ModelCatalog::lite(), body);
        ASSERT_TRUE(std::holds_alternative<StoreError>(result)) << body.toStdString();
        const StoreError& error = std::get<StoreError>(result);
        EXPECT_TRUE(std::holds_alternative<OtherError>(error)) << body.toStdString();
        EXPECT_TRUE(ModelManager::friendly(error).startsWith("Something went wrong: ")) << body.toStdString();
    }
}

TEST(HubListing, RemoteManifestsAreCheckedAndOtherwiseTakenAsTheyAre)
{
    const QByteArray good = R"({"id":"other","revision":"r1","files":[
        {"path":"b.safetensors","size":9,"url":"https://cdn.example/b"},{"path":"a/config.json","size":1}]})";
    const ModelManifest m = manifestOf(HubListing::manifestFromRemote(good));
    EXPECT_EQ(m.id, "other");
    EXPECT_EQ(paths(m), QStringList({"b.safetensors", "a/config.json"}));
    EXPECT_EQ(m.files[0].url, "https://cdn.example/b");

    for (const char* body : {R"({"id":"x","revision":"r","files":[]})",
                             R"({"id":"x","revision":"r","files":[{"path":"../escape","size":1}]})",
                             R"({"id":"x","revision":"r","files":[{"path":"a/../../b","size":1}]})",
                             R"({"id":"x","revision":"r","files":[{"path":"/etc/passwd","size":1}]})",
                             "{\"id\":\"x\",\"revision\":\"r\",\"files\":[{\"path\":\"a\\u0001b\",\"size\":1}]}"}) {
        const auto result = HubListing::manifestFromRemote(body);
        ASSERT_TRUE(std::holds_alternative<StoreError>(result)) << body;
        EXPECT_EQ(std::get<StoreError>(result), StoreError(ModelError::badManifest())) << body;
    }
    for (const char* body : {R"({"id":"x","files":[]})",
                             R"({"id":"x","revision":"r","files":[{"path":"a","size":-1}]})",
                             R"({"id":"x","revision":"r","files":[{"path":"a","size":9223372036854775807},
                                                                  {"path":"b","size":1}]})"}) {
        const auto undecodable = HubListing::manifestFromRemote(body);
        ASSERT_TRUE(std::holds_alternative<StoreError>(undecodable)) << body;
        EXPECT_TRUE(std::holds_alternative<OtherError>(std::get<StoreError>(undecodable))) << body;
    }
}
