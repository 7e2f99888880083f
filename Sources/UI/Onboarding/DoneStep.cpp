#include "UI/Onboarding/DoneStep.h"

#include "Core/Settings/Settings.h"
#include "UI/Components/Card.h"
#include "UI/Components/ThemedLabel.h"
#include "UI/Components/Toggle.h"
#include "UI/Design/Refresh.h"
#include "UI/Design/Shapes.h"
#include "UI/Design/SymbolIcon.h"
#include "UI/Design/Theme.h"
#include "UI/Design/Typography.h"
#include "UI/Design/UiServices.h"
#include "UI/Onboarding/OnboardingServices.h"

#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QPainter>
#include <QShowEvent>
#include <QVBoxLayout>

namespace moxly {

namespace {

// A tip's symbol in the brand gradient, 22 wide, on the first line of the tip's text.
class TipSymbol : public QWidget {
public:
    TipSymbol(const QString& symbol, qreal lineHeight) : symbol_(symbol) { setFixedSize(22, qCeil(lineHeight)); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF r(rect());
        const qreal side = SymbolIcon::boxSide(Typography::size(TextStyle::body));
        const QRectF box(r.center().x() - side / 2, r.center().y() - side / 2, side, side);
        SymbolIcon::paint(p, box, symbol_, Shapes::brandGradient(box));
    }

private:
    QString symbol_;
};

} // namespace

std::vector<std::pair<QString, QString>> DoneStep::tips(const Shortcut& acceptWord, const Shortcut& toggle,
                                                         bool systemModel)
{
    const QString word = acceptWord.displayString();
    // Grammar is proofread only by a system model; without one, corrections are of spelling and
    // capitalization.
    const QString slips = systemModel ? QStringLiteral("Typos and grammar slips")
                                      : QStringLiteral("Spelling and capitalization slips");
    return {
        {QStringLiteral("text.cursor"), QStringLiteral("Type a few letters of the word you want and the suggestion adapts.")},
        {QStringLiteral("arrow.right.to.line"),
         QStringLiteral("Press ") + word + QStringLiteral(" a few times to take just the first words, then keep typing.")},
        {QStringLiteral("checkmark.seal.fill"),
         slips + QStringLiteral(" get a small correction card — ") + word + QStringLiteral(" applies it.")},
        {QStringLiteral("power"), toggle.displayString() + QStringLiteral(" turns completions on or off everywhere.")},
    };
}

DoneStep::DoneStep(const OnboardingServices& services, QWidget* parent)
    : StepScaffold(*services.ui, QStringLiteral("checkmark"), Theme::good(), QStringLiteral("Good boy! You're all set"),
                   QStringLiteral("Mox lives in your system tray. Just start typing anywhere."), parent),
      settings_(*services.ui->settings),
      systemModel_(!services.appleStatus || services.appleStatus() != CompletionEngine::AppleStatus::notEligible)
{
    QVBoxLayout* column = content(12, 500, 4);

    auto* card = new Card(16);
    card->column()->setSpacing(12);
    const QFont tipFont = Typography::system(13.5);
    for (const auto& [symbol, text] : tips(settings_.acceptWordShortcut(), settings_.toggleShortcut(), systemModel_)) {
        auto* row = new QWidget;
        auto* layout = new QHBoxLayout(row);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(12);
        layout->addWidget(new TipSymbol(symbol, QFontMetricsF(tipFont).height()), 0, Qt::AlignTop);
        auto* label = new ThemedLabel(text, tipFont);
        label->setWordWrap(true);
        layout->addWidget(label, 1, Qt::AlignTop);
        tipLabels_ << label;
        card->addWidget(row);
    }
    column->addWidget(card);

    auto* loginRow = new QWidget;
    auto* loginLayout = new QHBoxLayout(loginRow);
    loginLayout->setContentsMargins(6, 0, 6, 0);
    loginLayout->setSpacing(8);
    loginLayout->addWidget(new ThemedLabel(QStringLiteral("Launch Moxly at login"), Typography::style(TextStyle::body)));
    login_ = new Toggle;
    login_->setAccessibleName(QStringLiteral("Launch Moxly at login"));
    loginLayout->addWidget(login_);
    loginLayout->addStretch(1);
    column->addWidget(loginRow);
    connect(login_, &Toggle::toggled, this, [this](bool on) {
        settings_.setLaunchAtLogin(on);
        refresh();
    });

    Refresh::onChange(this, &settings_, &Settings::willChange, [this] { refresh(); });
    refresh();
}

void DoneStep::refresh()
{
    const auto current = tips(settings_.acceptWordShortcut(), settings_.toggleShortcut(), systemModel_);
    for (int i = 0; i < tipLabels_.size(); ++i)
        Refresh::setText(tipLabels_[i], current[size_t(i)].second);
    // Never kept here: the login item answers every time.
    Refresh::setChecked(login_, settings_.launchAtLogin());
}

void DoneStep::showEvent(QShowEvent* event)
{
    StepScaffold::showEvent(event);
    // Coming on screen, not a window brought back from the dock.
    if (!event->spontaneous() && !settings_.launchAtLogin())
        settings_.setLaunchAtLogin(true);
    refresh();
}

} // namespace moxly
