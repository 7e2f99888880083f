#pragma once
// How window contents follow their stores without losing what the user is doing:
// - a store's change notice schedules one refresh on the next turn of the event loop (the settings
//   store announces before it changes, so reading at once would see the old value);
// - a refresh sets only values that differ, with the widget's signals blocked, so nothing writes
//   back and a field being edited keeps its caret and selection;
// - rows of a list are kept by id (KeyedRows); a focused widget is never rebuilt.
//
//     Refresh::onChange(this, &settings, &Settings::willChange, [this] { refresh(); });
//     void refresh() { Refresh::setChecked(toggle, settings.learnLocally()); … }
#include <QAbstractButton>
#include <QAbstractSlider>
#include <QLabel>
#include <QLineEdit>
#include <QMetaObject>
#include <QObject>
#include <QPlainTextEdit>
#include <QPointer>
#include <QSignalBlocker>
#include <QWidget>
#include <functional>
#include <memory>

namespace moxly::Refresh {

// Calls refresh once on the next event-loop turn after any number of `signal`s from sender; the
// connection ends with receiver.
template <typename Sender, typename Signal>
QMetaObject::Connection onChange(QObject* receiver, Sender* sender, Signal signal, std::function<void()> refresh)
{
    auto queued = std::make_shared<bool>(false);
    QPointer<QObject> guard(receiver);
    return QObject::connect(sender, signal, receiver, [guard, queued, refresh = std::move(refresh)] {
        if (*queued)
            return;
        *queued = true;
        QMetaObject::invokeMethod(
            guard.data(),
            [guard, queued, refresh] {
                *queued = false;
                if (guard)
                    refresh();
            },
            Qt::QueuedConnection);
    });
}

inline void setText(QLabel* label, const QString& text)
{
    if (label->text() != text)
        label->setText(text);
}

inline void setVisible(QWidget* w, bool visible)
{
    if (w->isHidden() == visible)
        w->setVisible(visible);
}

// A widget disabled while it has the keyboard's focus (a button busy with what its click
// started) would pass the focus on to the next control, where a key meant for it would act: the
// focus waits on its parent instead and comes back when it is enabled again.
inline void setEnabled(QWidget* w, bool enabled)
{
    if (w->isEnabled() == enabled)
        return;
    static const char* const parked = "moxlyFocusParked";
    QWidget* parent = w->parentWidget();
    if (!enabled && parent && w->hasFocus()) {
        parent->setFocus(Qt::OtherFocusReason);
        w->setProperty(parked, true);
    }
    w->setEnabled(enabled);
    if (enabled && w->property(parked).toBool()) {
        w->setProperty(parked, QVariant());
        if (parent && parent->hasFocus())
            w->setFocus(Qt::OtherFocusReason);
    }
}

inline void setChecked(QAbstractButton* button, bool checked)
{
    if (button->isChecked() == checked)
        return;
    const QSignalBlocker block(button);
    button->setChecked(checked);
}

inline void setValue(QAbstractSlider* slider, int value)
{
    if (slider->value() == value || slider->isSliderDown())
        return;
    const QSignalBlocker block(slider);
    slider->setValue(value);
}

// Leaves a field alone while the user is typing in it.
inline void setText(QLineEdit* edit, const QString& text)
{
    if (edit->text() == text || edit->hasFocus())
        return;
    const QSignalBlocker block(edit);
    edit->setText(text);
}

inline void setPlainText(QPlainTextEdit* edit, const QString& text)
{
    if (edit->toPlainText() == text || edit->hasFocus())
        return;
    const QSignalBlocker block(edit);
    edit->setPlainText(text);
}

} // namespace moxly::Refresh
