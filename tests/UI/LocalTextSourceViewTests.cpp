// The practice editor served to the completion controller, offscreen: registration, when it asks
// for refreshes, its snapshots and edits, a suggestion through the whole pipeline, and nothing once
// the editor is gone.
#include "UI/LocalTextSourceView.h"
#include "Core/Completion/ControllerFixture.h"
#include <QPlainTextEdit>
#include <QTest>

using namespace moxly;
using namespace moxly::test;

namespace {

class LocalTextSourceViewTest : public ControllerTest {
public:
    std::unique_ptr<QWidget> other = std::make_unique<QWidget>();
    std::unique_ptr<QPlainTextEdit> editor = std::make_unique<QPlainTextEdit>();
    LocalTextSourceView* binding = nullptr;

    LocalTextSourceViewTest()
    {
        editor->resize(400, 300);
        binding = LocalTextSourceView::attach(editor.get(), *controller, desk.sim.screens());
    }

    static void show(QWidget& w)
    {
        w.show();
        w.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
    }
    void focusEditor()
    {
        show(*editor);
        editor->setFocus();
        QCoreApplication::processEvents();
    }
    // Puts the text in the editor with the caret at its end.
    void setText(const QString& text)
    {
        editor->setPlainText(text);
        editor->moveCursor(QTextCursor::End);
    }
};

TEST_F(LocalTextSourceViewTest, RegistersAndAsksForRefreshes)
{
    EXPECT_EQ(controller->localSource(), binding->source());
    controller->setLocalSource(nullptr);

    focusEditor();
    EXPECT_EQ(controller->localSource(), binding->source()) << "registered again on focus";
    EXPECT_EQ(desk.clock.nextDelay(), 50);
    advance(50);

    setText(QStringLiteral("Hello"));
    EXPECT_EQ(desk.clock.nextDelay(), 0) << "selection changes refresh at once";
    advance(0);

    show(*other);
    QCoreApplication::processEvents();
    EXPECT_EQ(desk.clock.nextDelay(), 0) << "the window was deactivated and the editor lost the focus";
    EXPECT_FALSE(binding->source()->isActive());
    EXPECT_FALSE(binding->source()->snapshot());
}

TEST_F(LocalTextSourceViewTest, SnapshotsAndEdits)
{
    focusEditor();
    ASSERT_TRUE(binding->source()->isActive());
    setText(QStringLiteral("Good job \U0001F44D"));
    const auto c = binding->source()->snapshot();
    ASSERT_TRUE(c);
    EXPECT_EQ(c->appName, QStringLiteral("Notes"));
    EXPECT_EQ(c->windowTitle, QStringLiteral("Practice"));
    EXPECT_EQ(c->pid, int32_t(QCoreApplication::applicationPid()));
    EXPECT_EQ(c->textBefore, QStringLiteral("Good job \U0001F44D"));
    EXPECT_EQ(c->caretLocation, 11);
    ASSERT_TRUE(c->caretRect && c->fieldFrame && c->lineStartX);
    EXPECT_EQ(c->caretRect->width(), 1);
    EXPECT_GE(c->caretRect->height(), 2);
    EXPECT_TRUE(c->fieldFrame->contains(c->caretRect->topLeft()));
    EXPECT_LE(c->fieldFrame->left(), *c->lineStartX);
    EXPECT_LT(*c->lineStartX, c->caretRect->x());

    binding->source()->replace(1, QStringLiteral("!"), *c);
    EXPECT_EQ(editor->toPlainText(), QStringLiteral("Good job !")) << "the emoji goes as a whole";
    binding->source()->insert(QStringLiteral(" Thanks"), *c);
    EXPECT_EQ(editor->toPlainText(), QStringLiteral("Good job ! Thanks"));
    EXPECT_EQ(editor->textCursor().position(), 17);
}

TEST_F(LocalTextSourceViewTest, ASuggestionThroughThePipeline)
{
    focusEditor();
    answers.push_back(QStringLiteral("world again"));
    QTest::keyClicks(editor.get(), QStringLiteral("Hello "));
    advance(50);
    advance(15);
    EXPECT_EQ(requests.value(0).textBefore, QStringLiteral("Hello "));
    EXPECT_EQ(controller->displayed(), QStringLiteral("world again"));
    EXPECT_TRUE(ghost.visible);
}

TEST_F(LocalTextSourceViewTest, NothingOnceTheEditorIsGone)
{
    focusEditor();
    setText(QStringLiteral("Hello"));
    std::shared_ptr<LocalTextSource> source = binding->source();
    const TextContext c = *source->snapshot();
    editor.reset();
    EXPECT_FALSE(source->isActive());
    EXPECT_FALSE(source->snapshot());
    source->insert(QStringLiteral("x"), c); // nowhere to go, and no crash
    source.reset();
    EXPECT_FALSE(controller->localSource()) << "the controller held it weakly";
}

} // namespace
