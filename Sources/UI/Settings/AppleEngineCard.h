#pragma once
// The system model's card in the Model pane: its tile, name, what it would do, a warning line
// while it is not ready (on Linux always: there is none), and either the "In use" badge (it is
// ready and serves completions now), a "Use" button (it is ready) or nothing.
#include "Core/Completion/CompletionEngine.h"
#include "UI/Components/Card.h"

#include <functional>

namespace moxly {

class BrandButton;
class ThemedLabel;

class AppleEngineCard : public Card {
    Q_OBJECT
public:
    explicit AppleEngineCard(std::function<void()> use, QWidget* parent = nullptr);

    void show(CompletionEngine::AppleStatus status, bool active);

    // The warning line for a status that is not ready; empty for ready.
    static QString statusLine(CompletionEngine::AppleStatus status);

    ThemedLabel* statusLabel() const { return status_; }
    // The trailing badge or button, or nullptr when there is none.
    QWidget* trailing() const { return trailing_; }

private:
    std::function<void()> use_;
    ThemedLabel* status_;
    QHBoxLayout* row_;
    QWidget* trailing_ = nullptr;
    QString trailingKey_;
};

} // namespace moxly
