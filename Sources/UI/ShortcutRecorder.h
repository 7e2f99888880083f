#pragma once
// The control that records a keyboard shortcut from the next key the user presses.
//
// A click starts recording: the event tap then hands no key down to the completion controller
// (KeyTap::isRecordingShortcut), and an application-wide filter swallows every key press of the
// program (and the shortcut look-up before it), so the key reaches neither the window's controls
// nor its shortcuts. Escape alone cancels; a key without Command, Option or Control is refused with
// the beep unless allowsUnmodified; any other key becomes the shortcut (Shift kept) and recording
// stops. Recording also stops on a second click, when the control hides or is destroyed, when its
// window loses activation, when the application deactivates, and when another recorder starts, so
// the tap's flag never outlives recording.
//
// shortcut()/setShortcut() and shortcutChanged are the two-way binding to the edited value.
// Main thread only.
#include "Core/Field/KeyTap.h"
#include "Core/Settings/Shortcut.h"
#include <QAbstractButton>
#include <memory>
#include <optional>

namespace moxly {

class Beep;

class ShortcutRecorder : public QAbstractButton {
    Q_OBJECT
public:
    // What one key press does while recording.
    struct Outcome {
        enum Kind { cancel, refuse, record } kind;
        Shortcut shortcut; // for record
        bool operator==(const Outcome&) const = default;
    };
    static Outcome decide(uint16_t keyCode, uint64_t flags, bool allowsUnmodified);

    static constexpr qreal minimumWidth = 110;
    static constexpr qreal spacing = 6;
    static constexpr qreal paddingVertical = 3;
    static constexpr qreal paddingHorizontal = 8;
    static constexpr qreal cornerRadius = 7;

    // On the running system's event tap and beep.
    explicit ShortcutRecorder(const Shortcut& shortcut = {}, bool allowsUnmodified = false, QWidget* parent = nullptr);
    ShortcutRecorder(const Shortcut& shortcut, bool allowsUnmodified, KeyTap& tap, Beep& beep, QWidget* parent = nullptr);
    ~ShortcutRecorder() override;

    Shortcut shortcut() const { return shortcut_; }
    void setShortcut(const Shortcut& shortcut);
    bool allowsUnmodified() const { return allowsUnmodified_; }
    void setAllowsUnmodified(bool allows) { allowsUnmodified_ = allows; }
    bool isRecording() const { return recording_; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

signals:
    void shortcutChanged(const moxly::Shortcut& shortcut);

protected:
    void paintEvent(QPaintEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    bool event(QEvent* event) override;

private:
    class Monitor;

    void toggle();
    void startRecording();
    void stopRecording();
    // The monitor's verdict on one key press; always swallowed.
    void keyPressed(const QKeyEvent& event);
    QString labelText() const;

    KeyTap& tap_;
    Beep& beep_;
    Shortcut shortcut_;
    bool allowsUnmodified_ = false;
    bool recording_ = false;
    std::unique_ptr<Monitor> monitor_;
    QMetaObject::Connection applicationState_;

    // The recorder that records now, if any (the tap's flag is one for the process).
    static ShortcutRecorder* active_;
};

} // namespace moxly
