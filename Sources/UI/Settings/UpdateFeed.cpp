#include "UI/Settings/UpdateFeed.h"

#include "Core/Update/Updater.h"

namespace moxly {

QString UpdateFeed::cannotReplaceLine()
{
    return QStringLiteral("Automatic updates are off: this copy of Moxly can't replace itself here.");
}

UpdaterFeed::UpdaterFeed(Updater& updater, QObject* parent) : UpdateFeed(parent), updater_(updater)
{
    connect(&updater_, &Updater::stateChanged, this, &UpdateFeed::stateChanged);
}

UpdaterFeed& UpdaterFeed::shared()
{
    static UpdaterFeed* feed = new UpdaterFeed(Updater::shared()); // lives as long as the process
    return *feed;
}

UpdateState UpdaterFeed::state() const { return updater_.state(); }

QString UpdaterFeed::currentVersion() const { return updater_.currentVersion(); }

bool UpdaterFeed::canReplaceItself() const { return updater_.canReplaceItself(); }

void UpdaterFeed::installNow() { updater_.installNow(); }

void UpdaterFeed::check(bool userInitiated) { updater_.check(userInitiated); }

} // namespace moxly
