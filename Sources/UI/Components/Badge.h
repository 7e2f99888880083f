#pragma once
// A small status capsule: a 6-point dot and the text (semibold 11.5) in the kind's colour, on the
// kind's colour at 0.14. Kinds: good, warn, bad (the palette's colours) and neutral (secondary).
#include "UI/Design/Theme.h"

#include <QString>
#include <QWidget>

namespace moxly {

class Badge : public QWidget {
    Q_OBJECT
public:
    enum class Kind { good, warn, bad, neutral };

    Badge(const QString& text, Kind kind, QWidget* parent = nullptr);

    void setText(const QString& text);
    void setKind(Kind kind);
    QString text() const { return text_; }
    Kind kind() const { return kind_; }

    static QColor color(Kind kind, ColorScheme scheme);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString text_;
    Kind kind_;
};

} // namespace moxly
