#pragma once
// The applications a person types into on the desktop session: the field application and
// programs of the system that this project did not write (a GTK 3 and a GTK 4 editor, a browser
// with a page of fields served over http from the test). Each is started once on the session and kept; every
// target can bring its editor in front, focused and empty, as a person would.
#include "DesktopSessionFixtures.h"
#include "Platform/AXElement.h"
#include <QString>
#include <QStringList>
#include <memory>

namespace moxly::test {

class TypingTarget {
public:
    virtual ~TypingTarget() = default;
    virtual QString name() const = 0;
    // Why the target cannot run here (its program is not installed); empty when it can.
    virtual QString missing() const { return {}; }
    // The process that owns the target's window and accessible tree (started on first use).
    virtual qint64 pid() = 0;
    // Brings the window in front with the editor focused and empty; null when that failed.
    virtual AXElement openEditor() = 0;
    // Whether a plain Tab types a tab in the editor (else it moves the focus on).
    virtual bool tabTypesTab() const = 0;
    // Brings the target's password field in front, focused and empty; null when it has none.
    virtual AXElement openPassword() { return {}; }

protected:
    // Waits until the focused element of pid() satisfies `good`; answers it (null on time-out).
    AXElement waitForFocus(const std::function<bool(const AXElement&)>& good);
};

// The project's own field application (tools/field-app), run with the options given (as
// "--key-delay 100-300").
std::unique_ptr<TypingTarget> fieldApplication(DesktopSession& session, const QStringList& arguments = {});
// mousepad, a GTK 3 text editor.
std::unique_ptr<TypingTarget> gtkEditor(DesktopSession& session);
// gnome-text-editor, a GTK 4 text editor.
std::unique_ptr<TypingTarget> gtk4Editor(DesktopSession& session);
// firefox-esr on a local page with a text area, a text field and a password field.
std::unique_ptr<TypingTarget> browser(DesktopSession& session);

// Waits until keys typed now reach the empty field (a browser's page reports a field focused a
// moment before its keys go there): a key is typed and taken back, as often as it takes to
// arrive. False when none arrives or the field is not empty after.
bool keysReach(DesktopSession& session, const AXElement& field);

// The text of a field as the accessibility bus reports it.
QString textOf(const AXElement& field);

} // namespace moxly::test
