#pragma once
// A key cap showing a key's name (rounded semibold 11.5): at least 26 × 22, radius 6, a faint fill
// and edge in the label colour, and a hard one-point shadow under it.
#include <QString>
#include <QWidget>

namespace moxly {

class KeyCapView : public QWidget {
    Q_OBJECT
public:
    explicit KeyCapView(const QString& text, QWidget* parent = nullptr);

    void setText(const QString& text);
    QString text() const { return text_; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString text_;
};

} // namespace moxly
