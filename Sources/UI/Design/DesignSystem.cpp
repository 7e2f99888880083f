#include "UI/Design/DesignSystem.h"

#include "UI/Design/Appearance.h"
#include "UI/Design/DesignStyle.h"
#include "UI/Design/Typography.h"

#include <QApplication>

namespace moxly {

void DesignSystem::install()
{
    Typography::install();
    // The appearance reads the desktop's palette first: a new style would replace it.
    const ColorScheme scheme = Appearance::current();
    if (!qApp || qobject_cast<DesignStyle*>(QApplication::style()))
        return;
    QApplication::setStyle(new DesignStyle);
    QApplication::setPalette(Appearance::paletteFor(scheme));
}

} // namespace moxly
