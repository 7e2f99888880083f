#include "UI/Settings/AppRuleRow.h"

#include "Core/Settings/Settings.h"
#include "UI/Components/SymbolButton.h"
#include "UI/Components/Toggle.h"
#include "UI/Design/Motion.h"
#include "UI/Design/Refresh.h"
#include "UI/Design/SymbolIcon.h"
#include "UI/Design/RoundedDesign.h"
#include "UI/Design/Theme.h"
#include "UI/Design/Typography.h"
#include "UI/Settings/AppIconView.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QAbstractTextDocumentLayout>
#include <QPlainTextEdit>
#include <QTextBlock>
#include <QToolButton>
#include <QVBoxLayout>

namespace moxly {

namespace {

constexpr int iconSide = 30;
constexpr int fieldIndent = 42;
const Curve expandCurve = Curve::springy(0.2, 0.85);

QFont nameFont(const QWidget* w) { return RoundedDesign::adapt(w, Typography::system(13.5, QFont::Medium)); }

} // namespace

AppRuleHeader::AppRuleHeader(QWidget* parent) : QAbstractButton(parent)
{
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    turn_ = new Animator(this, 0, [this](double v) {
        angle_ = v;
        update();
    });
}

void AppRuleHeader::show(const QString& name, bool marked, bool expanded)
{
    if (name_ != name || marked_ != marked) {
        name_ = name;
        marked_ = marked;
        setAccessibleName(name);
        updateGeometry();
        update();
    }
    if (expanded_ != expanded) {
        expanded_ = expanded;
        turn_->animateTo(expanded ? 90 : 0, expandCurve);
    }
}

QSize AppRuleHeader::sizeHint() const
{
    const QFontMetrics metrics(nameFont(this));
    return {metrics.horizontalAdvance(name_) + 6 + (marked_ ? 16 : 0) + 12, qMax(metrics.height(), 18)};
}

void AppRuleHeader::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QFont font = nameFont(this);
    const QFontMetrics metrics(font);
    const qreal mid = height() / 2.0;
    p.setFont(font);
    p.setPen(Theme::primary());
    const int available = qMax(0, width() - (marked_ ? 16 : 0) - 18);
    const QString shown = metrics.elidedText(name_, Qt::ElideRight, available);
    const int textWidth = metrics.horizontalAdvance(shown);
    p.drawText(QRectF(0, 0, textWidth + 1, height()), Qt::AlignVCenter | Qt::AlignLeft, shown);
    qreal x = textWidth + 6;
    if (marked_) {
        SymbolIcon::paintAt(p, {x + 5, mid}, 10, QStringLiteral("text.bubble.fill"), Theme::indigo());
        x += 16;
    }
    p.save();
    p.translate(x + 4.5, mid);
    p.rotate(angle_);
    SymbolIcon::paintAt(p, {0, 0}, 9, QStringLiteral("chevron.right"), Theme::tertiary());
    p.restore();
}

AppRuleRow::AppRuleRow(Settings& settings, const AppRule& rule, std::function<void()> toggleExpand, QWidget* parent)
    : QWidget(parent), settings_(settings), rule_(rule)
{
    auto* stack = new QVBoxLayout(this);
    stack->setContentsMargins(16, 10, 16, 10);
    stack->setSpacing(10);
    auto* line = new QHBoxLayout;
    line->setSpacing(12);

    iconView_ = new AppIconView(rule.bundleID, iconSide);
    line->addWidget(iconView_);

    header_ = new AppRuleHeader;
    connect(header_, &QAbstractButton::clicked, this, [toggleExpand = std::move(toggleExpand)] { toggleExpand(); });
    line->addWidget(header_, 1);

    toggle_ = new Toggle;
    connect(toggle_, &Toggle::toggled, this, [this](bool on) { settings_.setApp(rule_.bundleID, rule_.name, on); });
    line->addWidget(toggle_);

    trash_ = new SymbolButton(QStringLiteral("trash"), 14);
    trash_->setToolTip(QStringLiteral("Remove"));
    connect(trash_, &QToolButton::clicked, this, [this] {
        AppRules rules = settings_.appRules();
        rules.remove(rule_.bundleID);
        settings_.setAppRules(rules);
    });
    line->addWidget(trash_);
    stack->addLayout(line);

    field_ = new QPlainTextEdit;
    field_->setTabChangesFocus(true);
    field_->setFont(Typography::system(13));
    field_->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    field_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    field_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    connect(field_, &QPlainTextEdit::textChanged, this, &AppRuleRow::instructionsEdited);
    // Rewrapping (new text or a new width) sets the field's height again.
    connect(field_->document()->documentLayout(), &QAbstractTextDocumentLayout::documentSizeChanged, this,
            &AppRuleRow::fitField);
    auto* indented = new QHBoxLayout;
    indented->setContentsMargins(fieldIndent, 0, 0, 0);
    indented->addWidget(field_);
    stack->addLayout(indented);
    field_->hide();

    show(rule, false);
}

void AppRuleRow::show(const AppRule& rule, bool expanded)
{
    rule_ = rule;
    header_->show(rule.name, !rule.instructions.isEmpty(), expanded);
    toggle_->setAccessibleName(QStringLiteral("Moxly in ") + rule.name);
    trash_->setAccessibleName(QStringLiteral("Remove ") + rule.name);
    field_->setAccessibleName(QStringLiteral("Instructions for ") + rule.name);
    Refresh::setChecked(toggle_, rule.enabled);
    field_->setPlaceholderText(placeholder(rule.name));
    const auto stored = settings_.appRules().value(rule.bundleID);
    Refresh::setPlainText(field_, stored.instructions);
    if (expanded_ != expanded) {
        expanded_ = expanded;
        field_->setVisible(expanded);
        if (expanded)
            fitField();
    }
}

QString AppRuleRow::placeholder(const QString& name)
{
    return QStringLiteral("Instructions for ") + name + QStringLiteral(", e.g. “Casual and brief. No sign-offs.”");
}

void AppRuleRow::instructionsEdited()
{
    AppRules rules = settings_.appRules();
    if (auto found = rules.find(rule_.bundleID); found != rules.end())
        found->instructions = field_->toPlainText();
    settings_.setAppRules(rules);
}

void AppRuleRow::fitField()
{
    // Between 2 and 5 lines of the field's font as the text wraps; beyond that it scrolls.
    int lines = 0;
    for (QTextBlock block = field_->document()->begin(); block.isValid(); block = block.next())
        lines += qMax(1, block.layout() ? block.layout()->lineCount() : 1);
    lines = qBound(2, lines, 5);
    const QFontMetrics metrics(field_->font());
    const int frame = 2 * field_->frameWidth() + int(2 * field_->document()->documentMargin());
    field_->setFixedHeight(lines * metrics.lineSpacing() + frame);
}

} // namespace moxly
