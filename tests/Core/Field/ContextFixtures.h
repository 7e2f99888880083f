#pragma once
// A simulated desktop with the settings, a virtual clock and hand-run executors, for the window,
// clipboard and screen text context.
#include "Core/Field/ScreenGeometry.h"
#include "Core/Field/TextContext.h"
#include "Core/Settings/Log.h"
#include "Core/Settings/Settings.h"
#include "Platform/Sim/SimDesktop.h"
#include "Platform/UserDefaults.h"
#include "Support/Scheduler.h"
#include "TestSupport/QtPrinters.h"
#include "TestSupport/TempHome.h"
#include <QFile>
#include <deque>
#include <functional>
#include <mutex>

namespace moxly::test {

// Queues work until the test runs it, on the test's own thread.
class ManualExecutor {
public:
    std::function<void(std::function<void()>)> executor()
    {
        return [this](std::function<void()> fn) {
            std::lock_guard guard(mutex_);
            tasks_.push_back(std::move(fn));
        };
    }
    int pending() const
    {
        std::lock_guard guard(mutex_);
        return int(tasks_.size());
    }
    // Runs the queued tasks, and those they queue, in order; answers how many ran.
    int runAll()
    {
        int n = 0;
        for (;;) {
            std::function<void()> fn;
            {
                std::lock_guard guard(mutex_);
                if (tasks_.empty())
                    return n;
                fn = std::move(tasks_.front());
                tasks_.pop_front();
            }
            fn();
            ++n;
        }
    }

private:
    mutable std::mutex mutex_;
    std::deque<std::function<void()>> tasks_;
};

struct ContextDesk {
    TempHome home;
    SimDesktop sim;
    VirtualScheduler clock;
    InMemoryUserDefaults defaults;
    Settings settings{Settings::Environment{&defaults, &clock, nullptr, [] { return false; }, [] { return QStringLiteral("Ada"); }}};

    ContextDesk()
    {
        sim.setClock(&clock);
        Log::setDefaults(&defaults);
        // Screen reading as a user who turned it on (it is off until then).
        settings.setUseScreenshotContext(true);
    }
    ~ContextDesk()
    {
        // Lines still queued are written before the temporary home goes away.
        Log::flush();
        Log::setDefaults(nullptr);
    }

    // The snapshot a text source would take of the field (no text needed here).
    TextContext contextOf(SimElement& field)
    {
        TextContext c;
        c.pid = field.pid();
        c.element = field.ax();
        c.fieldKey = TextContext::axFieldKey(c.pid, *c.element);
        c.appName = QStringLiteral("App");
        for (SimElement* e = &field; e; e = e->parent()) {
            if (e->role() == QLatin1String("AXWindow"))
                c.windowTitle = e->value(QStringLiteral("AXTitle")).toString();
        }
        if (field.frame())
            c.fieldFrame = ScreenGeometry::toCocoa(*field.frame(), sim.screens());
        return c;
    }

    void enableLog() { defaults.set(QStringLiteral("debugLogging"), true); }
    QString logText()
    {
        Log::flush();
        QFile f(Log::path());
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    }
};

} // namespace moxly::test
