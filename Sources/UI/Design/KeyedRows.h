#pragma once
// The rows of a list kept by id in a box layout: sync() makes a row for each new id, updates the
// rows of ids that stay (in place: the same widget, focus and caret kept), deletes the rows of ids
// that went, and puts the rows in the ids' order.
//
//     KeyedRows rows(listLayout, 0,
//         [this](const QString& id) { return new AppRuleRow(id); },
//         [this](QWidget* row, const QString& id) { static_cast<AppRuleRow*>(row)->show(rules[id]); });
//     rows.sync(ids);
#include <QBoxLayout>
#include <QHash>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <functional>

namespace moxly {

class KeyedRows {
public:
    using Make = std::function<QWidget*(const QString& id)>;
    using Update = std::function<void(QWidget* row, const QString& id)>;

    // Rows go into layout from index `first` on (items before it are left alone).
    KeyedRows(QBoxLayout* layout, int first, Make make, Update update);

    void sync(const QStringList& ids);
    QWidget* row(const QString& id) const;
    QStringList ids() const { return order_; }

private:
    QBoxLayout* layout_;
    int first_;
    Make make_;
    Update update_;
    QHash<QString, QPointer<QWidget>> rows_;
    QStringList order_;
};

} // namespace moxly
