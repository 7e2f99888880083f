#pragma once
// The short notice's capsule: a symbol (18 points) and one line of semibold text (15 points), 10
// apart, padded 20 by 14, on the translucent card material with a faint outline. Its size is its
// ideal size (sizeHint).
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <QWidget>

namespace moxly {

class NoticeView : public QWidget {
    Q_OBJECT
public:
    explicit NoticeView(QWidget* parent = nullptr);

    void setContent(const QString& text, const QString& symbol);
    const QString& text() const { return text_; }
    const QString& symbol() const { return symbol_; }

    QSizeF idealSize() const;
    QSize sizeHint() const override;
    QRectF symbolRect() const;
    QRectF textRect() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString text_;
    QString symbol_;
};

} // namespace moxly
