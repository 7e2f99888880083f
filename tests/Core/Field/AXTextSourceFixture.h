#pragma once
// A simulated desktop with one application in front ("Notes", a window and a focused text area),
// a virtual main clock, and an Accessibility text source following it.
#include "Core/Field/AXTextSource.h"
#include "Platform/Sim/SimDesktop.h"
#include "Support/Scheduler.h"
#include "TestSupport/QtPrinters.h"
#include <gtest/gtest.h>
#include <memory>
#include <vector>

namespace moxly::test {

class AXTextSourceTest : public ::testing::Test {
protected:
    SimDesktop sim;
    VirtualScheduler clock;
    SimApp& app = sim.addApp(QStringLiteral("Notes"), QStringLiteral("com.apple.Notes"));
    SimElement& window = app.addWindow(QStringLiteral("Groceries"), QRectF(100, 100, 800, 600));
    SimElement& field = window.addTextArea(QString(), QRectF(120, 140, 600, 300));
    std::unique_ptr<AXTextSource> source;
    // Every onChange argument, in order.
    std::vector<bool> changes;

    void SetUp() override
    {
        sim.setClock(&clock);
        sim.focus(field);
        source = std::make_unique<AXTextSource>(sim, clock);
        source->onChange = [this](bool focusMoved) { changes.push_back(focusMoved); };
    }

    // Starts following the front application and forgets the calls made while attaching.
    void start()
    {
        source->start();
        changes.clear();
        field.clearCalls();
    }

    // The field holds `text` with the caret (or selection) at the given place.
    SimElement& type(SimElement& e, const QString& text, qint64 caret, qint64 selected = 0)
    {
        e.setText(text);
        e.select(caret, selected);
        return e;
    }

    // Moves keyboard focus (activating the element's application when needed) while the
    // notifications of the move wait in `held`, unheard.
    void focusSilently(SimElement& e)
    {
        sim.setDeliveryScheduler(&held);
        sim.focus(e);
        sim.setDeliveryScheduler(nullptr);
    }
    VirtualScheduler held;

    // The calls that asked a parameterized question of the element.
    static QStringList asked(const SimElement& e, const QString& prefix)
    {
        QStringList out;
        for (const QString& call : e.calls()) {
            if (call.startsWith(prefix))
                out << call;
        }
        return out;
    }
};

} // namespace moxly::test
