#pragma once
// The Apps & Websites pane: one row per application rule (sorted by name, at most one open with
// its instructions), adding a running application or one chosen from its desktop entry, the
// default for unlisted applications, and the web sites where completions are off. Everything is
// stored the moment it changes; the pane keeps only which row is open and the site being typed.
#include "Core/Settings/AppRule.h"
#include "Platform/Workspace.h"
#include "UI/Settings/BoundPane.h"

#include <optional>

class QLineEdit;
class QMenu;
class QToolButton;
class QVBoxLayout;

namespace moxly {

class AppRuleRow;
class KeyedRows;
class RowDivider;
class ThemedLabel;

class AppsPane : public BoundPane {
    Q_OBJECT
public:
    explicit AppsPane(const SettingsServices& services, QWidget* parent = nullptr);
    ~AppsPane() override;

    // The rules by name in the locale's case-insensitive order; equal names by bundle identifier.
    static QList<AppRule> sortedRules(const AppRules& rules);
    // Of the running applications, the ordinary ones with an identifier that are not this program
    // (by process or its identifier) and have no rule, sorted case-sensitively by name (code
    // points of the composed form; no name sorts as empty), equal names in their given order.
    static QList<RunningApplication> runningApps(const QList<RunningApplication>& running, int32_t ownPid,
                                                 const AppRules& rules);
    // A chosen application's rule name: the name with every ".app" removed.
    static QString ruleName(const QString& displayName);

    QList<AppRule> sortedRules() const;
    QList<RunningApplication> runningApps() const;
    // The rule for the application (switched on, its name kept when it had one) and its row opened.
    void addRunningApp(const RunningApplication& app);
    // Asks for an application's desktop entry and adds it; nothing when cancelled or unreadable.
    void chooseApp();
    // Adds the host the site field names (SiteAddress::host) and clears the field; text that names
    // no host stays in the field and the message below it says so, blanks are cleared.
    void addDomain();

    std::optional<QString> selection() const { return selection_; }
    void setSelection(const std::optional<QString>& bundleID);

    AppRuleRow* ruleRow(const QString& bundleID) const;
    QStringList shownRules() const;
    QStringList shownSites() const;
    // Whether each shown rule block starts with a divider, in order.
    QList<bool> ruleDividers() const;
    RowDivider* addRowDivider() const { return addDivider_; }
    QMenu* runningMenu() const { return menu_; }
    // Fills the "Add Running App" menu as it is about to open.
    void fillRunningMenu();
    QToolButton* chooseButton() const { return choose_; }
    QLineEdit* domainField() const { return domain_; }
    QWidget* siteRow(const QString& site) const;
    ThemedLabel* footnote() const { return footnote_; }
    // Says why the site field's text was not added, until the text changes.
    ThemedLabel* siteMessage() const { return siteMessage_; }

protected:
    void refreshed() override;

private:
    QWidget* makeRuleBlock(const QString& bundleID);
    QWidget* makeSiteRow(const QString& site);

    std::optional<QString> selection_;
    QVBoxLayout* rulesColumn_;
    std::unique_ptr<KeyedRows> rules_;
    RowDivider* addDivider_;
    QMenu* menu_;
    QToolButton* choose_;
    ThemedLabel* footnote_;
    ThemedLabel* siteMessage_ = nullptr;
    QVBoxLayout* sitesColumn_;
    std::unique_ptr<KeyedRows> sites_;
    QLineEdit* domain_;
};

} // namespace moxly
