#include "UI/Design/Overhang.h"

#include <QEvent>
#include <QPainter>
#include <QPaintEvent>
#include <QWidget>

namespace moxly {

namespace {

// One per parent: paints the parent, then the overhangs of its children in stacking order.
class OverhangHost : public QObject {
public:
    explicit OverhangHost(QWidget* parent) : QObject(parent), parent_(parent) { parent->installEventFilter(this); }

    static OverhangHost* of(QWidget* parent)
    {
        for (QObject* c : parent->children())
            if (auto* host = dynamic_cast<OverhangHost*>(c))
                return host;
        return new OverhangHost(parent);
    }

    void add(Overhang* o)
    {
        if (!overhangs_.contains(o))
            overhangs_.append(o);
    }
    void remove(Overhang* o) { overhangs_.removeAll(o); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched != parent_ || event->type() != QEvent::Paint || painting_)
            return false;
        overhangs_.removeAll(nullptr);
        if (overhangs_.isEmpty())
            return false;
        // The parent paints itself first; the overhangs go over that and under the children.
        painting_ = true;
        static_cast<QObject*>(parent_)->event(event); // QObject::event is public; dispatches to the widget
        painting_ = false;
        const QRect region = static_cast<QPaintEvent*>(event)->rect();
        QPainter painter(parent_);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setClipRegion(static_cast<QPaintEvent*>(event)->region());
        for (QObject* child : parent_->children()) {
            auto* w = qobject_cast<QWidget*>(child);
            if (!w || w->isHidden())
                continue;
            for (const auto& o : overhangs_)
                if (o && o->widget() == w && o->area().intersects(region))
                    o->paint(painter);
        }
        return true;
    }

private:
    QWidget* parent_;
    QList<QPointer<Overhang>> overhangs_;
    bool painting_ = false;
};

} // namespace

Overhang::Overhang(QWidget* widget, QMarginsF bleed) : QObject(widget), widget_(widget), bleed_(bleed)
{
    widget->installEventFilter(this);
    attach();
}

Overhang::~Overhang() = default; // the host holds it weakly

void Overhang::attach()
{
    QWidget* parent = widget_->parentWidget();
    if (parent == parent_)
        return;
    if (parent_)
        OverhangHost::of(parent_)->remove(this);
    parent_ = parent;
    if (parent_)
        OverhangHost::of(parent_)->add(this);
    update();
}

void Overhang::setBleed(QMarginsF bleed)
{
    if (bleed == bleed_)
        return;
    bleed_ = bleed;
    update();
}

void Overhang::setBehind(Painter painter)
{
    behind_ = std::move(painter);
    update();
}

QRect Overhang::area() const
{
    return QRectF(widget_->geometry()).marginsAdded(bleed_).toAlignedRect();
}

void Overhang::update()
{
    if (!parent_)
        return;
    const QRect now = area();
    if (!lastArea_.isNull() && lastArea_ != now)
        parent_->update(lastArea_);
    parent_->update(now);
    lastArea_ = now;
}

void Overhang::paint(QPainter& painter) const
{
    if (!behind_)
        return;
    painter.save();
    painter.translate(widget_->pos());
    behind_(painter);
    painter.restore();
}

bool Overhang::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == widget_) {
        switch (event->type()) {
        case QEvent::ParentChange: attach(); break;
        case QEvent::Move:
        case QEvent::Resize:
        case QEvent::Show:
        case QEvent::Hide: update(); break;
        default: break;
        }
    }
    return false;
}

} // namespace moxly
