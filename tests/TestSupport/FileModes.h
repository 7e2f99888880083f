#pragma once
// File modes that bind the test as they bind an ordinary user. Root passes every mode check
// through two capabilities (override and read-search); while a FileModesBind lives, the calling
// thread has dropped both from its effective set, so a file of mode 000 cannot be opened and a
// folder of mode 0500 takes no new file, whoever runs the tests. Capabilities belong to a thread:
// work on other threads keeps them. Without the capabilities (an ordinary user) nothing changes.
#include <QFile>
#include <QString>

#include <linux/capability.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace moxly::test {

class FileModesBind {
public:
    FileModesBind()
    {
        header_.version = _LINUX_CAPABILITY_VERSION_3;
        header_.pid = 0;
        if (::syscall(SYS_capget, &header_, saved_) != 0)
            return;
        __user_cap_data_struct dropped[2] = {saved_[0], saved_[1]};
        dropped[0].effective &= ~((1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH));
        active_ = ::syscall(SYS_capset, &header_, dropped) == 0;
    }
    ~FileModesBind()
    {
        if (active_)
            ::syscall(SYS_capset, &header_, saved_);
    }
    FileModesBind(const FileModesBind&) = delete;
    FileModesBind& operator=(const FileModesBind&) = delete;

private:
    __user_cap_header_struct header_{};
    __user_cap_data_struct saved_[2]{};
    bool active_ = false;
};

inline void setMode(const QString& path, mode_t mode) { ::chmod(QFile::encodeName(path).constData(), mode); }

} // namespace moxly::test
