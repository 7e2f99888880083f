#pragma once
// Who the user is and how they write: the writing instructions (stored on every keystroke), the
// learning switch with the learned-memory view below it, and a link to the per-application
// instructions.
#include "UI/Settings/BoundPane.h"

class QPlainTextEdit;

namespace moxly {

class BrandButton;
class MemoryStatsRow;

class PersonalizationPane : public BoundPane {
    Q_OBJECT
public:
    static constexpr int editorMinimumHeight = 190;

    explicit PersonalizationPane(const SettingsServices& services, QWidget* parent = nullptr);

    QPlainTextEdit* editor() const { return editor_; }
    MemoryStatsRow* memoryRow() const { return memory_; }
    BrandButton* appsButton() const { return apps_; }

private:
    QPlainTextEdit* editor_;
    MemoryStatsRow* memory_;
    BrandButton* apps_;
};

} // namespace moxly
