// The overlays' gallery entries: the ghost text inline and as a pill, the fix card for each kind of
// fix, and the short notice, each over a pretend application field so they are seen where they
// stand. The overlay views are laid out and placed exactly as their panels would be, with one fixed
// screen the size of the picture.
#include "Core/Completion/Fix.h"
#include "Core/Field/TextContext.h"
#include "Core/Settings/Shortcut.h"
#include "UI/Components/Aurora.h"
#include "UI/Design/Appearance.h"
#include "UI/Design/Shadow.h"
#include "UI/Design/Shapes.h"
#include "UI/Design/Theme.h"
#include "UI/Design/Typography.h"
#include "UI/Gallery/FixedScreens.h"
#include "UI/Gallery/Gallery.h"
#include "UI/Overlays/FixPill.h"
#include "UI/Overlays/FixPlacement.h"
#include "UI/Overlays/GhostLayout.h"
#include "UI/Overlays/GhostView.h"
#include "UI/Overlays/HUDPanel.h"
#include "UI/Overlays/KeyHint.h"
#include "UI/Overlays/NoticeView.h"
#include "UI/Overlays/OverlayPanel.h"
#include "UI/Overlays/OverlayStyle.h"
#include "UI/Overlays/QtTextMetrics.h"

#include <QEvent>
#include <QFontMetricsF>
#include <QPainter>

namespace moxly {

namespace {

const Shortcut tab{48};

// A window of another application with one text field: the typed text, the caret, and the text
// after it. Subclasses place an overlay view by the field's snapshot.
class FieldScene : public QWidget {
public:
    FieldScene(QSize size, QString before, QString after, bool multiLine)
        : before_(std::move(before)), after_(std::move(after)), multiLine_(multiLine)
    {
        resize(size);
        screens_ = FixedScreens({{QRectF(0, 0, size.width(), size.height()), QRectF(0, 0, size.width(), size.height())}});
    }

protected:
    QFont fieldFont() const { return Typography::system(15); }
    QRectF field() const
    {
        const qreal h = multiLine_ ? 92 : 40;
        return QRectF(24, height() - 34 - h, width() - 48, h);
    }
    QPointF textOrigin() const
    {
        return {field().x() + 12, field().y() + 11 + QFontMetricsF(fieldFont()).ascent()};
    }
    // The caret in the widget's coordinates (y down).
    QRectF caret() const
    {
        const QFontMetricsF fm(fieldFont());
        const QPointF o = textOrigin();
        return QRectF(o.x() + fm.horizontalAdvance(before_), o.y() - fm.ascent(), 1, fm.height());
    }
    // y down to design coordinates (y up) on the one screen of the picture.
    QRectF design(const QRectF& r) const { return QRectF(r.x(), height() - r.y() - r.height(), r.width(), r.height()); }
    QRect placed(const QRectF& designFrame) const { return OverlayPanel::toQt(designFrame, rect()); }

    TextContext context() const
    {
        TextContext ctx;
        ctx.textBefore = before_;
        ctx.textAfter = after_;
        ctx.caretLocation = before_.size();
        ctx.caretRect = design(caret());
        ctx.fieldFrame = design(field());
        ctx.isSingleLine = !multiLine_;
        if (multiLine_) {
            ctx.lineStartX = textOrigin().x();
            ctx.lineHeight = QFontMetricsF(fieldFont()).lineSpacing();
        }
        ctx.font = fieldFont();
        ctx.textColor = Theme::primary(Appearance::current());
        return ctx;
    }

    // Lays the overlay out again for the appearance the picture is taken in.
    virtual void arrange() = 0;

    void changeEvent(QEvent* event) override
    {
        if (event->type() == QEvent::PaletteChange)
            arrange();
        QWidget::changeEvent(event);
    }
    void showEvent(QShowEvent*) override { arrange(); }

    void paintEvent(QPaintEvent*) override
    {
        const ColorScheme scheme = Appearance::current();
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.fillRect(rect(), Theme::windowBackground(scheme));
        // A title bar with a close button, to read as an application window.
        p.fillRect(QRectF(0, 0, width(), 28), Theme::opacity(Theme::primary(scheme), 0.05));
        p.fillRect(QRectF(0, 28, width(), 1), Theme::separator(scheme));
        Shapes::closeCross(p, QPointF(width() - 16, 14), 8, Theme::secondary(scheme));
        Shapes::fillRoundedRect(p, field(), 7, Theme::textBackground(scheme));
        Shapes::strokeRoundedRectInside(p, field(), 7, Theme::separator(scheme), 1);
        p.setFont(fieldFont());
        p.setPen(Theme::primary(scheme));
        const QFontMetricsF fm(fieldFont());
        p.drawText(textOrigin(), before_);
        p.drawText(QPointF(caret().x() + 2, textOrigin().y()), after_);
        p.fillRect(QRectF(caret().x(), caret().y(), 1.5, caret().height()), Theme::accent(scheme));
        paintOver(p);
    }
    virtual void paintOver(QPainter&) {}

