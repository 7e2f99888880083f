#include "Core/Update/Updater.h"

#include "Core/Settings/Settings.h"
#include "Core/Update/ReleaseSources.h"
#include "Platform/UserDefaults.h"
#include "Support/ThreadPool.h"

#include <QPointer>
#include <charconv>
#include <string>
#include <vector>

namespace moxly {

const QString Updater::unreachableMessage =
    QStringLiteral("Couldn't reach GitHub. Make sure `gh auth login` has been run, or try again later.");

namespace {

const QString checkmarkSymbol = QStringLiteral("checkmark.circle");

// The numbers of a version text's dotted pieces.
std::vector<int64_t> versionNumbers(const QString& version)
{
    std::vector<int64_t> numbers;
    for (const QString& piece : version.split(u'.', Qt::SkipEmptyParts)) {
        std::string digits;
        for (QChar c : piece) {
            if (c < u'0' || c > u'9')
                break;
            digits += char(c.unicode());
        }
        int64_t value = 0;
        const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
        numbers.push_back(digits.empty() || error != std::errc() ? 0 : value);
    }
    return numbers;
}

} // namespace

Updater::Updater(Environment environment, QObject* parent) : QObject(parent), env_(std::move(environment))
{
    Q_ASSERT(env_.scheduler && env_.defaults && env_.settings);
    qRegisterMetaType<moxly::UpdateState>();
    if (!env_.fetchLatest)
        env_.fetchLatest = [sources = ReleaseSources(env_.configuration)] { return sources.fetchLatest(); };
}

Updater::~Updater()
{
    firstCheck_.cancel();
    timer_.cancel();
    greeting_.cancel();
}

Updater& Updater::shared()
{
    static Updater* instance = new Updater(Environment{&QtScheduler::shared(), &UserDefaults::standard(),
                                                       &Settings::shared(), UpdateConfiguration::build(), {}, {}, {}, {}});
    return *instance;
}

bool Updater::isNewer(const QString& a, const QString& b)
{
    const std::vector<int64_t> left = versionNumbers(a);
    const std::vector<int64_t> right = versionNumbers(b);
    for (size_t i = 0; i < std::max(left.size(), right.size()); ++i) {
        const int64_t x = i < left.size() ? left[i] : 0;
        const int64_t y = i < right.size() ? right[i] : 0;
        if (x != y)
            return x > y;
    }
    return false;
}

void Updater::start()
{
    announceIfJustUpdated();
    QPointer<Updater> weak(this);
    firstCheck_ = env_.scheduler->postAfter(firstCheckDelayMs, [weak] {
        if (weak)
            weak->check(false);
    });
    scheduleRepeatingCheck();
}

void Updater::scheduleRepeatingCheck()
{
    QPointer<Updater> weak(this);
    timer_ = env_.scheduler->postAfter(checkIntervalMs, [weak] {
        if (!weak)
            return;
        weak->scheduleRepeatingCheck();
        weak->check(false);
    });
}

void Updater::announceIfJustUpdated()
{
    const QString current = currentVersion();
    const std::optional<QString> lastRun = env_.defaults->string(Settings::lastRunVersionKey);
    if (lastRun && *lastRun != current && isNewer(current, *lastRun)) {
        QPointer<Updater> weak(this);
        greeting_ = env_.scheduler->postAfter(greetingDelayMs, [weak, current] {
            if (weak)
                weak->notify(QStringLiteral("Moxly updated to ") + current, checkmarkSymbol);
        });
    }
    env_.defaults->set(Settings::lastRunVersionKey, current);
}

void Updater::check(bool userInitiated)
{
    if (busy_)
        return;
    if (state_.kind() == State::Kind::ready) {
        if (userInitiated)
            installAndRelaunch();
        return;
    }
    busy_ = true;
    setState(State::checking());

    QPointer<Updater> weak(this);
    ThreadPool::shared().async([fetch = env_.fetchLatest, scheduler = env_.scheduler, weak, userInitiated] {
        std::optional<Release> release = fetch();
        scheduler->post([weak, release = std::move(release), userInitiated] {
            if (weak)
                weak->finishCheck(release, userInitiated);
        });
    });
}

void Updater::finishCheck(const std::optional<Release>& release, bool userInitiated)
{
    busy_ = false;
    lastChecked_ = env_.scheduler->currentDateTime();
    emit lastCheckedChanged(*lastChecked_);

    if (!release) {
        setState(userInitiated ? State::failed(unreachableMessage) : State::idle());
        return;
    }
    latest_ = release;
    if (isNewer(release->version, currentVersion())) {
        setState(State::available(release->version));
        if (userInitiated || env_.settings->automaticUpdates())
            download(*release, userInitiated);
        return;
    }
    setState(State::upToDate());
    if (userInitiated)
        notify(QStringLiteral("Moxly is up to date (") + currentVersion() + u')', checkmarkSymbol);
}

void Updater::installNow()
{
    switch (state_.kind()) {
    case State::Kind::available:
        if (latest_)
            download(*latest_, true);
        return;
    case State::Kind::ready:
        installAndRelaunch();
        return;
    default:
        check(true);
        return;
    }
}

void Updater::download(const Release& release, bool thenInstall)
{
    if (env_.download)
        env_.download(release, thenInstall);
}

void Updater::installAndRelaunch()
{
    if (env_.installAndRelaunch)
        env_.installAndRelaunch();
}

void Updater::setState(const State& state)
{
    if (state_ == state)
        return;
    state_ = state;
    emit stateChanged(state_);
}

void Updater::notify(const QString& text, const QString& symbol)
{
    if (env_.notice)
        env_.notice(text, symbol);
}

} // namespace moxly
