#include "App/Gallery/StatusMenuSheet.h"

#include "App/StatusMenuModel.h"
#include "App/TrayStatusItem.h"
#include "UI/Design/Theme.h"
#include "UI/Gallery/Gallery.h"

#include <QMenu>
#include <QPainter>

namespace moxly {

namespace {

QAction* pauseAction(QMenu& menu)
{
    for (QAction* action : menu.actions()) {
        if (action->menu())
            return action;
    }
    return nullptr;
}

} // namespace

StatusMenuSheet::StatusMenuSheet(StatusInputs inputs, QWidget* parent)
    : QWidget(parent), inputs_(std::move(inputs)), menu_(std::make_unique<QMenu>())
{
    refill();
}

StatusMenuSheet::~StatusMenuSheet() = default;

StatusInputs StatusMenuSheet::sampleInputs()
{
    StatusInputs in;
    in.isTrusted = [] { return true; };
    in.engineReady = true;
    in.engineTitle = QStringLiteral("Mox Lite is ready");
    in.isEnabled = [](const std::optional<QString>&) { return true; };
    in.toggleShortcut = QStringLiteral("Ctrl+Alt+Super+M");
    in.front = {QStringLiteral("org.mozilla.firefox"), QStringLiteral("Firefox"), QStringLiteral("news.example.com"), std::nullopt};
    in.ownBundleID = QStringLiteral("app.moxly.Moxly");
    in.wordsToday = 1234;
    in.charsToday = 5123;
    in.now = QDateTime(QDate(2025, 3, 14), QTime(10, 30));
    in.locale = QLocale(QLocale::English, QLocale::UnitedStates);
    return in;
}

QMenu* StatusMenuSheet::pauseMenu() const
{
    QAction* pause = pauseAction(*menu_);
    return pause ? pause->menu() : nullptr;
}

void StatusMenuSheet::refill()
{
    TrayStatusItem::fill(*menu_, StatusMenuModel::build(inputs_, {}));
    menu_->ensurePolished();
    menu_->adjustSize();
    if (QMenu* sub = pauseMenu()) {
        sub->ensurePolished();
        sub->adjustSize();
        // The row whose submenu is open is the highlighted one.
        menu_->setActiveAction(pauseAction(*menu_));
        sub->hide();
    }
    updateGeometry();
}

QRect StatusMenuSheet::menuRect() const { return QRect(QPoint(margin, margin), menu_->size()); }

QRect StatusMenuSheet::pauseMenuRect() const
{
    QMenu* sub = pauseMenu();
    if (!sub)
        return {};
    // The submenu's first row level with the pause row.
    const QRect row = menu_->actionGeometry(pauseAction(*menu_));
    const QRect first = sub->actions().isEmpty() ? QRect() : sub->actionGeometry(sub->actions().constFirst());
    const QRect main = menuRect();
    return QRect(QPoint(main.right() + 1 - overlap, main.top() + row.top() - first.top()), sub->size());
}

QSize StatusMenuSheet::sizeHint() const
{
    const QRect both = menuRect().united(pauseMenuRect());
    return {both.right() + 1 + margin, both.bottom() + 1 + margin};
}

void StatusMenuSheet::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    refill();
}

void StatusMenuSheet::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), Theme::windowBackground());
    const auto drawMenu = [&p](QMenu& menu, const QRect& at) {
        QPixmap picture(menu.size());
        picture.fill(Qt::transparent);
        menu.render(&picture);
        p.drawPixmap(at.topLeft(), picture);
    };
    drawMenu(*menu_, menuRect());
    if (QMenu* sub = pauseMenu())
        drawMenu(*sub, pauseMenuRect());
}

void registerStatusMenuGallery(Gallery& gallery)
{
    gallery.add(QStringLiteral("Menu/Status"), {0, 0}, [](const UiServices&) {
        return new StatusMenuSheet(StatusMenuSheet::sampleInputs());
    });
}

} // namespace moxly
