#include "UI/Practice/PlaygroundField.h"
#include "Support/Scheduler.h"
#include "UI/Design/Theme.h"
#include "UI/Design/Typography.h"
#include "UI/Design/UiServices.h"
#include "UI/Practice/PlaygroundTextView.h"

#include <QPointer>
#include <QVBoxLayout>

namespace moxly {

PlaygroundField::PlaygroundField(const PracticeServices& services, const QString& placeholder, qreal fontSize,
                                 QWidget* parent)
    : QWidget(parent), textView_(new PlaygroundTextView(services, this))
{
    PlaygroundTextView& view = *textView_;
    view.setFont(Typography::system(fontSize));
    view.setUndoRedoEnabled(true);
    view.setTabChangesFocus(false);
    view.setFrameShape(QFrame::NoFrame);
    view.setBackgroundVisible(false);
    view.viewport()->setAutoFillBackground(false);
    view.setAutoFillBackground(false);
    view.setTextInset(insetAcross, insetDown);
    view.setInsertionPointColor(Theme::accent());
    view.setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    view.setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    view.setLineWrapMode(QPlainTextEdit::WidgetWidth);
    view.setAccessibleDescription(placeholder);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(&view);

    view.activate();
    services.ui->scheduler->post([weak = QPointer<PlaygroundTextView>(&view)] {
        if (weak)
            weak->setFocus(Qt::OtherFocusReason);
    });
}

} // namespace moxly
