// The program's windows on a 1024 × 600 screen under a window manager that frames them: each opens
// with its whole frame, title bar included, inside the screen's available area, so that it can be
// dragged by its title bar and its buttons are not pushed off the screen.
#include "DesktopSessionFixtures.h"
#include "Platform/Linux/X11Display.h"
#include "Platform/UserDefaults.h"
#include "TestSupport/ProgramHome.h"
#include "TestSupport/QtPrinters.h"
#include "TestSupport/TempDir.h"

#include <QProcess>
#include <QRect>
#include <gtest/gtest.h>

namespace moxly {
namespace {

class WindowFrames : public test::DesktopSessionTest {
protected:
    void TearDown() override
    {
        if (program_.state() != QProcess::NotRunning) {
            program_.kill();
            program_.waitForFinished(10000);
        }
    }

    std::string output() const { return test::readFile(home_.file(QStringLiteral("output.txt"))).toStdString(); }

    // Opens a link of the program, as a desktop hands it over.
    void openLink(const QString& url)
    {
        QProcess link;
        link.setProcessEnvironment(program_.processEnvironment());
        link.start(QStringLiteral(MOXLY_PROGRAM), {url});
        ASSERT_TRUE(link.waitForFinished(60000)) << output();
    }

    // The window's frame as the window manager draws it: the client's rectangle grown by the
    // extents it reports; nothing until it reports them.
    static std::optional<QRect> frameOf(X11Display& x, unsigned long window)
    {
        X11Display::Lock lock(x);
        const std::vector<unsigned long> extents = x.cardinals(window, "_NET_FRAME_EXTENTS");
        const std::optional<QRect> client = x.frame(window);
        if (extents.size() != 4 || !client)
            return std::nullopt;
        return client->adjusted(-int(extents[0]), -int(extents[2]), int(extents[1]), int(extents[3]));
    }

    // The screen's available area, as the window manager publishes it; the whole screen when it
    // publishes none.
    static QRect workArea(X11Display& x)
    {
        X11Display::Lock lock(x);
        const std::vector<unsigned long> area = x.cardinals(x.root(), "_NET_WORKAREA");
        if (area.size() < 4)
            return x.frame(x.root()).value_or(QRect());
        return QRect(int(area[0]), int(area[1]), int(area[2]), int(area[3]));
    }

    test::TempDir home_;
    QProcess program_;
};

TEST_F(WindowFrames, EveryWindowOpensWithItsWholeFrameOnTheScreen)
{
    std::unique_ptr<X11Display> x = X11Display::open();
    ASSERT_TRUE(x);
    const QRect area = workArea(*x);
    ASSERT_EQ(area, QRect(0, 0, 1024, 600));

    // A first start: the welcome window opens by itself.
    JsonFileUserDefaults defaults(home_.file(QStringLiteral(".config/Moxly")));
    ASSERT_TRUE(defaults.setPersistentDomain(UserDefaults::applicationDomain, {{QStringLiteral("debugLogging"), true}}));
    QProcessEnvironment env = test::programEnvironment(home_.path(), home_.file(QStringLiteral("models")));
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    env.insert(QStringLiteral("ASAN_OPTIONS"), env.value(QStringLiteral("ASAN_OPTIONS")) + QStringLiteral(":strict_string_checks=0"));
    program_.setProcessEnvironment(env);
    program_.setProcessChannelMode(QProcess::MergedChannels);
    program_.setStandardOutputFile(home_.file(QStringLiteral("output.txt")));
    program_.start(QStringLiteral(MOXLY_PROGRAM), {});
    ASSERT_TRUE(program_.waitForStarted(10000));

    struct Case {
        QString title;
        QString link;  // empty: opens by itself
    };
    const Case cases[] = {
        {QStringLiteral("Welcome to Moxly"), QString()},
        {QStringLiteral("Moxly Settings"), QStringLiteral("moxly://settings")},
        {QStringLiteral("Practice"), QStringLiteral("moxly://practice")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title.toStdString());
        if (!c.link.isEmpty())
            openLink(c.link);
        unsigned long window = 0;
        const auto shown = [&] {
            return (window = test::DesktopSession::clientTitled(*x, program_.processId(), c.title)) != 0;
        };
        ASSERT_TRUE(test::DesktopSession::waitUntil(shown, test::DesktopSession::windowDeadline))
            << output();
        // The window manager frames it at once; a window placed again once its frame is known
        // gets a moment for that.
        std::optional<QRect> frame;
        test::DesktopSession::waitUntil(
            [&] {
                frame = frameOf(*x, window);
                return frame && area.contains(*frame);
            },
            std::chrono::seconds(10));
        ASSERT_TRUE(frame) << "no frame extents" << output();
        EXPECT_GE(frame->top(), area.top()) << "the title bar is above the screen";
        EXPECT_GE(frame->left(), area.left());
        EXPECT_LE(frame->bottom(), area.bottom());
        EXPECT_LE(frame->right(), area.right());
    }
}

} // namespace
} // namespace moxly
