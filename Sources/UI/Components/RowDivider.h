#pragma once
// The thin line between a card's rows: the separator colour at half opacity, starting 56 from
// the leading edge (past the rows' icon tiles).
#include <QWidget>

namespace moxly {

class RowDivider : public QWidget {
    Q_OBJECT
public:
    static constexpr int inset = 56;
    explicit RowDivider(QWidget* parent = nullptr);
    QSize sizeHint() const override { return {inset + 1, 1}; }

protected:
    void paintEvent(QPaintEvent* event) override;
};

} // namespace moxly
