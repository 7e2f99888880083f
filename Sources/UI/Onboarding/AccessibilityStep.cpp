#include "UI/Onboarding/AccessibilityStep.h"

#include "Core/Field/AXTextSource.h"
#include "Core/Field/KeyTap.h"
#include "Platform/Workspace.h"
#include "UI/Components/BrandButton.h"
#include "UI/Components/Card.h"
#include "UI/Components/SymbolLabel.h"
#include "UI/Components/ThemedLabel.h"
#include "UI/Design/Motion.h"
#include "UI/Design/PermissionRequests.h"
#include "UI/Design/PrivacyNote.h"
#include "UI/Design/Poll.h"
#include "UI/Design/Refresh.h"
#include "UI/Design/Shapes.h"
#include "UI/Design/RoundedDesign.h"
#include "UI/Design/Theme.h"
#include "UI/Design/Typography.h"
#include "UI/Design/UiServices.h"
#include "UI/Onboarding/CappedWidth.h"
#include "UI/Onboarding/OnboardingServices.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

namespace moxly {

namespace {

// The number of an instruction, white on a brand-gradient circle of 20.
class InstructionNumber : public QWidget {
public:
    explicit InstructionNumber(int number) : number_(QString::number(number)) { setFixedSize(20, 20); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF r(rect());
        p.setPen(Qt::NoPen);
        p.setBrush(Shapes::brandGradient(r));
        p.drawEllipse(r);
        p.setPen(Qt::white);
        p.setFont(RoundedDesign::adapt(this, Typography::style(TextStyle::caption, QFont::Bold)));
        p.drawText(r, Qt::AlignCenter, number_);
    }

private:
    QString number_;
};

// One numbered instruction; the text may hold Markdown (bold).
QWidget* instruction(int number, const QString& markdown)
{
    auto* row = new QWidget;
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(10);
    layout->addWidget(new InstructionNumber(number), 0, Qt::AlignVCenter);
    auto* text = new ThemedLabel(markdown, Typography::style(TextStyle::body));
    text->setTextFormat(Qt::MarkdownText);
    layout->addWidget(text, 1, Qt::AlignVCenter);
    return row;
}

} // namespace

AccessibilityStep::AccessibilityStep(const OnboardingServices& services, QWidget* parent)
    : StepScaffold(*services.ui, QStringLiteral("accessibility"), Theme::rgb(0.25, 0.52, 1.0),
                   QStringLiteral("Allow Accessibility Access"),
                   QStringLiteral("Moxly needs to see where your cursor is to show suggestions there and type them for you."),
                   parent),
      services_(services),
      trusted_(services.permissions->isTrusted())
{
    QVBoxLayout* column = content(16, 0, 6);

    granted_ = new SymbolLabel(QStringLiteral("checkmark.circle.fill"), QStringLiteral("Access granted — you're all set."),
                               Typography::style(TextStyle::title3, QFont::DemiBold));
    granted_->setTone(Tone::good);
    column->addWidget(granted_, 0, Qt::AlignHCenter);
    reveal_ = new Animator(this, trusted_ ? 1 : 0, [this](double v) {
        granted_->setReveal(v);
        // Gone once it has shrunk away.
        if (v <= 0 && !trusted_)
            granted_->hide();
    });

    request_ = new BrandButton(QStringLiteral("Turn On Accessibility"), true);
    request_->setSymbol(QStringLiteral("accessibility"));
    request_->setMinimumWidth(200);
    connect(request_, &QAbstractButton::clicked, this, [this] { services_.permissions->requestAccessibility(); });
    column->addWidget(request_, 0, Qt::AlignHCenter);

    instructions_ = new Card(16);
    instructions_->column()->setSpacing(10);
    instructions_->addWidget(instruction(1, QStringLiteral("Click the button above.")));
    instructions_->addWidget(instruction(2, QStringLiteral("It turns on your desktop's **accessibility support**.")));
    instructions_->addWidget(instruction(3, QStringLiteral("This page updates on its own.")));
    column->addWidget(new CappedWidth(instructions_, 460), 0, Qt::AlignHCenter);

    note_ = new ThemedLabel(QStringLiteral("Moxly only reads the field you're typing in (and, if you allow it, nearby text "
                                           "in the same window) to make suggestions. ")
                                + PrivacyNote::keptOnThisComputer(),
                            Typography::style(TextStyle::caption), Tone::secondary);
    note_->setWordWrap(true);
    note_->setAlignment(Qt::AlignHCenter);
    column->addWidget(new CappedWidth(note_, 460), 0, Qt::AlignHCenter);

    showTrust(false);
    new Poll(this, *services.ui->scheduler, pollMs, [this] { poll(); });
}

void AccessibilityStep::poll()
{
    const bool now = services_.permissions->isTrusted();
    if (now == trusted_)
        return;
    trusted_ = now;
    showTrust(true);
    if (!now)
        return;
    // Completions start working in other applications from here on.
    if (services_.keyTap)
        services_.keyTap->start();
    if (services_.axSource && services_.workspace)
        services_.axSource->attach(services_.workspace->frontmostApplication());
}

void AccessibilityStep::showTrust(bool animated)
{
    Refresh::setVisible(request_, !trusted_);
    Refresh::setVisible(instructions_->parentWidget(), !trusted_);
    if (trusted_)
        granted_->show();
    if (!animated) {
        reveal_->jumpTo(trusted_ ? 1 : 0);
        return;
    }
    reveal_->animateTo(trusted_ ? 1 : 0, Curve::springy(0.5, 1.0));
}

} // namespace moxly
