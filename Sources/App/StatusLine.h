#pragma once
// The state text at the top of the status menu: the first of these that applies.
//
//   not trusted for Accessibility      "Needs Accessibility access"
//   engine not ready                   the engine's own headline
//   completions off                    "Off everywhere"
//   paused                             "Paused"
//   front application switched off     "Off in <name>"
//   front web site switched off        "Off on <domain>"
//   no front application name          "Active"
//   otherwise                          "Active in <name>"
//
// The front application may be this one; the text does not leave it out.
#include "App/StatusInputs.h"

#include <QString>

namespace moxly {

QString statusLine(const StatusInputs& in);

// Whether a status line tells that completions are working (it starts with "Active").
bool isActiveLine(const QString& line);

} // namespace moxly
