#include "UI/Design/KeyedRows.h"

namespace moxly {

KeyedRows::KeyedRows(QBoxLayout* layout, int first, Make make, Update update)
    : layout_(layout), first_(first), make_(std::move(make)), update_(std::move(update))
{
}

QWidget* KeyedRows::row(const QString& id) const { return rows_.value(id); }

void KeyedRows::sync(const QStringList& ids)
{
    // Gone ids: their rows are deleted.
    for (auto it = rows_.begin(); it != rows_.end();) {
        if (!ids.contains(it.key())) {
            if (it.value()) {
                layout_->removeWidget(it.value());
                it.value()->deleteLater();
                it.value()->hide();
            }
            it = rows_.erase(it);
        } else {
            ++it;
        }
    }
    QStringList order;
    for (int i = 0; i < ids.size(); ++i) {
        const QString& id = ids[i];
        if (order.contains(id))
            continue; // an id shows once
        QWidget* w = rows_.value(id);
        if (!w) {
            w = make_(id);
            rows_.insert(id, w);
        }
        update_(w, id);
        const int want = first_ + int(order.size());
        if (layout_->indexOf(w) != want) {
            // Moving keeps the widget itself (and its focus); only its place changes.
            layout_->removeWidget(w);
            layout_->insertWidget(want, w);
        }
        w->show();
        order << id;
    }
    order_ = order;
}

} // namespace moxly
