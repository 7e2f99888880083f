#pragma once
// The coloured line at the foot of the sidebar that says whether the assistant is working. The
// permission and the engine's status are asked every 1.5 s while the chip is shown; a change of
// the settings (switched off, paused) or of the model store (a download's progress) shows at once.
#include "Core/Completion/CompletionEngine.h"
#include "UI/Components/Badge.h"

#include <QWidget>

namespace moxly {

class Settings;
struct SettingsServices;

class StatusChip : public QWidget {
    Q_OBJECT
public:
    static constexpr int64_t pollMs = 1500;

    struct Line {
        QString text;
        Badge::Kind kind;
        bool operator==(const Line&) const = default;
    };
    // The first rule that applies: not trusted, engine not ready, switched off, paused, working.
    static Line line(bool trusted, const CompletionEngine::Status& status, bool completionsEnabled, bool paused);

    explicit StatusChip(const SettingsServices& services, QWidget* parent = nullptr);
    Line shownLine() const { return {badge_->text(), badge_->kind()}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void poll();
    void redraw();

    const SettingsServices& services_;
    Settings& settings_;
    bool trusted_;
    CompletionEngine::Status status_;
    Badge* badge_;
};

} // namespace moxly
