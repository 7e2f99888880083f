#pragma once
// Holds one widget as wide as the room it is given up to a limit, centred in that room: add it to
// a column with Qt::AlignHCenter. Its height follows the content's height at the width it gets
// (wrapping text included).
//
//     column->addWidget(new CappedWidth(card, 460), 0, Qt::AlignHCenter);
#include <QWidget>

namespace moxly {

class CappedWidth : public QWidget {
    Q_OBJECT
public:
    CappedWidth(QWidget* content, int maxWidth, QWidget* parent = nullptr);

    QWidget* content() const { return content_; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    bool event(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    QWidget* content_;
};

} // namespace moxly
