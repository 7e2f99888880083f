#include "UI/Settings/CorrectionsPane.h"

#include "Core/Completion/Fix.h"
#include "Core/Settings/Settings.h"
#include "UI/Components/BrandSegmented.h"
#include "UI/Components/Card.h"
#include "UI/Components/SectionLabel.h"
#include "UI/Components/SettingRow.h"
#include "UI/Components/ThemedLabel.h"
#include "UI/Components/Toggle.h"
#include "UI/Components/ToggleRow.h"
#include "UI/Design/Refresh.h"
#include "UI/Design/Theme.h"
#include "UI/Design/Typography.h"
#include "UI/Overlays/FixPill.h"
#include "UI/Overlays/KeyHint.h"
#include "UI/Settings/AppleEngineCard.h"
#include "UI/Settings/SettingsServices.h"

#include <QVBoxLayout>

namespace moxly {

QString CorrectionsPane::fixModeSubtitle(FixMode mode, const Shortcut& acceptWord)
{
    switch (mode) {
    case FixMode::off: return QStringLiteral("Typos are left alone.");
    case FixMode::suggest:
        return QStringLiteral("A small card offers the fix; press ") + acceptWord.displayString() + QStringLiteral(" to apply.");
    case FixMode::auto_: return QStringLiteral("Obvious one-letter slips are corrected the moment you finish the word.");
    }
    return {};
}

CorrectionsPane::CorrectionsPane(const SettingsServices& services, QWidget* parent)
    : BoundPane(services, QStringLiteral("Corrections"),
                QStringLiteral("Moxly fixes typos and grammar as you write — never silently unless you ask it to."), true,
                parent)
{
    // Grammar is proofread only by a system model: where there is none, nothing here offers it.
    const auto appleStatus = services.appleStatus ? services.appleStatus() : CompletionEngine::AppleStatus::unknown;
    const bool systemModel = appleStatus != CompletionEngine::AppleStatus::notEligible;
    if (!systemModel)
        setSubtitle(QStringLiteral("Moxly fixes spelling and capitalization as you write — never silently unless you ask it to."));

    // Example cards.
    auto* example = new Card(20);
    auto* exampleColumn = new QVBoxLayout;
    exampleColumn->setSpacing(16);
    auto* caption = new ThemedLabel(QStringLiteral("This is what a suggestion looks like"), Typography::system(12),
                                    Tone::secondary);
    exampleColumn->addWidget(caption, 0, Qt::AlignHCenter);
    auto* pills = new QVBoxLayout;
    pills->setSpacing(14);
    const Fix fixes[] = {
        {Fix::Kind::spelling, QStringLiteral("recieve"), QStringLiteral("receive"), QStringLiteral(" "), false},
        systemModel ? Fix{Fix::Kind::grammar, QStringLiteral("Their going to launch next weak."),
                          QStringLiteral("They're going to launch next week."), QString(), false}
                    : Fix{Fix::Kind::capitalization, QStringLiteral("tomorrow"), QStringLiteral("Tomorrow"),
                          QStringLiteral(" "), false},
    };
    for (const Fix& fix : fixes) {
        auto* pill = new FixPill(fix, QString());
        pills->addWidget(pill, 0, Qt::AlignHCenter);
        pills_ << pill;
    }
    exampleColumn->addLayout(pills);
    exampleLine_ = new ThemedLabel(QString(), Typography::system(12), Tone::secondary);
    exampleLine_->setWordWrap(true);
    exampleLine_->setAlignment(Qt::AlignHCenter);
    exampleColumn->addWidget(exampleLine_);
    example->column()->addLayout(exampleColumn);
    addContent(example);
    follow([this] {
        const Shortcut accept = settings_.acceptWordShortcut();
        for (FixPill* pill : pills_)
            pill->setHint(KeyHint::text(accept));
        Refresh::setText(exampleLine_, QStringLiteral("Press ") + accept.displayString() +
                                           QStringLiteral(" to apply, or keep typing to ignore. Esc dismisses it for good."));
    });

    // Spelling.
    addContent(new SectionLabel(QStringLiteral("Spelling & capitalization")));
    mode_ = new BrandSegmented({{rawValue(FixMode::off), QStringLiteral("Off")},
                                {rawValue(FixMode::suggest), QStringLiteral("Suggest")},
                                {rawValue(FixMode::auto_), QStringLiteral("Auto-fix")}},
                               rawValue(settings_.fixMode()));
    mode_->setFixedWidth(230);
    Settings* s = &settings_;
    connect(mode_, &BrandSegmented::selectionChanged, this, [s](const QVariant& value) {
        for (FixMode m : {FixMode::off, FixMode::suggest, FixMode::auto_})
            if (rawValue(m) == value.toString())
                s->setFixMode(m);
    });
    fixRow_ = new SettingRow(QStringLiteral("textformat.abc"), Theme::good(), QStringLiteral("Fix misspellings"), QString(),
                             mode_);
    follow([this] {
        mode_->setSelection(rawValue(settings_.fixMode()));
        fixRow_->setSubtitle(fixModeSubtitle(settings_.fixMode(), settings_.acceptWordShortcut()));
    });
    addContent(rowsCard({fixRow_}));

    // Grammar.
    addContent(new SectionLabel(QStringLiteral("Grammar")));
    grammar_ = new ToggleRow(QStringLiteral("text.badge.checkmark"), Theme::indigo(),
                             QStringLiteral("Proofread finished sentences"),
                             QStringLiteral("When you end a sentence, the system model checks grammar, agreement, "
                                            "their/there-style mix-ups and punctuation, then offers a corrected version."));
    if (!systemModel) {
        // Nothing can proofread here: the switch shows off whatever is stored, and says why.
        grammar_->setSubtitle(AppleEngineCard::statusLine(appleStatus) +
                              QStringLiteral(", so grammar can't be proofread here. Spelling fixes work without it."));
        grammar_->toggle()->setEnabled(false);
    } else {
        bindToggle(grammar_, &Settings::grammarFix, &Settings::setGrammarFix);
    }
    addContent(rowsCard({grammar_}));

    addContent(rowsCard({new SettingRow(QStringLiteral("lock.shield.fill"), Theme::good(), QStringLiteral("Private by design"),
                                        QStringLiteral("Spelling is checked with the Hunspell dictionaries on this computer. "
                                                       "Your text never leaves it."),
                                        nullptr)}));
}

} // namespace moxly
