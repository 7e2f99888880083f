#include "Core/Update/Updater.h"

#include "Core/Settings/Log.h"
#include "Core/Settings/Settings.h"
#include "Core/Update/AppFolder.h"
#include "Core/Update/InstallScript.h"
#include "Core/Update/ProcessRunner.h"
#include "Core/Update/ReleaseSources.h"
#include "Core/Update/UpdateResult.h"
#include "Platform/UserDefaults.h"
#include "Support/AtomicFile.h"
#include "Support/ThreadPool.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <charconv>
#include <unistd.h>
#include <string>
#include <utility>
#include <vector>

namespace moxly {

const QString Updater::unreachableMessage =
    QStringLiteral("Couldn't connect to the update server. Check your internet connection and try again.");
const QString Updater::serverErrorMessage = QStringLiteral("The update server answered with an error. Try again later.");

QString Updater::cannotReplaceMessage(const QString& why)
{
    return QStringLiteral("This copy of Moxly can't replace itself ") + why
        + QStringLiteral(". Install Moxly with the install command from the README to get updates.");
}

QString Updater::cannotInstallMessage(const QString& version, const QString& why)
{
    return QStringLiteral("Moxly ") + version + QStringLiteral(" is available, but this copy can't replace itself ")
        + why + QStringLiteral(". Install Moxly with the install command from the README to get updates.");
}
const QString Updater::stagingFailedMessage = QStringLiteral("The update couldn't be downloaded or verified.");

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
    if (!env_.stage)
        env_.stage = [config = env_.configuration](const Release& release, QString* refusal) {
            return UpdateStager::downloadAndStage(release, config, refusal);
        };
    createdAt_ = env_.scheduler->now();
    if (!env_.lastKeyAt)
        env_.lastKeyAt = [createdAt = createdAt_] { return createdAt; };
    if (!env_.ghostVisible)
        env_.ghostVisible = [] { return false; };
    if (!env_.windowOpen)
        env_.windowOpen = [] { return false; };
    if (!env_.quit)
        env_.quit = [] { QCoreApplication::exit(0); };
    if (env_.resultFile.isEmpty())
        env_.resultFile = UpdateResult::defaultPath();
    if (!env_.launch)
        env_.launch = [](const QString& program, const QStringList& arguments, QString* error) {
            return ProcessRunner::spawnDetached(program, arguments, error).has_value();
        };
}

Updater::~Updater()
{
    firstCheck_.cancel();
    timer_.cancel();
    greeting_.cancel();
    idleRetry_.cancel();
    quitTask_.cancel();
}

Updater& Updater::shared()
{
    static Updater* instance = [] {
        Environment environment;
        environment.scheduler = &QtScheduler::shared();
        environment.defaults = &UserDefaults::standard();
        environment.settings = &Settings::shared();
        environment.configuration = UpdateConfiguration::build();
        return new Updater(std::move(environment));
    }();
    return *instance;
}

