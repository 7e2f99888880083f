#pragma once
// The line at the top of the settings window that says why the settings could not be read or
// cannot be saved (Settings::storageProblems()), so that choices lost or not kept never pass
// unnoticed. Hidden while there is nothing to say; follows the store's changes.
#include <QWidget>

namespace moxly {

class Settings;
class ThemedLabel;

class StorageNotice : public QWidget {
    Q_OBJECT
public:
    explicit StorageNotice(Settings& settings, QWidget* parent = nullptr);

    // The text shown, empty while hidden.
    QString text() const;

private:
    void refresh();

    Settings& settings_;
    ThemedLabel* label_;
};

} // namespace moxly