    FixedScreens screens_;

private:
    QString before_, after_;
    bool multiLine_;
};

class GhostScene : public FieldScene {
public:
    GhostScene(QSize size, QString before, QString after, QString suggestion, bool multiLine)
        : FieldScene(size, std::move(before), std::move(after), multiLine), suggestion_(std::move(suggestion)),
          view_(new GhostView(QtTextMetrics::shared(), this))
    {
    }

protected:
    void arrange() override
    {
        GhostLayout::Inputs inputs{0.5, tab, Appearance::current()};
        auto layout = GhostLayout::make(suggestion_, context(), inputs, QtTextMetrics::shared(), screens_);
        if (layout)
            view_->setGeometry(placed(layout->frame));
        view_->setLayout(std::move(layout));
    }

private:
    QString suggestion_;
    GhostView* view_;
};

class FixScene : public FieldScene {
public:
    FixScene(QSize size, QString before, const Fix& fix)
        : FieldScene(size, std::move(before), QString(), fix.kind == Fix::Kind::grammar),
          pill_(new FixPill(fix, KeyHint::text(tab), this))
    {
    }

protected:
    void arrange() override
    {
        if (const auto frame = FixPlacement::frame(pill_->idealSize(), context(), screens_))
            pill_->setGeometry(placed(*frame));
    }
    void paintOver(QPainter& p) override
    {
        Shadow::paintRoundedRect(p, pill_->cardRect().translated(pill_->pos()), pill_->cornerRadius(),
                                 OverlayStyle::shadow(Appearance::current()));
    }

private:
    FixPill* pill_;
};

// A stretch of desktop with the notice where it stands on its screen.
class NoticeScene : public QWidget {
public:
    NoticeScene(QSize size, const QString& text, const QString& symbol) : view_(new NoticeView(this))
    {
        resize(size);
        view_->setContent(text, symbol);
    }

protected:
    void showEvent(QShowEvent*) override
    {
        const QSizeF s = view_->idealSize();
        view_->setGeometry(OverlayPanel::toQt(HUDPanel::frameFor(s, QRectF(rect())), rect()));
    }
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        Aurora::paint(p, size(), Appearance::current());
        const QRectF capsule(view_->pos(), view_->idealSize());
        Shadow::paintRoundedRect(p, capsule, capsule.height() / 2, OverlayStyle::shadow(Appearance::current()));
    }

private:
    NoticeView* view_;
};

} // namespace

void registerOverlayGallery(Gallery& gallery)
{
    gallery.add("Overlays/GhostInline", {560, 190}, [](const UiServices&) -> QWidget* {
        return new GhostScene({560, 190}, QStringLiteral("Thanks for the quick reply! I'll send the "), QString(),
                              QStringLiteral("final version over by Friday morning so we can go through it together."),
                              true);
    });
    gallery.add("Overlays/GhostSingleLine", {560, 130}, [](const UiServices&) -> QWidget* {
        return new GhostScene({560, 130}, QStringLiteral("Subject: Notes from "), QString(),
                              QStringLiteral("Tuesday's planning meeting with the design and research teams"), false);
    });
    gallery.add("Overlays/GhostPill", {560, 170}, [](const UiServices&) -> QWidget* {
        return new GhostScene({560, 170}, QStringLiteral("Let's meet at "), QStringLiteral("tomorrow."),
                              QStringLiteral("the station at noon"), false);
    });
    gallery.add("Overlays/FixSpelling", {460, 150}, [](const UiServices&) -> QWidget* {
        return new FixScene({460, 150}, QStringLiteral("I will recieve "),
                            Fix{Fix::Kind::spelling, QStringLiteral("recieve"), QStringLiteral("receive"),
                                QStringLiteral(" "), false});
    });
    gallery.add("Overlays/FixCapitalization", {460, 150}, [](const UiServices&) -> QWidget* {
        return new FixScene({460, 150}, QStringLiteral("We fly to paris "),
                            Fix{Fix::Kind::capitalization, QStringLiteral("paris"), QStringLiteral("Paris"),
                                QStringLiteral(" "), true});
    });
    gallery.add("Overlays/FixGrammar", {600, 220}, [](const UiServices&) -> QWidget* {
        return new FixScene({600, 220}, QStringLiteral("She don't like the new schedule. "),
                            Fix{Fix::Kind::grammar, QStringLiteral("She don't like the new schedule."),
                                QStringLiteral("She doesn't like the new schedule."), QStringLiteral(" "), false});
    });
    gallery.add("Overlays/Notice", {480, 220}, [](const UiServices&) -> QWidget* {
        return new NoticeScene({480, 220}, QStringLiteral("Completions On"), QStringLiteral("text.cursor"));
    });
    gallery.add("Overlays/NoticeOff", {480, 220}, [](const UiServices&) -> QWidget* {
        return new NoticeScene({480, 220}, QStringLiteral("Completions Off"), QStringLiteral("pause.circle"));
    });
}

} // namespace moxly
