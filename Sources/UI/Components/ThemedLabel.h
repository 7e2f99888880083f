#pragma once
// A text label whose colour follows the appearance: one of the label tones at an opacity, or a
// fixed colour. Word wrap, fonts and everything else are QLabel's.
//
//     auto* subtitle = new ThemedLabel(text, Typography::system(12), Tone::secondary);
//     subtitle->setWordWrap(true);
#include <QColor>
#include <QFont>
#include <QLabel>
#include <optional>

namespace moxly {

// The label colours of the appearance, the accent as text (Theme::accentInk), and the status
// colours as text (for lines that say something went well, needs care or failed).
enum class Tone { primary, secondary, tertiary, accent, good, warn, bad };

class ThemedLabel : public QLabel {
    Q_OBJECT
public:
    ThemedLabel(const QString& text, const QFont& font, Tone tone = Tone::primary, qreal opacity = 1,
                QWidget* parent = nullptr);

    void setTone(Tone tone, qreal opacity = 1);
    // A fixed colour instead of a tone.
    void setColor(const QColor& color);
    // The colour the text is drawn in now.
    QColor color() const;
    // A tone's colour in the current appearance.
    static QColor toneColor(Tone tone, qreal opacity = 1);

protected:
    void changeEvent(QEvent* event) override;

private:
    void applyColor();

    Tone tone_;
    qreal opacity_;
    std::optional<QColor> fixed_;
    bool applying_ = false;
};

} // namespace moxly
