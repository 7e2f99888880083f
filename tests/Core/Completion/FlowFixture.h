#pragma once
// Whole flows through the controller in a field of another application on the simulated desktop:
// snapshots on the Accessibility queue, Accessibility notifications on the virtual clock, and
// insertion as marked key events that pass the event taps before they edit the field. A busy
// application can be made to take the program's keys late, or to lose them.
#include "ControllerFixture.h"
#include "Core/Field/TextInserter.h"
#include <algorithm>
#include <deque>
#include <memory>

namespace moxly::test {

// The strings of the key downs the program posted: "⌫" for a Delete, the text of a typed chunk;
// every one carries the program's marker.
inline QStringList postedKeys(const SimDesktop& sim)
{
    QStringList keys;
    for (const InputEvent& e : sim.postedEvents()) {
        if (e.type != EventType::KeyDown)
            continue;
        EXPECT_EQ(e.sourceUserData, int64_t(syntheticEventMarker));
        keys << (e.keyCode == TextInserter::deleteKeyCode ? QStringLiteral("⌫") : e.unicode);
    }
    return keys;
}

class FlowHarness : public ControllerHarness {
public:
    SimElement* field = nullptr;

    FlowHarness()
    {
        learning = true;
        spell.setGuesses(QStringLiteral("helo"), {QStringLiteral("hello")});
    }

    // Mail's draft holds the text with the caret at its end and has the focus; the controller
    // runs.
    void openMail(const QString& text)
    {
        SimApp& app = desk.sim.addApp(QStringLiteral("Mail"), QStringLiteral("com.apple.mail"));
        open(app.addWindow(QStringLiteral("Draft"), QRectF(100, 100, 800, 600))
                 .addTextArea(text, QRectF(120, 140, 600, 300)));
    }

    // The text field gets the caret at the end of its text and the focus; the controller runs.
    // Accessibility notifications arrive on the main thread after the event that caused them, as
    // they do from another process.
    void open(SimElement& textField)
    {
        field = &textField;
        field->select(field->text().size());
        desk.sim.setDeliveryScheduler(&desk.clock);
        desk.sim.focus(*field);
        controller->start();
        pump(200);
        desk.sim.clearEventLog();
        requests.clear();
    }

    // Moves the clock millisecond by millisecond, letting each snapshot taken on the
    // Accessibility queue arrive within the millisecond it was asked for.
    void pump(int64_t ms)
    {
        drainAx();
        for (int64_t i = 0; i < ms; ++i) {
            desk.clock.advance(1);
            drainAx();
        }
    }

    QString before() const { return controller->lastCtx() ? controller->lastCtx()->textBefore : QString(); }

    // Pumps until the last snapshot's text before the caret is `text`; answers the milliseconds it took.
    int64_t msUntilSnapshotOf(const QString& text, int64_t limit = 200)
    {
        for (int64_t ms = 0; ms <= limit; ++ms) {
            if (ms > 0)
                desk.clock.advance(1);
            drainAx();
            if (before() == text)
                return ms;
        }
        return -1;
    }

    // A snapshot read from the field now whose answer is still on its way to the main thread:
    // it arrives with the next pump.
    void snapshotInFlight()
    {
        controller->refresh(false);
        ax.queue().sync([] {});
    }
};

// A busy application: it takes the program's key events `lagMs` after they were posted, and the
// user's keys that come meanwhile after them, in order; or it loses the program's keys (a
// negative lag). Make it before the controller starts, so that the program's tap sees every key
// first, as it would on the desktop.
class SlowApplication {
public:
    SlowApplication(ControllerHarness& t, int64_t lagMs) : t_(t), lagMs_(lagMs)
    {
        const uint64_t mask = eventMaskBit(EventType::KeyDown) | eventMaskBit(EventType::KeyUp);
        tap_ = t.desk.sim.events().createTap(mask, [this](EventType, const InputEvent& e) { return pass(e); });
    }

    // Key presses taken and not handed on yet.
    int held() const
    {
        return int(std::count_if(held_.begin(), held_.end(),
                                 [](const InputEvent& e) { return e.type == EventType::KeyDown; }));
    }

private:
    bool pass(InputEvent e)
    {
        const bool ours = e.sourceUserData == int64_t(syntheticEventMarker);
        if (releasing_ || (!ours && held_.empty()))
            return true;
        if (lagMs_ < 0)
            return !ours;
        // Handed on later with the marker, so that the program's tap does not see it twice.
        e.sourceUserData = int64_t(syntheticEventMarker);
        held_.push_back(e);
        t_.desk.clock.postAfter(lagMs_, [this] {
            const InputEvent next = held_.front();
            held_.pop_front();
            releasing_ = true;
            t_.desk.sim.events().postKeyEvent(next);
            releasing_ = false;
        });
        return false;
    }

    ControllerHarness& t_;
    int64_t lagMs_;
    std::unique_ptr<EventTap> tap_;
    std::deque<InputEvent> held_;
    bool releasing_ = false;
};

} // namespace moxly::test