void Updater::setActivity(std::function<int64_t()> lastKeyAt, std::function<bool()> ghostVisible,
                          std::function<bool()> windowOpen)
{
    if (lastKeyAt)
        env_.lastKeyAt = std::move(lastKeyAt);
    if (ghostVisible)
        env_.ghostVisible = std::move(ghostVisible);
    if (windowOpen)
        env_.windowOpen = std::move(windowOpen);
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
    QString installed;
    const std::optional<QString> recovered =
        InstallScript::recoverInterrupted(program(), env_.configuration.appIdentifier, &installed);
    if (!installed.isEmpty())
        env_.executablePath = QDir(installed).filePath(QLatin1String(AppFolder::program));
    readInstallResult();
    if (recovered) {
        Log::d([&] { return *recovered; });
        setState(State::failed(*recovered));
    }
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

void Updater::readInstallResult()
{
    std::optional<UpdateResult> result = UpdateResult::read(env_.resultFile);
    if (!result)
        return;
    // Shown once; the version is then installed again only when the user asks.
    auto reportFailure = [&] {
        setState(State::failed(QStringLiteral("Couldn't start the update: ") + result->reason));
        result->state = UpdateResult::State::reported;
        result->write(env_.resultFile);
        skippedVersion_ = result->version;
    };
    switch (result->state) {
    case UpdateResult::State::waiting:
    case UpdateResult::State::started: {
        // The helper waits for this version to come up (a helper of an earlier version holds no
        // lock, so this does not ask for one).
        if (result->state == UpdateResult::State::waiting && result->version == currentVersion()) {
            result->state = UpdateResult::State::started;
            result->write(env_.resultFile);
            return;
        }
        // Any other launch leaves a running install alone.
        const std::optional<QString> folder = appFolder();
        if (!folder || InstallScript::isRunning(*folder))
            return;
        // No helper runs: it was stopped before it finished. This version running means it is in
        // place (and greeted as an update); otherwise the old one is.
        if (result->version == currentVersion()) {
            UpdateResult::remove(env_.resultFile);
            return;
        }
        result->reason = QStringLiteral("the installation of Moxly %1 was interrupted.").arg(result->version);
        reportFailure();
        return;
    }
    case UpdateResult::State::installed:
        UpdateResult::remove(env_.resultFile);
        return;
    case UpdateResult::State::failed:
        reportFailure();
        return;
    case UpdateResult::State::reported:
        skippedVersion_ = result->version;
        return;
    }
}

bool Updater::isSkipped(const QString& version) const
{
    return skippedVersion_ && !isNewer(version, *skippedVersion_) && !isNewer(*skippedVersion_, version);
}

void Updater::check(bool userInitiated)
{
    if (busy_) {
        // The user asking while a scheduled check runs: that check is theirs now, so its outcome
        // is told as for a check they started (a download is left as it goes).
        if (userInitiated && state_.kind() == State::Kind::checking)
            checkAskedFor_ = true;
        return;
    }
    if (state_.kind() == State::Kind::ready) {
        if (userInitiated)
            installAndRelaunch();
        return;
    }
    busy_ = true;
    checkAskedFor_ = userInitiated;
    setState(State::checking());

    QPointer<Updater> weak(this);
    ThreadPool::shared().async([fetch = env_.fetchLatest, scheduler = env_.scheduler, weak] {
        ReleaseLookup lookup = fetch();
        scheduler->post([weak, lookup = std::move(lookup)] {
            if (weak)
                weak->finishCheck(lookup);
        });
    });
}

void Updater::finishCheck(const ReleaseLookup& lookup)
{
    busy_ = false;
    const bool userInitiated = std::exchange(checkAskedFor_, false);
    lastChecked_ = env_.scheduler->currentDateTime();
    emit lastCheckedChanged(*lastChecked_);

    const std::optional<Release>& release = lookup.release;
    if (!release) {
        const QString& message =
            lookup.failure == ReleaseLookup::Failure::serverError ? serverErrorMessage : unreachableMessage;
        setState(userInitiated ? State::failed(message) : State::idle());
        return;
    }
    latest_ = release;
    if (isNewer(release->version, currentVersion())) {
        setState(State::available(release->version));
        if (const std::optional<QString> folder = unreplaceableIn()) {
            if (userInitiated)
                setState(State::failed(cannotInstallMessage(release->version, *folder)));
            return;
        }
        // A version that failed to install is only installed again when the user asks.
        if (userInitiated || (env_.settings->automaticUpdates() && !isSkipped(release->version)))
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
        if (!latest_)
            return;
        if (const std::optional<QString> folder = unreplaceableIn())
            setState(State::failed(cannotInstallMessage(latest_->version, *folder)));
        else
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
    if (busy_)
        return;
    busy_ = true;
    setState(State::downloading(release.version));
    if (thenInstall)
        notify(QStringLiteral("Downloading Moxly ") + release.version + QStringLiteral("…"),
               QStringLiteral("arrow.down.circle"));

    QPointer<Updater> weak(this);
    ThreadPool::shared().async([stage = env_.stage, scheduler = env_.scheduler, weak, release, thenInstall] {
        QString refusal;
        std::optional<StagedUpdate> staged = stage(release, &refusal);
        scheduler->post([weak, staged = std::move(staged), refusal, version = release.version, thenInstall] {
            if (weak)
                weak->finishDownload(staged, refusal, version, thenInstall);
            else if (staged)
                QDir(staged->stage).removeRecursively();
        });
    });
}

void Updater::finishDownload(const std::optional<StagedUpdate>& staged, const QString& refusal, const QString& version,
                              bool thenInstall)
{
    busy_ = false;
    discardStage();
    if (!staged) {
        // "The update couldn't be downloaded or verified: <why>."
        setState(State::failed(refusal.isEmpty() ? stagingFailedMessage
                                                 : stagingFailedMessage.chopped(1) + QStringLiteral(": ") + refusal + u'.'));
        return;
    }
    staged_ = staged;
    setState(State::ready(version));
    if (thenInstall)
        installAndRelaunch();
    else
        applyWhenIdle();
}

void Updater::discardStage()
{
    if (staged_)
        QDir(staged_->stage).removeRecursively();
    staged_.reset();
}

void Updater::applyWhenIdle()
{
    idleRetry_.cancel();
    if (!env_.settings->automaticUpdates() || state_.kind() != State::Kind::ready)
        return;
    // Without a key the user looks idle even with a window of ours open (the onboarding, say):
    // an open window counts as busy.
    if (env_.scheduler->now() - env_.lastKeyAt() > idleAfterMs && !env_.ghostVisible() && !env_.windowOpen()) {
        installAndRelaunch();
        return;
    }
    QPointer<Updater> weak(this);
    idleRetry_ = env_.scheduler->postAfter(idleRetryMs, [weak] {
        if (weak)
            weak->applyWhenIdle();
    });
}

void Updater::installAndRelaunch()
{
    if (state_.kind() != State::Kind::ready || !staged_)
        return;
    const QString version = state_.version();
    auto fail = [&](const QString& message) {
        setState(State::failed(message));
        discardStage();
    };

    // The folder the update replaces; a program run from anywhere else cannot be updated.
    if (const std::optional<QString> where = unreplaceableIn()) {
        fail(cannotReplaceMessage(*where));
        return;
    }
    const std::optional<QString> folder = appFolder();

    const QString script = QDir(staged_->stage).filePath(QLatin1String(InstallScript::fileName));
    QString error;
    if (!AtomicFile::ensureDirectory(QFileInfo(env_.resultFile).absolutePath(), AtomicFile::Private, &error)
        || !InstallScript::write(script, &error)) {
        fail(QStringLiteral("Couldn't prepare the update: ") + error);
        return;
    }
    InstallScript::Arguments arguments;
    arguments.pid = env_.pid ? env_.pid : int64_t(::getpid());
    arguments.staged = staged_->bundle;
    arguments.destination = *folder;
    arguments.resultFile = env_.resultFile;
    arguments.version = staged_->version;
    arguments.replaces = currentVersion();
    if (!env_.launch(QLatin1String(InstallScript::setsid), InstallScript::commandLine(script, arguments), &error)) {
        fail(QStringLiteral("Couldn't start the update: ") + error);
        return;
    }

    Log::d([&] { return QStringLiteral("updating to ") + version; });
    notify(QStringLiteral("Updating to Moxly ") + version + QStringLiteral("…"),
           QStringLiteral("arrow.triangle.2.circlepath"));
    // The helper owns the staging folder now.
    staged_.reset();
    QPointer<Updater> weak(this);
    quitTask_ = env_.scheduler->postAfter(quitDelayMs, [weak] {
        if (weak)
            weak->env_.quit();
    });
}

QString Updater::program() const
{
    return env_.executablePath.isEmpty() ? QCoreApplication::applicationFilePath() : env_.executablePath;
}

std::optional<QString> Updater::appFolder(QString* whyNot) const
{
    return AppFolder::locate(program(), env_.configuration.appIdentifier, whyNot);
}

std::optional<QString> Updater::unreplaceableIn() const
{
    QString whyNot;
    const std::optional<QString> folder = appFolder(&whyNot);
    if (!folder)
        return QStringLiteral("here: ") + whyNot;
    const QString parent = QFileInfo(*folder).absolutePath();
    if (::access(QFile::encodeName(parent).constData(), W_OK) != 0)
        return QStringLiteral("in ") + parent;
    return std::nullopt;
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
