// The settings file after the power goes off just after it was rewritten. The test stands in for a
// file system that commits a rename before the data of the renamed file (as ext4 and others may):
// while the cut is armed, a rename keeps of the renamed file only what fsync made durable, which is
// what such a disk holds after the power comes back.
#include "Core/Settings/Settings.h"
#include "Platform/UserDefaults.h"
#include "Support/Scheduler.h"
#include "TestSupport/TempDir.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <dlfcn.h>
#include <map>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>

using namespace moxly;

namespace {

std::atomic<bool> powerCutArmed{false};
std::mutex durableLock;
std::map<ino_t, off_t> durableSize; // by inode: the size fsync last made durable

template <class F>
F nextDefinition(const char* name)
{
    return reinterpret_cast<F>(dlsym(RTLD_NEXT, name));
}

} // namespace

extern "C" int fsync(int fd)
{
    static const auto real = nextDefinition<int (*)(int)>("fsync");
    const int result = real(fd);
    struct stat st;
    if (result == 0 && powerCutArmed && ::fstat(fd, &st) == 0) {
        std::lock_guard lock(durableLock);
        durableSize[st.st_ino] = st.st_size;
    }
    return result;
}

extern "C" int rename(const char* from, const char* to) noexcept
{
    static const auto real = nextDefinition<int (*)(const char*, const char*)>("rename");
    const int result = real(from, to);
    struct stat st;
    if (result == 0 && powerCutArmed && ::stat(to, &st) == 0) {
        off_t kept = 0;
        {
            std::lock_guard lock(durableLock);
            if (auto it = durableSize.find(st.st_ino); it != durableSize.end())
                kept = it->second;
        }
        (void)::truncate(to, kept);
    }
    return result;
}

namespace {

std::unique_ptr<Settings> settingsIn(JsonFileUserDefaults& defaults, VirtualScheduler& clock)
{
    return std::make_unique<Settings>(
        Settings::Environment{&defaults, &clock, nullptr, [] { return false; }, [] { return QStringLiteral("Ada"); }});
}

} // namespace

TEST(SettingsPowerLoss, WhatTheUserTurnedOffStaysOffAfterAPowerCutRightAfterAWrite)
{
    test::TempDir folder;
    VirtualScheduler clock;
    {
        JsonFileUserDefaults defaults(folder.path());
        auto settings = settingsIn(defaults, clock);
        settings->setApp(QStringLiteral("org.example.Vault"), QStringLiteral("Vault"), false);
        settings->setDisabledDomains({QStringLiteral("bank.example")});

        // The next change is written, and the power goes off right after the rename.
        powerCutArmed = true;
        settings->setShowMenuBarIcon(false);
        powerCutArmed = false;
    }

    JsonFileUserDefaults defaults(folder.path());
    auto settings = settingsIn(defaults, clock);
    EXPECT_FALSE(settings->isEnabled(QStringLiteral("org.example.Vault")));
    EXPECT_EQ(settings->disabledDomains(), QSet<QString>{QStringLiteral("bank.example")});
    EXPECT_FALSE(settings->showMenuBarIcon());
}
