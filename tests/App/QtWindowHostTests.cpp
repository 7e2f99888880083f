#include "App/QtWindowHost.h"

#include "App/PlaceholderPage.h"

#include <QAction>
#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <gmock/gmock.h>

namespace moxly {
namespace {

void deletePostedWidgets()
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// A page that fixes its own size, as a content with a design size of its own does.
QWidget* fixedPage(QSize size)
{
    auto* page = new QWidget;
    page->setFixedSize(size);
    return page;
}

TEST(QtWindowHost, WindowsTakeTheirTitlesSizesAndFrames)
{
    struct Case {
        WindowKind kind;
        std::function<QWidget*()> content;
        QSize size;
        bool fixed;
    };
    const Case cases[] = {
        // The content's own design size wins over the table's.
        {WindowKind::onboarding, [] { return fixedPage({760, 600}); }, {760, 600}, true},
        {WindowKind::onboarding, [] { return new PlaceholderPage("Welcome to Moxly"); }, {720, 560}, true},
        // Wider than the test screen (800 × 800) leaves room for: as wide as it can be.
        {WindowKind::settings, [] { return new PlaceholderPage("Moxly Settings"); }, {796, 660}, true},
        {WindowKind::practice, [] { return nullptr; }, {600, 400}, false},
    };
    for (const Case& c : cases) {
        const WindowSpec spec = WindowSpec::of(c.kind);
        SCOPED_TRACE(spec.key.toStdString());
        QtWindowHost host([] {});
        int closing = 0;
        host.open(spec, c.content, [&] { ++closing; });
        QPointer<ShellWindow> window = host.window(spec.key);
        ASSERT_TRUE(window);
        EXPECT_TRUE(window->isVisible());
        EXPECT_TRUE(window->testAttribute(Qt::WA_DeleteOnClose));
        EXPECT_EQ(window->windowTitle(), spec.title);
        EXPECT_EQ(window->size(), c.size);
        EXPECT_EQ(window->minimumSize() == window->maximumSize(), c.fixed);
        // Decorations stay with a hidden title bar: only the window's own frame flags are used.
        EXPECT_FALSE(window->windowFlags().testFlag(Qt::FramelessWindowHint));

        host.close(spec.key);
        EXPECT_EQ(closing, 1);
        deletePostedWidgets();
        EXPECT_FALSE(window);
        EXPECT_EQ(host.window(spec.key), nullptr);
        host.close(spec.key);   // already gone: nothing
        EXPECT_EQ(closing, 1);
    }
}

TEST(QtWindowHost, TheWindowCommandsWorkOnEveryWindow)
{
    // Ctrl+Q quits; Ctrl+, opens the settings, as the status menu lists beside "Settings…".
    for (const WindowKind kind : {WindowKind::practice, WindowKind::settings, WindowKind::onboarding}) {
        int quits = 0;
        int settings = 0;
        QtWindowHost host([&] { ++quits; }, [&] { ++settings; });
        const WindowSpec spec = WindowSpec::of(kind);
        SCOPED_TRACE(spec.key.toStdString());
        host.open(spec, [] { return new PlaceholderPage("Page"); }, [] {});
        ShellWindow* window = host.window(spec.key);
        ASSERT_TRUE(window);
        QStringList commands;
        for (QAction* action : window->actions())
            commands.append(action->text() + u' ' + action->shortcut().toString());
        EXPECT_EQ(commands, (QStringList{"Quit Moxly Ctrl+Q", "Settings… Ctrl+,"}));
        window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window));
        QTest::keyClick(window, Qt::Key_Comma, Qt::ControlModifier);
        EXPECT_EQ(settings, 1);
        EXPECT_EQ(quits, 0);
        QTest::keyClick(window, Qt::Key_Q, Qt::ControlModifier);
        EXPECT_EQ(quits, 1);
        host.close(spec.key);
        deletePostedWidgets();
    }
}

TEST(QtWindowHost, ConfirmRunsTheActionOnlyOnAccept)
{
    for (bool accept : {true, false}) {
        QtWindowHost host([] {});
        int accepted = 0;
        host.confirm("Copy a report of the focused field to the clipboard?", "Copy", [&] { ++accepted; });
        QMessageBox* box = nullptr;
        for (QWidget* w : QApplication::topLevelWidgets()) {
            if (auto* b = qobject_cast<QMessageBox*>(w); b && b->isVisible())
                box = b;
        }
        ASSERT_TRUE(box);
        EXPECT_EQ(box->text(), "Copy a report of the focused field to the clipboard?");
        QAbstractButton* button = nullptr;
        for (QAbstractButton* b : box->buttons()) {
            if (b->text() == (accept ? QStringLiteral("Copy") : QStringLiteral("Cancel")))
                button = b;
        }
        ASSERT_TRUE(button);
        button->click();
        EXPECT_EQ(accepted, accept ? 1 : 0);
        deletePostedWidgets();
    }
}

} // namespace
} // namespace moxly
