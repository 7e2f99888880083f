#pragma once
// What the settings window shows of the updater and what it asks of it: the state, the running
// version, whether this copy can replace itself, a check, and installing a staged update.
// UpdaterFeed is the application's updater.
#include "Core/Update/UpdateState.h"

#include <QObject>

namespace moxly {

class Updater;

class UpdateFeed : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    virtual UpdateState state() const = 0;
    virtual QString currentVersion() const = 0;
    virtual bool canReplaceItself() const = 0;
    virtual void installNow() = 0;
    virtual void check(bool userInitiated) = 0;

    // What the windows say where this copy cannot replace itself, so updates never install.
    static QString cannotReplaceLine();

signals:
    void stateChanged(const moxly::UpdateState& state);
};

class UpdaterFeed final : public UpdateFeed {
    Q_OBJECT
public:
    explicit UpdaterFeed(Updater& updater, QObject* parent = nullptr);
    static UpdaterFeed& shared();

    UpdateState state() const override;
    QString currentVersion() const override;
    bool canReplaceItself() const override;
    void installNow() override;
    void check(bool userInitiated) override;

private:
    Updater& updater_;
};

} // namespace moxly
