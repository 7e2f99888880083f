#include "Core/Settings/Settings.h"
#include "UI/Design/KeyedRows.h"
#include "UI/Design/Poll.h"
#include "UI/Design/Refresh.h"
#include "UI/Gallery/GalleryServices.h"

#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QVBoxLayout>
#include <gtest/gtest.h>

namespace moxly {
namespace {

TEST(Poll, TicksOnlyWhileItsWidgetIsShown)
{
    VirtualScheduler clock;
    auto* w = new QWidget;
    w->setAttribute(Qt::WA_DontShowOnScreen);
    int ticks = 0;
    auto* poll = new Poll(w, clock, 700, [&] { ++ticks; });
    clock.advance(2000);
    EXPECT_EQ(ticks, 0); // never shown
    w->show();
    clock.advance(699);
    EXPECT_EQ(ticks, 0);
    clock.advance(1);
    EXPECT_EQ(ticks, 1);
    clock.advance(1400);
    EXPECT_EQ(ticks, 3);
    w->hide();
    EXPECT_FALSE(poll->isActive());
    clock.advance(5000);
    EXPECT_EQ(ticks, 3);
    w->show(); // a new chain, one interval from now
    clock.advance(700);
    EXPECT_EQ(ticks, 4);
    delete w; // the poll goes with it
    clock.advance(5000);
    EXPECT_EQ(ticks, 4);
    EXPECT_EQ(clock.pendingCount(), 0);
}

TEST(Poll, WorkThatHidesItsWidgetStopsTheChain)
{
    VirtualScheduler clock;
    QWidget w;
    w.setAttribute(Qt::WA_DontShowOnScreen);
    w.show();
    int ticks = 0;
    new Poll(&w, clock, 100, [&] { ++ticks; w.hide(); }, true);
    clock.advance(0);
    clock.advance(1000);
    EXPECT_EQ(ticks, 1);
}

TEST(Poll, DeferredWorkSkipsAGoneOwner)
{
    VirtualScheduler clock;
    int ran = 0;
    auto* kept = new QObject;
    auto* gone = new QObject;
    deferFor(kept, clock, 220, [&] { ++ran; });
    deferFor(gone, clock, 220, [&] { ran += 10; });
    delete gone;
    clock.advance(220);
    EXPECT_EQ(ran, 1);
    delete kept;
}

TEST(Refresh, OneQueuedRefreshAfterTheStoreChanged)
{
    GalleryServices fake;
    QWidget owner;
    auto* box = new QCheckBox(&owner);
    int refreshes = 0, writes = 0;
    QObject::connect(box, &QCheckBox::toggled, [&] { ++writes; });
    Refresh::onChange(&owner, &fake.settings(), &Settings::willChange, [&] {
        ++refreshes;
        Refresh::setChecked(box, fake.settings().learnLocally());
    });
    fake.settings().setLearnLocally(false);
    fake.settings().setGrammarFix(false);
    EXPECT_EQ(refreshes, 0); // announced before the change: nothing read yet
    QApplication::processEvents();
    EXPECT_EQ(refreshes, 1); // two changes, one refresh, which saw the new value
    EXPECT_FALSE(box->isChecked());
    fake.settings().setLearnLocally(true);
    QApplication::processEvents();
    EXPECT_TRUE(box->isChecked());
    EXPECT_EQ(writes, 0); // set quietly: nothing wrote back
}

TEST(Refresh, AFieldBeingEditedKeepsItsText)
{
    QWidget window;
    window.setAttribute(Qt::WA_DontShowOnScreen);
    auto* edit = new QLineEdit(&window);
    window.show();
    Refresh::setText(edit, QStringLiteral("stored"));
    EXPECT_EQ(edit->text(), QStringLiteral("stored"));
    QApplication::setActiveWindow(&window);
    edit->setFocus();
    ASSERT_TRUE(edit->hasFocus());
    edit->setText(QStringLiteral("typing"));
    Refresh::setText(edit, QStringLiteral("stored"));
    EXPECT_EQ(edit->text(), QStringLiteral("typing"));
}

TEST(KeyedRows, RowsKeptByIdInTheIdsOrder)
{
    QWidget list;
    auto* layout = new QVBoxLayout(&list);
    auto* heading = new QWidget;
    layout->addWidget(heading);
    QStringList made;
    QHash<QString, int> updates;
    KeyedRows rows(
        layout, 1,
        [&](const QString& id) {
            made << id;
            auto* w = new QLineEdit(id);
            return w;
        },
        [&](QWidget*, const QString& id) { ++updates[id]; });
    rows.sync({"a", "b", "c"});
    QWidget* b = rows.row("b");
    rows.sync({"c", "b", "d", "b"});
    EXPECT_EQ(made, (QStringList{"a", "b", "c", "d"}));
    EXPECT_EQ(rows.row("b"), b); // the same widget, updated in place
    EXPECT_EQ(updates["b"], 2);
    EXPECT_EQ(rows.row("a"), nullptr);
    EXPECT_EQ(rows.ids(), (QStringList{"c", "b", "d"}));
    EXPECT_EQ(layout->indexOf(heading), 0);
    EXPECT_EQ(layout->indexOf(rows.row("c")), 1);
    EXPECT_EQ(layout->indexOf(b), 2);
    EXPECT_EQ(layout->indexOf(rows.row("d")), 3);
}

} // namespace
} // namespace moxly
