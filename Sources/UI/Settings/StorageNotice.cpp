#include "UI/Settings/StorageNotice.h"

#include "Core/Settings/Settings.h"
#include "UI/Components/ThemedLabel.h"
#include "UI/Design/Typography.h"

#include <QHBoxLayout>

namespace moxly {

StorageNotice::StorageNotice(Settings& settings, QWidget* parent)
    : QWidget(parent), settings_(settings),
      label_(new ThemedLabel(QString(), Typography::system(12, QFont::Medium), Tone::primary))
{
    label_->setWordWrap(true);
    label_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(28, 14, 28, 0);
    row->addWidget(label_);
    connect(&settings_, &Settings::storageProblemsChanged, this, &StorageNotice::refresh);
    refresh();
}

QString StorageNotice::text() const { return isHidden() ? QString() : label_->text(); }

void StorageNotice::refresh()
{
    const QStringList problems = settings_.storageProblems();
    label_->setText(problems.join(u'\n'));
    setVisible(!problems.isEmpty());
}

} // namespace moxly
