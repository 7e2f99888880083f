#include "Support/CountText.h"

namespace moxly {

QString CountText::of(int64_t count, const QString& one, const QString& many)
{
    return QString::number(count) + u' ' + (count == 1 ? one : many);
}

} // namespace moxly
