#pragma once
// A small status capsule: a 6-point dot in the kind's colour and the text (semibold 11.5) in that
// colour made legible (Theme::legible), on the kind's colour at 0.14. Kinds: good, warn, bad (the
// palette's colours) and neutral (secondary). Given less room than its text needs, it shortens the
// words and keeps a figure at the end whole ("Downloading Mox F… 25%").
#include "UI/Design/Theme.h"

#include <QString>

class QFontMetricsF;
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

    // The text as drawn at the badge's width.
    QString shownText() const;
    // `text` made to fit `width` with the font: whole when it fits; else the words elided at their
    // end, a figure ending the text (a count, a percentage) kept whole after them.
    static QString fitted(const QString& text, const QFontMetricsF& metrics, qreal width);

    QSize sizeHint() const override;
    // Room for the figure at the end, or an ellipsis.
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString text_;
    Kind kind_;
};

} // namespace moxly
