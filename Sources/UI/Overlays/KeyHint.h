#pragma once
// A shortcut hint: the key as shown (rounded caption semibold, padded 7 across and 3 down on a
// rounded rectangle of radius 5 with a faint fill and edge), then what it does (caption,
// secondary), 6 apart. Also names the accept key on the ghost text and the fix card (text()).
#include "Core/Settings/Shortcut.h"

#include <QString>
#include <QWidget>

namespace moxly {

class KeyHint : public QWidget {
    Q_OBJECT
public:
    static constexpr qreal spacing = 6;
    static constexpr qreal capRadius = 5;
    static constexpr qreal padAcross = 7;
    static constexpr qreal padDown = 3;

    KeyHint(const QString& key, const QString& label, QWidget* parent = nullptr);

    void setKey(const QString& key);
    const QString& key() const { return key_; }
    const QString& label() const { return label_; }
    // The cap around the key, in the widget.
    QRectF capRect() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

    // The name of an accept key as the ghost text and the fix card show it. With any modifier:
    // displayString(). Bare keys: right arrow "→", Tab "tab", Enter "enter", any other its
    // displayString().
    static QString text(const Shortcut& shortcut);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QSizeF capSize() const;

    QString key_;
    QString label_;
};

} // namespace moxly
