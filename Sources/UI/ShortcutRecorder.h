#pragma once
// The control that records a keyboard shortcut from the next key the user presses.
//
// A click starts recording: the event tap then hands no key down to the completion controller
// (KeyTap::isRecordingShortcut), and an application-wide filter swallows every key press of the
// program (and the shortcut look-up before it), so the key reaches neither the window's controls
// nor its shortcuts. Escape alone cancels. A key is refused with the beep, and the reason told
// through refused(), when it lacks Control, Option or Command where a modifier is needed; when it
// is a key typing needs (a letter, a digit, Space, Enter) without one of them, for a shortcut
// that may stand alone; or when another of the program's shortcuts has it. Any other key becomes
// the shortcut (Shift kept) and recording stops.
//
// The tap may hear of a key press after the window did. So the press that ends recording stays
// the recorder's until the tap has seen it: only then does the tap's flag drop and the new
// shortcut go out through shortcutChanged (and on to what the tap holds). Recording also stops on
// a second click, when the control hides or is destroyed, when its window loses activation, when
// the application deactivates, and when another recorder starts, so the tap's flag never
// outlives recording.
//
// shortcut()/setShortcut() and shortcutChanged are the two-way binding to the edited value.
// Main thread only.
#include "Core/Field/KeyTap.h"
#include "Core/Settings/Shortcut.h"
#include <QAbstractButton>
#include <functional>
#include <memory>
#include <optional>

namespace moxly {

class Beep;

class ShortcutRecorder : public QAbstractButton {
    Q_OBJECT
public:
    // The name of the action that has the shortcut already; empty when none has.
    using Holder = std::function<QString(const Shortcut&)>;

    // What one key press does while recording.
    struct Outcome {
        enum Kind { cancel, refuse, record } kind;
        Shortcut shortcut; // for record
        QString reason;    // for refuse: what the user is told
        bool operator==(const Outcome&) const = default;
    };
    static Outcome decide(uint16_t keyCode, uint64_t flags, bool allowsUnmodified, const Holder& holder = {});

    // The reasons for a refused key.
    static const QString needsModifierText;
    static const QString typingKeyText;
    static QString takenText(const Shortcut& shortcut, const QString& holder);
    // The shortcut as a sentence shows it: its keys, and the name of a punctuation key ("Ctrl+`
    // (backtick)").
    static QString keyInProse(const Shortcut& shortcut);
    // A key that typing needs: a letter or digit of the current layout, Space, Enter.
    static bool isTypingKey(uint16_t keyCode);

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
    // Which other action holds a shortcut (none by default).
    void setHolder(Holder holder) { holder_ = std::move(holder); }
    bool isRecording() const { return recording_; }
    // Why the last key of this recording was refused; empty when none was.
    QString refusal() const { return refusal_; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

signals:
    void shortcutChanged(const moxly::Shortcut& shortcut);
    void recordingChanged(bool recording);
    void refused(const QString& reason);

protected:
    void paintEvent(QPaintEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    bool event(QEvent* event) override;

private:
    class Monitor;

    void toggle();
    void startRecording();
    // Stops at once; the tap's flag drops with it.
    void stopRecording();
    // Stops for the key just pressed: the tap's flag drops, and the recorded shortcut (if any)
    // is taken, once the tap has seen the key.
    void finishRecording(const std::optional<Shortcut>& recorded);
    // What stopping does to the control itself.
    void leaveRecording();
    // The monitor's verdict on one key press; always swallowed.
    void keyPressed(const QKeyEvent& event);
    QString labelText() const;

    KeyTap& tap_;
    Beep& beep_;
    Shortcut shortcut_;
    bool allowsUnmodified_ = false;
    Holder holder_;
    bool recording_ = false;
    QString refusal_;
    std::unique_ptr<Monitor> monitor_;
    QMetaObject::Connection applicationState_;

    // The recorder that records now, if any (the tap's flag is one for the process).
    static ShortcutRecorder* active_;
};

} // namespace moxly
