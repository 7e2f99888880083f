#pragma once
// Which settings pane is selected. One per process (shared()); it starts at General, survives
// closing the window and is never stored. Main thread only.
#include "UI/Settings/SettingsPane.h"

#include <QObject>

namespace moxly {

class SettingsModel : public QObject {
    Q_OBJECT
public:
    explicit SettingsModel(QObject* parent = nullptr) : QObject(parent) {}
    static SettingsModel& shared();

    SettingsPane pane() const { return pane_; }
    // Emits paneChanged only when the selection changes.
    void setPane(SettingsPane pane);

signals:
    void paneChanged(moxly::SettingsPane pane);

private:
    SettingsPane pane_ = SettingsPane::general;
};

} // namespace moxly
