#pragma once
// A temporary home folder that every AppPaths folder points into while the object lives.
#include "Support/AppPaths.h"
#include "TestSupport/TempDir.h"

namespace moxly::test {

class TempHome {
public:
    TempHome() : override_(dir_.path()) {}
    QString path() const { return dir_.path(); }
    QString file(const QString& relative) const { return dir_.file(relative); }

private:
    TempDir dir_;
    ScopedHomeOverride override_;
};

} // namespace moxly::test
