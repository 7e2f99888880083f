#include "UI/Onboarding/CappedWidth.h"

#include <QEvent>
#include <QLayout>

namespace moxly {

CappedWidth::CappedWidth(QWidget* content, int maxWidth, QWidget* parent) : QWidget(parent), content_(content)
{
    // No layout of its own: a layout would be asked for its height at the uncapped width.
    content->setParent(this);
    setMaximumWidth(maxWidth);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

int CappedWidth::heightForWidth(int width) const
{
    const int w = std::min(width, maximumWidth());
    int h = content_->layout() ? content_->layout()->totalHeightForWidth(w) : content_->heightForWidth(w);
    if (h < 0)
        h = content_->sizeHint().height();
    return h;
}

// As wide as allowed, so that a centring layout gives it all the room up to the limit.
QSize CappedWidth::sizeHint() const { return QSize(maximumWidth(), heightForWidth(maximumWidth())); }

QSize CappedWidth::minimumSizeHint() const { return content_->minimumSizeHint(); }

bool CappedWidth::event(QEvent* event)
{
    // The content's size changed its mind: so does this.
    if (event->type() == QEvent::LayoutRequest)
        updateGeometry();
    return QWidget::event(event);
}

void CappedWidth::resizeEvent(QResizeEvent*)
{
    content_->setGeometry(rect());
}

} // namespace moxly
