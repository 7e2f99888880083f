#pragma once
// The settings window's content: the sidebar, a divider, and the selected pane, on the Aurora
// background, all its text in the rounded font design. Every change of the selected pane builds that pane afresh (its view state starts
// again) and cross-fades to it over 0.18 s.
#include "UI/Components/Aurora.h"
#include "UI/Settings/SettingsPane.h"

namespace moxly {

class Sidebar;
struct SettingsServices;

class SettingsView : public Aurora {
    Q_OBJECT
public:
    static constexpr double fadeSeconds = 0.18;

    explicit SettingsView(const SettingsServices& services, QWidget* parent = nullptr);
    QSize sizeHint() const override { return {900, 660}; }

    // A new view of the pane, in the window's rounded design.
    static QWidget* makePane(SettingsPane pane, const SettingsServices& services);

    Sidebar* sidebar() const { return sidebar_; }
    QWidget* paneView() const { return pane_; }
    SettingsPane shownPane() const { return shown_; }

private:
    static QWidget* makePaneView(SettingsPane pane, const SettingsServices& services);
    void showPane(SettingsPane pane);

    const SettingsServices& services_;
    Sidebar* sidebar_;
    QWidget* area_;
    QWidget* pane_ = nullptr;
    SettingsPane shown_;
};

} // namespace moxly
