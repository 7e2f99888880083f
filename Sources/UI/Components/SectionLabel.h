#pragma once
// The caption above a card: a small biscuit paw and the text in capitals (rounded bold 11,
// tracking 0.8, secondary colour), with 6 of room at the leading edge and the top.
#include <QString>
#include <QWidget>

namespace moxly {

class SectionLabel : public QWidget {
    Q_OBJECT
public:
    explicit SectionLabel(const QString& text, QWidget* parent = nullptr);

    void setText(const QString& text);
    // What is shown: the text in upper case.
    QString shownText() const { return text_.toUpper(); }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString text_;
};

} // namespace moxly
