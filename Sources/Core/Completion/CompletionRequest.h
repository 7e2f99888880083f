#pragma once
// Everything an engine needs to produce one completion: the one value that crosses from the
// completion controller to the engines. A plain record, copied freely between threads; only
// appName, textBefore and length need be set.
#include "Core/Settings/SettingsValues.h"

#include <QString>

#include <optional>

namespace moxly {

struct CompletionRequest {
    QString appName;                      // display name of the frontmost application
    std::optional<QString> bundleID;      // selects the per-application instructions
    std::optional<QString> windowTitle;   // title of the focused window
    std::optional<QString> domain;        // the web page's domain, in browsers
    QString textBefore;                   // text before the caret (at most 2000 UTF-16 units)
    std::optional<QString> textAfter;     // rest of the line after the caret, when more than whitespace
    std::optional<QString> windowText;    // other text of the window or screen
    std::optional<QString> clipboard;     // recently copied text
    std::optional<QString> memory;        // the writing memory's hints
    CompletionLength length = CompletionLength::short_;

    bool operator==(const CompletionRequest&) const = default;

    // The length's position in declaration order (currentWord 0 … long 3), the index into the
    // engines' per-length tables.
    static int lengthIndex(CompletionLength length) { return static_cast<int>(length); }
};

} // namespace moxly
