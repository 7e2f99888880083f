#pragma once
// The thin line between a card's rows: the separator colour at half opacity, starting 56 from
// the leading edge (past the rows' icon tiles), or at another inset (0: the full width).
#include <QWidget>

namespace moxly {

class RowDivider : public QWidget {
    Q_OBJECT
public:
    static constexpr int defaultInset = 56;
    explicit RowDivider(QWidget* parent = nullptr) : RowDivider(defaultInset, parent) {}
    explicit RowDivider(int inset, QWidget* parent = nullptr);
    int inset() const { return inset_; }
    QSize sizeHint() const override { return {inset_ + 1, 1}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    int inset_;
};

} // namespace moxly
