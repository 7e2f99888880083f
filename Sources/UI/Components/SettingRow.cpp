#include "UI/Components/SettingRow.h"

#include "UI/Components/IconTile.h"
#include "UI/Components/ThemedLabel.h"
#include "UI/Design/Typography.h"

#include <QAbstractButton>
#include <QAbstractSlider>
#include <QComboBox>
#include <QHBoxLayout>
#include <QVBoxLayout>

namespace moxly {

SettingRow::SettingRow(const QString& symbol, const QColor& tint, const QString& title, std::optional<QString> subtitle,
                       QWidget* trailing, QWidget* parent)
    : QWidget(parent)
{
    row_ = new QHBoxLayout(this);
    row_->setContentsMargins(16, 12, 16, 12);
    row_->setSpacing(14);
    tile_ = new IconTile(symbol, tint, 32);
    row_->addWidget(tile_, 0, Qt::AlignVCenter);

    auto* text = new QVBoxLayout;
    text->setSpacing(2);
    text->setContentsMargins(0, 0, 0, 0);
    title_ = new ThemedLabel(title, Typography::system(13.5, QFont::Medium));
    subtitle_ = new ThemedLabel(subtitle.value_or(QString()), Typography::system(12), Tone::secondary);
    subtitle_->setWordWrap(true);
    subtitle_->setVisible(subtitle.has_value());
    // Centred by stretches, not by an alignment: an aligned item is laid out at its size hint, so a
    // subtitle wrapping to more lines than the hint allows would be cut off.
    text->addStretch(1);
    text->addWidget(title_);
    text->addWidget(subtitle_);
    text->addStretch(1);
    row_->addLayout(text, 1);
    row_->addSpacing(12);
    setTrailing(trailing);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
}

void SettingRow::setTitle(const QString& title)
{
    if (title_->text() != title)
        title_->setText(title);
    nameControls();
}

void SettingRow::nameControls()
{
    const QString title = title_->text();
    if (!trailing_ || title.isEmpty())
        return;
    QList<QWidget*> widgets = trailing_->findChildren<QWidget*>();
    widgets.prepend(trailing_);
    for (QWidget* w : widgets) {
        // Buttons with a text are named by it; other controls (switches, sliders, choices) are
        // named by the row.
        auto* button = qobject_cast<QAbstractButton*>(w);
        const bool unlabelled = button ? button->text().isEmpty()
                                       : (qobject_cast<QAbstractSlider*>(w) || qobject_cast<QComboBox*>(w)
                                          || (w->focusPolicy() & Qt::TabFocus));
        if (unlabelled && (w->accessibleName().isEmpty() || w->accessibleName() == named_))
            w->setAccessibleName(title);
    }
    named_ = title;
}

void SettingRow::setSubtitle(const std::optional<QString>& subtitle)
{
    if (subtitle && subtitle_->text() != *subtitle)
        subtitle_->setText(*subtitle);
    if (subtitle_->isHidden() == subtitle.has_value())
        subtitle_->setVisible(subtitle.has_value());
}

void SettingRow::setTrailing(QWidget* trailing)
{
    if (trailing == trailing_)
        return;
    if (trailing_) {
        row_->removeWidget(trailing_);
        trailing_->deleteLater();
    }
    trailing_ = trailing;
    if (trailing_)
        row_->addWidget(trailing_, 0, Qt::AlignVCenter);
    named_.clear();
    nameControls();
}

} // namespace moxly
