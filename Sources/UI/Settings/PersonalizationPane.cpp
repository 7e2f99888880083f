#include "UI/Settings/PersonalizationPane.h"

#include "Core/Settings/Settings.h"
#include "UI/Components/BrandButton.h"
#include "UI/Components/Card.h"
#include "UI/Components/FieldPanel.h"
#include "UI/Components/SettingRow.h"
#include "UI/Components/ThemedLabel.h"
#include "UI/Components/ToggleRow.h"
#include "UI/Design/Refresh.h"
#include "UI/Design/Theme.h"
#include "UI/Design/Typography.h"
#include "UI/Settings/MemoryStatsRow.h"
#include "UI/Settings/SettingsModel.h"
#include "UI/Settings/SettingsServices.h"

#include <QPlainTextEdit>
#include <QVBoxLayout>

namespace moxly {

PersonalizationPane::PersonalizationPane(const SettingsServices& services, QWidget* parent)
    : BoundPane(services, QStringLiteral("Personalization"), QStringLiteral("Teach Moxly who you are and how you write."), true,
                parent)
{
    // Instructions.
    auto* instructions = new Card(16);
    instructions->column()->setSpacing(10);
    instructions->addWidget(new ThemedLabel(QStringLiteral("Writing instructions"), Typography::system(13.5, QFont::DemiBold)));
    auto* hint = new ThemedLabel(QStringLiteral("Your name, role, the kinds of things you write and tone preferences make the "
                                                "biggest difference. A few sentences is plenty."),
                                 Typography::system(12), Tone::secondary);
    hint->setWordWrap(true);
    instructions->addWidget(hint);
    editor_ = new QPlainTextEdit;
    editor_->setAccessibleName(QStringLiteral("Instructions"));
    editor_->setFont(Typography::system(13.5));
    editor_->setFrameShape(QFrame::NoFrame);
    // The panel's fill shows through. No style sheet for it: a widget with one keeps the palette
    // it was polished with, and its text would stay dark when the appearance turns dark.
    editor_->viewport()->setAutoFillBackground(false);
    editor_->setPlainText(settings_.userInstructions());
    Settings* s = &settings_;
    connect(editor_, &QPlainTextEdit::textChanged, this, [this, s] { s->setUserInstructions(editor_->toPlainText()); });
    follow([this] { Refresh::setPlainText(editor_, settings_.userInstructions()); });
    auto* field = new FieldPanel(editor_, 8);
    field->setMinimumHeight(editorMinimumHeight);
    instructions->addWidget(field);
    addContent(instructions);

    // Learning.
    auto* learn = bindToggle(new ToggleRow(QStringLiteral("brain.head.profile"), Theme::good(), QStringLiteral("Learn how I write"),
                                           QStringLiteral("Moxly remembers your names, terms and the phrases you accept, so "
                                                          "suggestions get more like you over time. Stays on this computer.")),
                             &Settings::learnLocally, &Settings::setLearnLocally);
    memory_ = new MemoryStatsRow(*services.ui);
    addContent(rowsCard({learn, memory_}));

    // Per-application instructions.
    apps_ = new BrandButton(QStringLiteral("Open Apps & Websites"), false);
    connect(apps_, &QAbstractButton::clicked, this, [this] { services_.model->setPane(SettingsPane::apps); });
    addContent(rowsCard({new SettingRow(QStringLiteral("square.grid.2x2.fill"), Theme::warn(), QStringLiteral("Per-app instructions"),
                                        QStringLiteral("e.g. “casual, lowercase, no periods” for your chat app."), apps_)}));
}

} // namespace moxly
