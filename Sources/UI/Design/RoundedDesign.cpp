#include "UI/Design/RoundedDesign.h"

#include "UI/Design/Typography.h"

#include <QApplication>
#include <QEvent>
#include <QWidget>

namespace moxly {

bool RoundedDesign::applies(const QWidget* widget)
{
    for (const QWidget* w = widget; w; w = w->parentWidget()) {
        if (w->property(keepsDesign).toBool())
            return false;
        if (w->property(marker).toBool())
            return true;
    }
    return false;
}

QFont RoundedDesign::rounded(const QFont& font)
{
    using F = Typography::Family;
    if (font.families().value(0, font.family()) != Typography::familyName(F::system))
        return font;
    QFont f = font;
    f.setFamilies({Typography::familyName(F::rounded), Typography::familyName(F::emoji)});
    if (f.weight() > QFont::Bold)
        f.setWeight(QFont::Bold);
    return f;
}

QFont RoundedDesign::adapt(const QWidget* widget, const QFont& font) { return applies(widget) ? rounded(font) : font; }

void RoundedDesign::convert(QWidget* widget)
{
    // A widget's own font; an inherited one follows its parent. Pop-ups (windows) inherit
    // nothing, so they get the rounded form of their parent's font.
    if (widget->testAttribute(Qt::WA_SetFont)) {
        const QFont f = rounded(widget->font());
        if (f != widget->font())
            widget->setFont(f);
    } else if (widget->isWindow() && widget->parentWidget()) {
        widget->setFont(rounded(widget->parentWidget()->font()));
    }
}

void RoundedDesign::convertTree(QWidget* root)
{
    if (root->property(keepsDesign).toBool())
        return;
    convert(root);
    for (QWidget* child : root->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        convertTree(child);
}

void RoundedDesign::apply(QWidget* root)
{
    static RoundedDesign* filter = [] {
        auto* f = new RoundedDesign;
        if (qApp) {
            f->setParent(qApp);
            qApp->installEventFilter(f);
        }
        return f;
    }();
    Q_UNUSED(filter);
    root->setProperty(marker, true);
    if (!root->testAttribute(Qt::WA_SetFont))
        root->setFont(Typography::rounded(13));
    convertTree(root);
}

bool RoundedDesign::eventFilter(QObject* watched, QEvent* event)
{
    const QEvent::Type type = event->type();
    if (!watched->isWidgetType())
        return false;
    auto* widget = static_cast<QWidget*>(watched);
    if (type == QEvent::Polish || type == QEvent::FontChange) {
        if (applies(widget))
            convert(widget);
    } else if (type == QEvent::ParentChange) {
        // A part built elsewhere (and maybe polished there) joins the tree: all of it converts.
        if (applies(widget))
            convertTree(widget);
    }
    return false;
}

} // namespace moxly
