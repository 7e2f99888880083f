#pragma once
// Minutes saved as a short text: below a minute the whole seconds ("42s"), below an hour the
// rounded minutes ("10 min"), else hours with one decimal ("2.0 h"). Time saved is the accepted
// characters divided by 200, in minutes.
#include <QString>

namespace moxly {

QString minutesString(double minutes);

} // namespace moxly
