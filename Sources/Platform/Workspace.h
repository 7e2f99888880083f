#pragma once
// The running applications as the desktop sees them: which one is in front, when another is
// activated, every one that runs, and this process itself.
#include <QList>
#include <QObject>
#include <QString>
#include <cstdint>
#include <optional>

namespace moxly {

struct RunningApplication {
    int32_t pid = 0;
    std::optional<QString> bundleID;
    std::optional<QString> localizedName;
    // The folder of the application's bundle, when it has one.
    std::optional<QString> bundlePath;
    // An ordinary application with windows of its own in the task list (not a background
    // service, panel or accessory).
    bool regular = true;
    bool operator==(const RunningApplication&) const = default;
};

class Workspace : public QObject {
    Q_OBJECT
public:
    explicit Workspace(QObject* parent = nullptr) : QObject(parent) {}
    ~Workspace() override = default;

    virtual std::optional<RunningApplication> frontmostApplication() = 0;
    virtual int32_t ownProcessId() = 0;
    // Every running application the desktop knows of, in no particular order. Identifiers are the
    // same as frontmostApplication() gives for the application.
    virtual QList<RunningApplication> runningApplications() = 0;

signals:
    // Emitted on the main thread whenever an application becomes active. The notification can
    // arrive without naming the application (nothing).
    void applicationActivated(const std::optional<moxly::RunningApplication>& app);
};

} // namespace moxly
