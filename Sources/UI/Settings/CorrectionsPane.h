#pragma once
// How spelling and grammar corrections behave: two example cards drawn as the fix card is, the
// fix mode (off, suggest, automatic) with a subtitle for each, grammar proofreading, and a note
// that corrections stay on the computer. Where no system model exists to proofread grammar, the
// header and the examples speak of spelling and capitalization only.
#include "Core/Settings/SettingsValues.h"
#include "UI/Settings/BoundPane.h"

namespace moxly {

class BrandSegmented;
class FixPill;
class SettingRow;
class ThemedLabel;
class ToggleRow;
struct Shortcut;

class CorrectionsPane : public BoundPane {
    Q_OBJECT
public:
    explicit CorrectionsPane(const SettingsServices& services, QWidget* parent = nullptr);

    // The subtitle of "Fix misspellings" for a fix mode and accept-word key.
    static QString fixModeSubtitle(FixMode mode, const Shortcut& acceptWord);

    QList<FixPill*> examples() const { return pills_; }
    ThemedLabel* exampleLine() const { return exampleLine_; }
    SettingRow* fixRow() const { return fixRow_; }
    BrandSegmented* fixMode() const { return mode_; }
    ToggleRow* grammarRow() const { return grammar_; }

private:
    QList<FixPill*> pills_;
    ThemedLabel* exampleLine_;
    SettingRow* fixRow_;
    BrandSegmented* mode_;
    ToggleRow* grammar_;
};

} // namespace moxly
