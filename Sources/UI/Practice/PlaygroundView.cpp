#include "UI/Practice/PlaygroundView.h"
#include "Core/Settings/Settings.h"
#include "UI/Components/FieldPanel.h"
#include "UI/Components/ThemedLabel.h"
#include "UI/Design/SymbolIcon.h"
#include "UI/Design/Theme.h"
#include "UI/Design/Typography.h"
#include "UI/Design/UiServices.h"
#include "UI/Overlays/KeyHint.h"
#include "UI/Practice/PlaygroundField.h"
#include "UI/Practice/PracticeServices.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

namespace moxly {

namespace {

// The header's symbol at the title-2 size, in the accent colour.
class HeaderSymbol final : public QWidget {
public:
    HeaderSymbol()
    {
        const int side = qCeil(SymbolIcon::boxSide(Typography::size(TextStyle::title2)));
        setFixedSize(side, side);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        SymbolIcon::paint(p, QRectF(rect()), QStringLiteral("character.cursor.ibeam"), Theme::accent());
    }
};

} // namespace

PlaygroundView::PlaygroundView(const PracticeServices& services, QWidget* parent)
    : QWidget(parent),
      field_(new PlaygroundField(services, QStringLiteral("Start typing an email, a message, anything…"), 16))
{
    Settings& settings = *services.ui->settings;
    setMinimumSize(minWidth, minHeight);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(20, 20, 20, 20);
    column->setSpacing(14);

    auto* header = new QHBoxLayout;
    header->setSpacing(10);
    header->addWidget(new HeaderSymbol, 0, Qt::AlignVCenter);
    auto* titles = new QVBoxLayout;
    titles->setSpacing(2);
    titles->addWidget(new ThemedLabel(QStringLiteral("Practice"), Typography::style(TextStyle::title3, QFont::DemiBold)));
    titles->addWidget(new ThemedLabel(QStringLiteral("Type below. Grey text is Moxly's guess at what comes next."),
                                      Typography::style(TextStyle::callout), Tone::secondary));
    header->addLayout(titles);
    header->addStretch();
    column->addLayout(header);

    auto* panel = new FieldPanel(field_);
    panel->setMinimumHeight(minFieldHeight);
    column->addWidget(panel, 1);

    wordHint_ = new KeyHint(settings.acceptWordShortcut().displayString(), QStringLiteral("accept next word"));
    fullHint_ = new KeyHint(settings.acceptFullShortcut().displayString(), QStringLiteral("accept everything"));
    escapeHint_ = new KeyHint(QStringLiteral("esc"), QStringLiteral("dismiss"));
    auto* hints = new QHBoxLayout;
    hints->setSpacing(18);
    for (KeyHint* hint : {wordHint_, fullHint_, escapeHint_})
        hints->addWidget(hint, 0, Qt::AlignVCenter);
    hints->addStretch();
    column->addLayout(hints);

    connect(&settings, &Settings::acceptWordShortcutChanged, this,
            [this](const Shortcut& s) { wordHint_->setKey(s.displayString()); });
    connect(&settings, &Settings::acceptFullShortcutChanged, this,
            [this](const Shortcut& s) { fullHint_->setKey(s.displayString()); });
}

QWidget& PlaygroundView::fieldPanel() const { return *field_->parentWidget(); }

void PlaygroundView::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), Theme::windowBackground());
}

} // namespace moxly
