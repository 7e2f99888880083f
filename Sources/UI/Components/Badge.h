#pragma once
// A small status capsule: a 6-point dot in the kind's colour and the text (semibold 11.5) in that
// colour made legible (Theme::legible), on the kind's colour at 0.14. Kinds: good, warn, bad (the palette's colours) and neutral (secondary).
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

    // The kind's colour: the dot's and, at 0.14, the capsule's.
    static QColor color(Kind kind, ColorScheme scheme);
    // The colour of the text.
    static QColor textColor(Kind kind, ColorScheme scheme);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString text_;
    Kind kind_;
};

} // namespace moxly
