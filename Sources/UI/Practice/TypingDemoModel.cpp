#include "UI/Practice/TypingDemoModel.h"
#include "Core/Completion/CompletionController.h"

#include <QRandomGenerator>

namespace moxly {

const QString TypingDemoModel::message = QStringLiteral("Hi Kivren, thanks for sending the upd");
const QString TypingDemoModel::suggestion = QStringLiteral("ated proposal over. I'll review it today.");
const QString TypingDemoModel::ending = QStringLiteral(" Talk soon!");
const QString TypingDemoModel::keyLabel = QStringLiteral("tab");

TypingDemoModel::TypingDemoModel(Scheduler& scheduler, Random random, std::function<void(Change)> changed)
    : scheduler_(scheduler), random_(std::move(random)), changed_(std::move(changed))
{
}

TypingDemoModel::~TypingDemoModel() { pending_.cancel(); }

TypingDemoModel::Random TypingDemoModel::uniform()
{
    return [] { return int(QRandomGenerator::global()->bounded(maxRandomMs + 1)); };
}

void TypingDemoModel::start()
{
    if (running_)
        return;
    running_ = true;
    cancelled_ = false;
    beginCycle();
    run();
}

void TypingDemoModel::cancel()
{
    if (!running_ || cancelled_)
        return;
    cancelled_ = true;
    pending_.cancel();
    run();
}

void TypingDemoModel::type(const QString& characters)
{
    typed_ += characters;
    notify(Change::typed);
}

void TypingDemoModel::notify(Change change) const
{
    if (changed_)
        changed_(change);
}

// One cycle as a list of actions, each followed by its pause.
void TypingDemoModel::beginCycle()
{
    cycle_.clear();
    next_ = 0;
    cycle_.push_back({[this] {
        typed_.clear();
        ghost_.clear();
        notify(Change::typed);
        notify(Change::ghost);
    }});
    for (const QChar c : message)
        cycle_.push_back({[this, c] { type(QString(c)); }, characterMs + std::clamp(random_(), 0, maxRandomMs)});
    cycle_.push_back({{}, beforeGhostMs});
    cycle_.push_back({[this] {
        ghost_ = suggestion;
        notify(Change::ghostShown);
    }, beforePressesMs});
    for (int i = 0; i < presses; ++i) {
        cycle_.push_back({[this] {
            pressed_ = keyLabel;
            notify(Change::pressed);
            const QString chunk = CompletionController::nextChunk(ghost_, true);
            ghost_.remove(0, chunk.size());
            notify(Change::ghost);
            type(chunk);
        }, pressedMs});
        cycle_.push_back({[this] {
            pressed_.reset();
            notify(Change::pressed);
        }, afterPressMs});
    }
    cycle_.push_back({{}, beforeFadeMs});
    cycle_.push_back({[this] {
        ghost_.clear();
        notify(Change::ghostFaded);
    }});
    for (const QChar c : ending)
        cycle_.push_back({[this, c] { type(QString(c)); }, endingCharacterMs});
    cycle_.push_back({{}, restMs});
}

void TypingDemoModel::run()
{
    for (;;) {
        while (next_ < cycle_.size()) {
            const Step& step = cycle_[next_++];
            if (step.act)
                step.act();
            if (step.pauseMs > 0 && !cancelled_) {
                pending_ = scheduler_.postAfter(step.pauseMs, [this] { run(); });
                return;
            }
        }
        // The cycle is over: the loop looks for cancellation only here.
        if (cancelled_) {
            running_ = false;
            return;
        }
        beginCycle();
    }
}

} // namespace moxly
