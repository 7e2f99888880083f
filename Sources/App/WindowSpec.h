#pragma once
// The application's three windows: one per kind, under a fixed key, with the title, content size
// and frame each kind is opened with.
#include <QSize>
#include <QString>

namespace moxly {

enum class WindowKind { onboarding, settings, practice };

struct WindowSpec {
    WindowKind kind = WindowKind::settings;
    QString key;          // "onboarding", "settings", "practice"
    QString title;
    QSize size;           // content size; a content with a fixed size of its own keeps that size
    bool resizable = false;
    // The title text is hidden and the window moves by dragging its background; the window
    // decorations (close, minimise) stay.
    bool titlebarHidden = false;

    bool operator==(const WindowSpec&) const = default;

    static WindowSpec of(WindowKind kind);
};

} // namespace moxly
