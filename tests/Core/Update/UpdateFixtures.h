#pragma once
// Helpers of the update tests: executable shell scripts written into a test's folder.
#include "TestSupport/Files.h"

#include <QFile>
#include <QString>

namespace moxly::test {

// Writes a /bin/sh script with the given body to path and makes it executable.
inline void writeScript(const QString& path, const QByteArray& body)
{
    writeFile(path, "#!/bin/sh\n" + body);
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

} // namespace moxly::test
