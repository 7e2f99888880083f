#pragma once
// A temporary folder removed when the test ends.
#include <QTemporaryDir>
#include <QString>

namespace moxly::test {

class TempDir {
public:
    TempDir() { dir_.setAutoRemove(true); }
    QString path() const { return dir_.path(); }
    QString file(const QString& name) const { return dir_.filePath(name); }
    std::string str() const { return dir_.path().toStdString(); }

private:
    QTemporaryDir dir_;
};

} // namespace moxly::test
