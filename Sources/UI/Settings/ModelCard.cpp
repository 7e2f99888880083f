#include "UI/Settings/ModelCard.h"

#include "Core/Local/ModelCatalog.h"
#include "Core/Local/ModelManager.h"
#include "Core/Local/ModelStore.h"
#include "Support/ByteCountText.h"
#include "UI/Components/IconTile.h"
#include "UI/Components/LinearProgress.h"
#include "UI/Components/Spinner.h"
#include "UI/Components/SymbolButton.h"
#include "UI/Components/ThemedLabel.h"
#include "UI/Design/FileReveal.h"
#include "UI/Design/Refresh.h"
#include "UI/Design/SymbolIcon.h"
#include "UI/Design/Theme.h"
#include "UI/Design/Typography.h"
#include "UI/Design/UiServices.h"
#include "UI/Models/ModelActionButton.h"
#include "UI/Settings/Pill.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPointer>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>

namespace moxly {

namespace {

constexpr int noteSymbolSize = 12;

// A row of a symbol and a wrapping text, for the state detail and the check's message.
QWidget* symbolLine(QLabel*& icon, ThemedLabel*& text, const QFont& font)
{
    auto* row = new QWidget;
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(5);
    icon = new QLabel;
    icon->setFixedSize(noteSymbolSize + 2, noteSymbolSize + 2);
    line->addWidget(icon, 0, Qt::AlignTop);
    text = new ThemedLabel(QString(), font);
    text->setWordWrap(true);
    line->addWidget(text, 1);
    return row;
}

void setSymbol(QLabel* icon, const QString& symbol, const QColor& color)
{
    icon->setVisible(!symbol.isEmpty());
    if (!symbol.isEmpty())
        icon->setPixmap(SymbolIcon::icon(symbol, color, noteSymbolSize).pixmap(noteSymbolSize + 2, noteSymbolSize + 2));
}

} // namespace

double ModelCard::fraction(const ModelState& state)
{
    const int64_t total = std::max<int64_t>(state.total(), 1);
    return std::min(1.0, double(std::max<int64_t>(state.received(), 0)) / double(total));
}

QString ModelCard::progressText(const ModelState& state)
{
    return QString::number(state.percent()) + QStringLiteral("% · ") + ByteCountText::file(state.received()) +
           QStringLiteral(" of ") + ByteCountText::file(state.total());
}

QString ModelCard::recommendedText(int ramGB)
{
    return ramGB < 9 ? QStringLiteral("Recommended for 8 GB of memory") : QStringLiteral("Recommended");
}

std::optional<QString> ModelCard::memoryWarning(const LocalModelSpec& spec, int ramGB)
{
    if (ramGB >= spec.minRAMGB)
        return std::nullopt;
    return QStringLiteral("Works best with ") + QString::number(spec.minRAMGB) +
           QStringLiteral(" GB of memory or more (this computer has ") + QString::number(ramGB) + QStringLiteral(" GB).");
}

bool ModelCard::isHealthy(const QString& verifyMessage) { return verifyMessage.startsWith(QLatin1String("All files")); }

ModelCard::ModelCard(const LocalModelSpec& spec, ModelStore& store, const UiServices& services, QWidget* parent)
    : Card(16, parent), spec_(spec), store_(store), services_(services)
{
    const int ramGB = ModelCatalog::physicalRAMGB();
    column()->setSpacing(10);

    auto* top = new QHBoxLayout;
    top->setSpacing(14);
    QString symbol = QStringLiteral("bolt.fill");
    QColor tint = Theme::indigo();
    if (spec.id == ModelCatalog::lite().id) {
        symbol = QStringLiteral("hare.fill");
        tint = Theme::rgb(0.12, 0.72, 0.78);
    } else if (spec.id == ModelCatalog::plus().id) {
        symbol = QStringLiteral("brain.head.profile.fill");
        tint = Theme::violet();
    }
    top->addWidget(new IconTile(symbol, tint, 38), 0, Qt::AlignTop);

    auto* texts = new QVBoxLayout;
    texts->setSpacing(5);
    auto* titleRow = new QHBoxLayout;
    titleRow->setSpacing(8);
    titleRow->addWidget(new ThemedLabel(spec.name, Typography::rounded(15, QFont::Bold)));
    if (spec.id == ModelCatalog::recommended().id) {
        recommended_ = new Pill(recommendedText(ramGB), Theme::good());
        titleRow->addWidget(recommended_);
    }
    titleRow->addWidget(new Pill(spec.license, Theme::white(0.5)));
    titleRow->addStretch(1);
    texts->addLayout(titleRow);
    texts->addWidget(new ThemedLabel(spec.family + QStringLiteral(" · ") + ByteCountText::file(spec.approxBytes),
                                     Typography::system(11.5, QFont::Medium), Tone::secondary));
    auto* blurb = new ThemedLabel(spec.blurb, Typography::system(12.5));
    blurb->setWordWrap(true);
    texts->addWidget(blurb);
    texts->addWidget(new ThemedLabel(spec.speed, Typography::system(12), Tone::secondary));
    if (spec.id == ModelCatalog::lite().id && ramGB > 8) {
        liteLine_ = new ThemedLabel(QStringLiteral("Lite is the recommended pick for 8 GB of memory."),
                                    Typography::system(11.5), Tone::secondary);
        texts->addWidget(liteLine_);
    }
    if (const auto warning = memoryWarning(spec, ramGB)) {
        warning_ = new ThemedLabel(*warning, Typography::system(11.5, QFont::DemiBold), Tone::warn);
        warning_->setWordWrap(true);
        texts->addWidget(warning_);
    }
    top->addLayout(texts, 1);
    top->addSpacing(8);

    action_ = new ModelActionButton(spec, store, *services.settings);
    top->addWidget(action_, 0, Qt::AlignTop);

    menuButton_ = new SymbolButton(QStringLiteral("ellipsis"), 15);
    menuButton_->setFixedSize(24, 24);
    menuButton_->setToolTip(QStringLiteral("More"));
    menuButton_->setAccessibleName(QStringLiteral("More for ") + spec.name);
    menuButton_->setPopupMode(QToolButton::InstantPopup);
    menu_ = new QMenu(menuButton_);
    connect(menu_->addAction(QStringLiteral("Check files")), &QAction::triggered, this, &ModelCard::checkFiles);
    connect(menu_->addAction(QStringLiteral("Show in File Manager")), &QAction::triggered, this, &ModelCard::showInFolder);
    menu_->addSeparator();
    connect(menu_->addAction(QStringLiteral("Remove ") + spec.name), &QAction::triggered, this, &ModelCard::removeModel);
    menuButton_->setMenu(menu_);
    top->addWidget(menuButton_, 0, Qt::AlignTop);
    column()->addLayout(top);

    // State detail.
    downloading_ = new QWidget;
    auto* progressColumn = new QVBoxLayout(downloading_);
    progressColumn->setContentsMargins(0, 0, 0, 0);
    progressColumn->setSpacing(4);
    bar_ = new LinearProgress(Theme::indigo());
    progressColumn->addWidget(bar_);
    // Qt 6.4 cannot ask the font for its tabular digits; the text uses the plain ones.
    progress_ = new ThemedLabel(QString(), Typography::system(11.5, QFont::Medium), Tone::secondary);
    progressColumn->addWidget(progress_);
    column()->addWidget(downloading_);
    spinner_ = new Spinner;
    column()->addWidget(spinner_);
    detailRow_ = symbolLine(detailIcon_, detail_, Typography::system(11.5, QFont::Medium));
    column()->addWidget(detailRow_);

    verifyRow_ = symbolLine(verifyIcon_, verify_, Typography::system(11.5, QFont::DemiBold));
    column()->addWidget(verifyRow_);

    auto* attribution = new ThemedLabel(spec.attribution, Typography::system(10.5), Tone::tertiary);
    attribution->setWordWrap(true);
    column()->addWidget(attribution);

    setState(store.state(spec.id), false, false);
    showVerifyMessage();
}

void ModelCard::setState(const ModelState& state, bool active, bool loading)
{
    state_ = state;
    action_->setState(state, active, loading);
    const ModelState::Kind kind = state.kind();
    Refresh::setVisible(menuButton_, kind == ModelState::Kind::installed);

    Refresh::setVisible(downloading_, kind == ModelState::Kind::downloading);
    if (kind == ModelState::Kind::downloading) {
        bar_->setValue(fraction(state));
        Refresh::setText(progress_, progressText(state));
    }
    Refresh::setVisible(spinner_, kind == ModelState::Kind::preparing);
    if (kind == ModelState::Kind::verifying) {
        Refresh::setText(detail_, QStringLiteral("Checking the download…"));
        detail_->setFont(Typography::system(11.5, QFont::Medium));
        detail_->setTone(Tone::secondary);
        setSymbol(detailIcon_, QString(), QColor());
    } else if (kind == ModelState::Kind::failed) {
        Refresh::setText(detail_, state.message());
        detail_->setFont(Typography::system(11.5, QFont::DemiBold));
        detail_->setTone(Tone::bad);
        setSymbol(detailIcon_, QStringLiteral("exclamationmark.triangle.fill"), Theme::bad());
    }
    Refresh::setVisible(detailRow_, kind == ModelState::Kind::verifying || kind == ModelState::Kind::failed);
}

void ModelCard::showVerifyMessage()
{
    Refresh::setVisible(verifyRow_, verifyMessage_.has_value());
    if (!verifyMessage_)
        return;
    const bool healthy = isHealthy(*verifyMessage_);
    const QColor color = healthy ? Theme::good() : Theme::bad();
    Refresh::setText(verify_, *verifyMessage_);
    verify_->setTone(healthy ? Tone::good : Tone::bad);
    setSymbol(verifyIcon_, healthy ? QStringLiteral("checkmark.seal.fill") : QStringLiteral("exclamationmark.triangle.fill"),
              color);
}

void ModelCard::checkFiles()
{
    verifyMessage_ = QStringLiteral("Checking…");
    showVerifyMessage();
    const QPointer<ModelCard> card(this);
    store_.verify(spec_.id, [card](std::optional<QString> problem) {
        if (!card)
            return;
        card->verifyMessage_ = problem.value_or(QStringLiteral("All files check out."));
        card->showVerifyMessage();
    });
}

void ModelCard::showInFolder() { services_.fileReveal->reveal(ModelManager::directory(spec_.id)); }

void ModelCard::removeModel() { store_.remove(spec_.id); }

} // namespace moxly
