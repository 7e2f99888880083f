#include "Support/ByteCountText.h"

#include <array>
#include <cmath>

namespace moxly {

QString ByteCountText::file(int64_t bytes)
{
    if (bytes == 0)
        return QStringLiteral("Zero KB");
    struct Unit {
        const char* name;
        int decimals;
    };
    static constexpr std::array<Unit, 7> units{{{"bytes", 0}, {"KB", 0}, {"MB", 1}, {"GB", 2}, {"TB", 2}, {"PB", 2}, {"EB", 2}}};

    // A long double holds every 64-bit count exactly, so the divisions round only once each.
    long double value = std::fabs(static_cast<long double>(bytes));
    size_t unit = 0;
    while (value >= 1000 && unit + 1 < units.size()) {
        value /= 1000;
        ++unit;
    }
    auto rounded = [&] {
        const long double scale = std::pow(10.0L, units[unit].decimals);
        return std::round(value * scale) / scale;
    };
    long double shown = rounded();
    // 999,999 bytes round to 1,000 KB: that is 1 MB.
    if (shown >= 1000 && unit + 1 < units.size()) {
        value /= 1000;
        ++unit;
        shown = rounded();
    }

    QString number = QString::number(static_cast<double>(shown), 'f', units[unit].decimals);
    if (number.contains(u'.')) {
        while (number.endsWith(u'0'))
            number.chop(1);
        if (number.endsWith(u'.'))
            number.chop(1);
    }
    if (bytes < 0)
        number.prepend(u'-');
    const QString name = unit == 0 && shown == 1 ? QStringLiteral("byte") : QString::fromLatin1(units[unit].name);
    return number + u' ' + name;
}

} // namespace moxly
