#include "App/SingleInstance.h"

#include "InstanceFixtures.h"
#include "TestSupport/TempDir.h"

#include <QLocalServer>
#include <QLocalSocket>
#include <QTest>
#include <gmock/gmock.h>
#include <atomic>
#include <thread>
#include <sys/stat.h>
#include "Support/AppPaths.h"
#include <QFileInfo>

namespace moxly {
namespace {

using test::frame;

TEST(SingleInstance, DecodingFramesByTheTable)
{
    struct Case {
        QByteArray buffer;
        SingleInstance::Decoded result;
        QStringList arguments;
        QByteArray left;
    };
    const QByteArray two = SingleInstance::encode({"a"}) + SingleInstance::encode({"b"});
    const Case cases[] = {
        {"", SingleInstance::Decoded::incomplete, {}, ""},
        {QByteArray("\0\0", 2), SingleInstance::Decoded::incomplete, {}, QByteArray("\0\0", 2)},
        {frame(10, "[\"ab"), SingleInstance::Decoded::incomplete, {}, frame(10, "[\"ab")},
        // Too long is refused before the body arrives.
        {frame(64 * 1024 + 1, ""), SingleInstance::Decoded::bad, {}, {}},
        {frame(0xFFFFFFFF, "x"), SingleInstance::Decoded::bad, {}, {}},
        {frame(8, "not json"), SingleInstance::Decoded::bad, {}, {}},
        {frame(7, "{\"a\":1}"), SingleInstance::Decoded::bad, {}, {}},
        {frame(5, "[1,2]"), SingleInstance::Decoded::bad, {}, {}},
        {frame(2, "[]"), SingleInstance::Decoded::message, {}, ""},
        {SingleInstance::encode({"moxly://practice", "é \"q\""}), SingleInstance::Decoded::message,
         {"moxly://practice", "é \"q\""}, ""},
        {two, SingleInstance::Decoded::message, {"a"}, SingleInstance::encode({"b"})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.buffer.toHex().toStdString());
        QByteArray buffer = c.buffer;
        QStringList arguments;
        const SingleInstance::Decoded result = SingleInstance::decode(buffer, &arguments);
        EXPECT_EQ(result, c.result);
        if (result != SingleInstance::Decoded::bad) {
            EXPECT_EQ(arguments, c.arguments);
            EXPECT_EQ(buffer, c.left);
        }
    }
}

struct Instance : ::testing::Test {
    test::TempDir dir;
    QString path = dir.file("moxly.sock");

    // Claims from a second thread (a claim blocks while it waits for the answer) and serves the
    // main thread's events meanwhile.
    SingleInstance::Outcome claimElsewhere(const QStringList& arguments, QString* error, int timeoutMs = 5000)
    {
        std::atomic<bool> done = false;
        SingleInstance::Outcome outcome = SingleInstance::Outcome::failed;
        std::thread other([&] {
            SingleInstance later(path, timeoutMs);
            outcome = later.claim(arguments, error);
            done = true;
        });
        const bool finished = QTest::qWaitFor([&] { return done.load(); }, 30000);
        other.join();
        EXPECT_TRUE(finished);
        return outcome;
    }
};

TEST_F(Instance, ALaterStartHandsItsArgumentsOverInOrder)
{
    SingleInstance first(path);
    ASSERT_EQ(first.claim({}), SingleInstance::Outcome::instance);
    QList<QStringList> received;
    first.onMessage = [&](const QStringList& arguments) { received.append(arguments); };

    QString error;
    EXPECT_EQ(claimElsewhere({"moxly://settings/model"}, &error), SingleInstance::Outcome::handedOver) << error.toStdString();
    EXPECT_EQ(claimElsewhere({}, &error), SingleInstance::Outcome::handedOver);
    ASSERT_TRUE(QTest::qWaitFor([&] { return received.size() == 2; }));
    EXPECT_EQ(received[0], QStringList{"moxly://settings/model"});
    EXPECT_EQ(received[1], QStringList{});
}

TEST_F(Instance, AStaleSocketIsTakenOver)
{
    ASSERT_TRUE(test::makeStaleSocket(path));
    SingleInstance first(path);
    QString error;
    ASSERT_EQ(first.claim({}, &error), SingleInstance::Outcome::instance) << error.toStdString();
    bool received = false;
    first.onMessage = [&](const QStringList&) { received = true; };
    EXPECT_EQ(claimElsewhere({"moxly://practice"}, &error), SingleInstance::Outcome::handedOver);
    EXPECT_TRUE(QTest::qWaitFor([&] { return received; }));
}

TEST_F(Instance, NoAnswerOrArgumentsTooLongFail)
{
    // Something holds the socket and accepts, but never answers.
    QLocalServer silent;
    ASSERT_TRUE(silent.listen(path));
    QString error;
    EXPECT_EQ(claimElsewhere({"moxly://practice"}, &error, 200), SingleInstance::Outcome::failed);
    EXPECT_TRUE(error.contains("did not answer")) << error.toStdString();
    silent.close();

    SingleInstance first(path);
    ASSERT_EQ(first.claim({}), SingleInstance::Outcome::instance);
    bool received = false;
    first.onMessage = [&](const QStringList&) { received = true; };
    error.clear();
    EXPECT_EQ(claimElsewhere({QString(70 * 1024, u'x')}, &error), SingleInstance::Outcome::failed);
    EXPECT_TRUE(error.contains("longer than")) << error.toStdString();
    QCoreApplication::processEvents();
    EXPECT_FALSE(received);
}

TEST_F(Instance, GarbageIsDroppedAndTheInstanceKeepsServing)
{
    SingleInstance first(path);
    ASSERT_EQ(first.claim({}), SingleInstance::Outcome::instance);
    int received = 0;
    first.onMessage = [&](const QStringList&) { ++received; };

    // The instance hangs up without an answer.
    for (const QByteArray& garbage : {frame(0xFFFFFFFF, "x"), frame(4, "nope"), frame(3, "[1]")})
        EXPECT_EQ(test::sendAndAwaitHangUp(path, garbage), QByteArray());
    EXPECT_EQ(received, 0);
    QString error;
    EXPECT_EQ(claimElsewhere({"moxly://practice"}, &error), SingleInstance::Outcome::handedOver);
    EXPECT_TRUE(QTest::qWaitFor([&] { return received == 1; }));
}

TEST(SingleInstancePath, RuntimeFolderOrCache)
{
    test::TempDir dir;
    const QByteArray saved = qgetenv("XDG_RUNTIME_DIR");
    qputenv("XDG_RUNTIME_DIR", dir.path().toLocal8Bit());
    EXPECT_EQ(SingleInstance::defaultPath(), dir.file("Moxly/moxly.sock"));
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(dir.file("Moxly")).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    qunsetenv("XDG_RUNTIME_DIR");
    ScopedHomeOverride home(dir.file("home"));
    EXPECT_EQ(SingleInstance::defaultPath(), dir.file("home/.cache/Moxly/moxly.sock"));
    if (saved.isNull())
        qunsetenv("XDG_RUNTIME_DIR");
    else
        qputenv("XDG_RUNTIME_DIR", saved);
}

} // namespace
} // namespace moxly
