#pragma once
// A delegate over recording fakes: a window host, a pasteboard and every service call written to
// one list of events, on a virtual clock and a temporary home.
#include "App/AppDelegate.h"
#include "App/WindowHost.h"
#include "Core/Settings/Log.h"
#include "Core/Settings/Settings.h"
#include "Core/Settings/Stats.h"
#include "Platform/Pasteboard.h"
#include "Platform/UserDefaults.h"
#include "Support/Scheduler.h"
#include "TestSupport/Files.h"
#include "TestSupport/QtPrinters.h"
#include "TestSupport/TempHome.h"

#include <QHash>
#include <QStringList>
#include <gtest/gtest.h>
#include <QWidget>
#include <memory>
#include <thread>

namespace moxly::test {

class FakeWindowHost final : public WindowHost {
public:
    explicit FakeWindowHost(QStringList& events) : events_(events) {}

    struct Question {
        QString text;
        QString acceptTitle;
        std::function<void()> accept;
    };

    void activate() override { events_ << QStringLiteral("activate"); }
    void open(const WindowSpec& spec, Content content, std::function<void()> closing) override
    {
        events_ << QStringLiteral("open ") + spec.key;
        specs.append(spec);
        delete content();   // built the way a host builds it
        closing_.insert(spec.key, std::move(closing));
    }
    void raise(const QString& key) override { events_ << QStringLiteral("raise ") + key; }
    void close(const QString& key) override
    {
        events_ << QStringLiteral("close ") + key;
        if (auto closing = closing_.take(key))
            closing();
    }
    void confirm(const QString& question, const QString& acceptTitle, std::function<void()> accept) override
    {
        events_ << QStringLiteral("confirm");
        questions.append({question, acceptTitle, std::move(accept)});
    }
    void setActivationPolicy(ActivationPolicy policy) override
    {
        policy_ = policy;
        events_ << (policy == ActivationPolicy::regular ? QStringLiteral("regular") : QStringLiteral("accessory"));
    }
    ActivationPolicy activationPolicy() const override { return policy_; }

    QList<WindowSpec> specs;
    QList<Question> questions;

private:
    QStringList& events_;
    QHash<QString, std::function<void()>> closing_;
    ActivationPolicy policy_ = ActivationPolicy::accessory;
};

class FakePasteboard final : public Pasteboard {
public:
    int64_t changeCount() override { return count; }
    QStringList types() override { return text ? QStringList{PlainTextType} : QStringList(); }
    std::optional<QString> string() override { return text; }
    void setString(const QString& value) override
    {
        ++count;
        text = value;
        writer = std::this_thread::get_id();
    }
    int64_t count = 0;
    std::optional<QString> text;
    std::thread::id writer;
};

struct ShellFixture : ::testing::Test {
    TempHome home;
    InMemoryUserDefaults defaults;
    VirtualScheduler clock;
    Settings settings{Settings::Environment{&defaults, &clock, nullptr, [] { return false; }, [] { return QString(); }}};
    Stats stats{clock, home.file("stats.json")};
    QStringList events;
    FakeWindowHost host{events};
    FakePasteboard pasteboard;
    bool trusted = false;
    QString pane;
    CompletionEngine::Status status{true, QStringLiteral("Ready"), QStringLiteral("Says \"hi\""), QStringLiteral("On"),
                                    QStringLiteral("Mox Lite")};

    ShellFixture() { Log::setDefaults(&defaults); }
    ~ShellFixture() override { Log::setDefaults(nullptr); }

    void setLogging(bool on) { defaults.set(QStringLiteral("debugLogging"), on); }
    QString logText()
    {
        Log::flush();
        return QString::fromUtf8(readFile(Log::path()));
    }

    ShellServices services()
    {
        ShellServices s;
        s.main = &clock;
        s.settings = &settings;
        s.stats = &stats;
        s.windows = &host;
        s.pasteboard = &pasteboard;
        const auto record = [this](const char* name) { return [this, name] { events << QString::fromLatin1(name); }; };
        s.isTrusted = [this] {
            events << QStringLiteral("trusted?");
            return trusted;
        };
        s.engineStatus = [this] {
            events << QStringLiteral("status");
            return status;
        };
        s.startEngineHost = record("startEngineHost");
        s.startController = record("startController");
        s.startUpdater = record("startUpdater");
        s.startKeyTap = record("startKeyTap");
        s.attachToFrontmost = record("attachToFrontmost");
        s.setupStatusItem = [this](AppDelegate&) { events << QStringLiteral("setupStatusItem"); };
        s.updateStatusItem = record("updateStatusItem");
        s.notice = [this](const QString& text, const QString& symbol) {
            events << QStringLiteral("notice ") + text + QStringLiteral(" [") + symbol + u']';
        };
        s.isPane = [](const QString& raw) {
            return QStringList{"general", "model", "completions", "corrections", "shortcuts", "personalization",
                               "context", "apps", "statistics", "about"}
                .contains(raw);
        };
        s.selectPane = [this](const QString& raw) {
            pane = raw;
            events << QStringLiteral("pane ") + raw;
        };
        s.quit = record("quit");
        s.startRelaunch = [this] {
            events << QStringLiteral("startRelaunch");
            return false;
        };
        return s;
    }

    std::unique_ptr<AppDelegate> make() { return std::make_unique<AppDelegate>(services()); }
    // The events recorded since the last call.
    QStringList take() { return std::exchange(events, {}); }
};

} // namespace moxly::test
