#include "UI/Settings/AppsPane.h"

#include "Core/Settings/Settings.h"
#include "Core/Settings/SiteAddress.h"
#include "Platform/ApplicationEntries.h"
#include "UI/Components/BrandButton.h"
#include "UI/Components/Card.h"
#include "UI/Components/IconTile.h"
#include "UI/Components/RowDivider.h"
#include "UI/Components/SectionLabel.h"
#include "UI/Components/SymbolButton.h"
#include "UI/Components/ThemedLabel.h"
#include "UI/Design/KeyedRows.h"
#include "UI/Design/Refresh.h"
#include "UI/Design/Theme.h"
#include "UI/Design/Typography.h"
#include "UI/Settings/AppRuleRow.h"
#include "UI/Settings/SettingsServices.h"

#include <QCollator>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QMenu>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>

namespace moxly {

namespace {

const QColor siteTint = Theme::rgb(0.25, 0.52, 1.0);

// A borderless text button of the add row, in the accent.
SymbolButton* addRowButton(const QString& text, const QString& symbol)
{
    auto* button = new SymbolButton(symbol, 12.5, Tone::accent);
    button->setText(text);
    button->setFont(Typography::system(12.5, QFont::Medium));
    return button;
}

// Code-point order of the composed forms.
bool codePointLess(const QString& a, const QString& b)
{
    const QList<uint> x = a.normalized(QString::NormalizationForm_C).toUcs4();
    const QList<uint> y = b.normalized(QString::NormalizationForm_C).toUcs4();
    return std::lexicographical_compare(x.begin(), x.end(), y.begin(), y.end());
}

} // namespace

QList<AppRule> AppsPane::sortedRules(const AppRules& rules)
{
    QList<AppRule> list = rules.values(); // by bundle identifier: the order of equal names
    QCollator collator;
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    std::stable_sort(list.begin(), list.end(),
                     [&collator](const AppRule& a, const AppRule& b) { return collator.compare(a.name, b.name) < 0; });
    return list;
}

QList<RunningApplication> AppsPane::runningApps(const QList<RunningApplication>& running, int32_t ownPid,
                                                const AppRules& rules)
{
    QSet<QString> own;
    for (const RunningApplication& app : running) {
        if (app.pid == ownPid && app.bundleID)
            own.insert(*app.bundleID);
    }
    QList<RunningApplication> offered;
    for (const RunningApplication& app : running) {
        if (!app.regular || !app.bundleID || app.bundleID->isEmpty() || app.pid == ownPid || own.contains(*app.bundleID) ||
            rules.contains(*app.bundleID))
            continue;
        offered << app;
    }
    std::stable_sort(offered.begin(), offered.end(), [](const RunningApplication& a, const RunningApplication& b) {
        return codePointLess(a.localizedName.value_or(QString()), b.localizedName.value_or(QString()));
    });
    return offered;
}

QString AppsPane::ruleName(const QString& displayName)
{
    QString name = displayName;
    name.remove(QStringLiteral(".app"));
    return name;
}

AppsPane::AppsPane(const SettingsServices& services, QWidget* parent)
    : BoundPane(services, QStringLiteral("Apps & Websites"),
                QStringLiteral("Turn Moxly on or off per app and site, and give each its own voice."), true, parent)
{
    addContent(new SectionLabel(QStringLiteral("Apps")));
    auto* appsCard = new Card(0);
    auto* rulesHolder = new QWidget;
    rulesColumn_ = new QVBoxLayout(rulesHolder);
    rulesColumn_->setContentsMargins(0, 0, 0, 0);
    rulesColumn_->setSpacing(0);
    appsCard->addWidget(rulesHolder);
    rules_ = std::make_unique<KeyedRows>(
        rulesColumn_, 0, [this](const QString& id) { return makeRuleBlock(id); },
        [this](QWidget* block, const QString& id) {
            const AppRule rule = settings_.appRules().value(id);
            block->findChild<AppRuleRow*>()->show(rule, selection_ == id);
        });
    addDivider_ = new RowDivider(0);
    appsCard->addWidget(addDivider_);

    auto* addRow = new QWidget;
    auto* addLine = new QHBoxLayout(addRow);
    addLine->setContentsMargins(14, 14, 14, 14);
    addLine->setSpacing(10);
    auto* running = addRowButton(QStringLiteral("Add Running App"), QStringLiteral("plus.circle.fill"));
    menu_ = new QMenu(running);
    running->setMenu(menu_);
    running->setPopupMode(QToolButton::InstantPopup);
    connect(menu_, &QMenu::aboutToShow, this, &AppsPane::fillRunningMenu);
    addLine->addWidget(running);
    choose_ = addRowButton(QStringLiteral("Choose App…"), QStringLiteral("folder"));
    connect(choose_, &QToolButton::clicked, this, &AppsPane::chooseApp);
    addLine->addWidget(choose_);
    addLine->addStretch(1);
    appsCard->addWidget(addRow);
    addContent(appsCard);

    footnote_ = new ThemedLabel(QString(), Typography::system(11.5), Tone::secondary);
    footnote_->setWordWrap(true);
    footnote_->setContentsMargins(6, 0, 0, 0);
    addContent(footnote_);

    addContent(new SectionLabel(QStringLiteral("Websites where completions are off")));
    auto* sitesCard = new Card(0);
    auto* sitesHolder = new QWidget;
    sitesColumn_ = new QVBoxLayout(sitesHolder);
    sitesColumn_->setContentsMargins(0, 0, 0, 0);
    sitesColumn_->setSpacing(0);
    sitesCard->addWidget(sitesHolder);
    sites_ = std::make_unique<KeyedRows>(
        sitesColumn_, 0, [this](const QString& site) { return makeSiteRow(site); }, [](QWidget*, const QString&) {});

    auto* addSite = new QWidget;
    auto* siteLine = new QHBoxLayout(addSite);
    siteLine->setContentsMargins(14, 14, 14, 14);
    siteLine->setSpacing(10);
    domain_ = new QLineEdit;
    domain_->setPlaceholderText(QStringLiteral("example.com"));
    domain_->setAccessibleName(QStringLiteral("Website"));
    domain_->setFont(Typography::system(13));
    connect(domain_, &QLineEdit::returnPressed, this, &AppsPane::addDomain);
    // A refusal stands until the text is changed.
    connect(domain_, &QLineEdit::textChanged, this, [this] { siteMessage_->hide(); });
    siteLine->addWidget(domain_, 1);
    auto* add = new BrandButton(QStringLiteral("Add"), true);
    connect(add, &QAbstractButton::clicked, this, &AppsPane::addDomain);
    siteLine->addWidget(add);
    sitesCard->addWidget(addSite);
    siteMessage_ = new ThemedLabel(QString(), Typography::system(11.5), Tone::bad);
    siteMessage_->setWordWrap(true);
    siteMessage_->setContentsMargins(14, 0, 14, 14);
    siteMessage_->hide();
    sitesCard->addWidget(siteMessage_);
    addContent(sitesCard);

    refreshed();
}

AppsPane::~AppsPane() = default;

QWidget* AppsPane::makeRuleBlock(const QString& bundleID)
{
    auto* block = new QWidget;
    auto* column = new QVBoxLayout(block);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(new RowDivider);
    const AppRule rule = settings_.appRules().value(bundleID);
    column->addWidget(new AppRuleRow(settings_, rule, [this, bundleID] {
        setSelection(selection_ == bundleID ? std::nullopt : std::optional<QString>(bundleID));
    }));
    return block;
}

QWidget* AppsPane::makeSiteRow(const QString& site)
{
    auto* block = new QWidget;
    auto* column = new QVBoxLayout(block);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto* row = new QWidget;
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(16, 9, 16, 9);
    line->setSpacing(12);
    line->addWidget(new IconTile(QStringLiteral("globe"), siteTint, 26));
    line->addWidget(new ThemedLabel(site, Typography::system(13)), 1);
    auto* minus = new SymbolButton(QStringLiteral("minus.circle.fill"), 14);
    minus->setObjectName(QStringLiteral("removeSite"));
    minus->setToolTip(QStringLiteral("Remove"));
    minus->setAccessibleName(QStringLiteral("Remove ") + site);
    connect(minus, &QToolButton::clicked, this, [this, site] {
        QSet<QString> sites = settings_.disabledDomains();
        sites.remove(site);
        settings_.setDisabledDomains(sites);
    });
    line->addWidget(minus);
    column->addWidget(row);
    column->addWidget(new RowDivider);
    return block;
}

QList<AppRule> AppsPane::sortedRules() const { return sortedRules(settings_.appRules()); }

QList<RunningApplication> AppsPane::runningApps() const
{
    Workspace* workspace = services_.workspace;
    if (!workspace)
        return {};
    return runningApps(workspace->runningApplications(), workspace->ownProcessId(), settings_.appRules());
}

void AppsPane::fillRunningMenu()
{
    menu_->clear();
    for (const RunningApplication& app : runningApps()) {
        QAction* item = menu_->addAction(app.localizedName.value_or(*app.bundleID));
        connect(item, &QAction::triggered, this, [this, app] { addRunningApp(app); });
    }
}

void AppsPane::addRunningApp(const RunningApplication& app)
{
    if (!app.bundleID || app.bundleID->isEmpty())
        return;
    settings_.setApp(*app.bundleID, app.localizedName.value_or(*app.bundleID), true);
    setSelection(*app.bundleID);
}

void AppsPane::chooseApp()
{
    QString path;
    if (services_.chooseApplicationFile) {
        path = services_.chooseApplicationFile();
    } else {
        const QStringList folders = ApplicationEntries::folders();
        path = QFileDialog::getOpenFileName(this, QStringLiteral("Choose App"), folders.value(folders.size() - 1),
                                            QStringLiteral("Applications (*.desktop)"));
    }
    if (path.isEmpty())
        return;
    const auto entry = ApplicationEntries::read(path);
    if (!entry || entry->id.isEmpty())
        return;
    settings_.setApp(entry->id, ruleName(entry->name), true);
    setSelection(entry->id);
}

void AppsPane::addDomain()
{
    const QString domain = SiteAddress::host(domain_->text());
    if (domain.isEmpty()) {
        // Text that names no site stays in the field to be mended, and says why; blanks go.
        const QString typed = domain_->text().trimmed();
        if (typed.isEmpty()) {
            domain_->clear();
            return;
        }
        siteMessage_->setText(QStringLiteral("\u201C") + typed
                              + QStringLiteral("\u201D isn't a website address. Type one such as example.com."));
        siteMessage_->show();
        return;
    }
    QSet<QString> sites = settings_.disabledDomains();
    sites.insert(domain);
    settings_.setDisabledDomains(sites);
    domain_->clear();
}

void AppsPane::setSelection(const std::optional<QString>& bundleID)
{
    selection_ = bundleID;
    refreshed();
}

AppRuleRow* AppsPane::ruleRow(const QString& bundleID) const
{
    QWidget* block = rules_->row(bundleID);
    return block ? block->findChild<AppRuleRow*>() : nullptr;
}

QStringList AppsPane::shownRules() const { return rules_->ids(); }

QStringList AppsPane::shownSites() const { return sites_->ids(); }

QList<bool> AppsPane::ruleDividers() const
{
    QList<bool> shown;
    for (const QString& id : rules_->ids())
        shown << !rules_->row(id)->findChild<RowDivider*>()->isHidden();
    return shown;
}

QWidget* AppsPane::siteRow(const QString& site) const { return sites_->row(site); }

void AppsPane::refreshed()
{
    QStringList ids;
    for (const AppRule& rule : sortedRules())
        ids << rule.bundleID;
    rules_->sync(ids);
    // Every block but the first starts with its divider.
    for (qsizetype i = 0; i < ids.size(); ++i)
        rules_->row(ids[i])->findChild<RowDivider*>()->setVisible(i > 0);
    Refresh::setVisible(addDivider_, !ids.isEmpty());

    Refresh::setText(footnote_, QStringLiteral("Apps not listed use the default (") +
                                    (settings_.enableByDefault() ? QStringLiteral("on") : QStringLiteral("off")) +
                                    QStringLiteral("). Click an app to add custom instructions."));

    QStringList sites = settings_.disabledDomains().values();
    std::sort(sites.begin(), sites.end());
    sites_->sync(sites);
}

} // namespace moxly
