#include "Platform/Sim/ScriptedSystemModel.h"

#include <chrono>

namespace moxly {

class ScriptedSystemModel::Session final : public SystemModelSession {
public:
    Session(ScriptedSystemModel& model, SystemModelTranscript transcript)
        : model_(model), transcript_(std::move(transcript))
    {
    }
    void prewarm() override { model_.prewarm(transcript_); }
    Response respond(const QString& prompt, const Options& options, const CancelToken& cancel) override
    {
        return model_.respond(transcript_, prompt, options, cancel);
    }

private:
    ScriptedSystemModel& model_;
    SystemModelTranscript transcript_;
};

ScriptedSystemModel::ScriptedSystemModel() = default;

void ScriptedSystemModel::setAvailability(Availability availability)
{
    std::lock_guard guard(mutex_);
    availability_ = availability;
}

void ScriptedSystemModel::answer(const QString& marker, const Response& response)
{
    std::lock_guard guard(mutex_);
    rules_.append({marker, response});
}

void ScriptedSystemModel::block()
{
    std::lock_guard guard(mutex_);
    blocked_ = true;
}

void ScriptedSystemModel::release()
{
    {
        std::lock_guard guard(mutex_);
        blocked_ = false;
    }
    changed_.notify_all();
}

void ScriptedSystemModel::setReportsCancellation(bool reportCancellation)
{
    std::lock_guard guard(mutex_);
    reportCancellation_ = reportCancellation;
}

bool ScriptedSystemModel::waitForResponding(int count)
{
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, std::chrono::seconds(10), [&] { return started_ >= count; });
}

QList<SystemModelTranscript> ScriptedSystemModel::sessions() const
{
    std::lock_guard guard(mutex_);
    return sessions_;
}

QList<SystemModelTranscript> ScriptedSystemModel::prewarmed() const
{
    std::lock_guard guard(mutex_);
    return prewarmed_;
}

QList<ScriptedSystemModel::Call> ScriptedSystemModel::calls() const
{
    std::lock_guard guard(mutex_);
    return calls_;
}

SystemModel::Availability ScriptedSystemModel::availability() const
{
    std::lock_guard guard(mutex_);
    return availability_;
}

std::unique_ptr<SystemModelSession> ScriptedSystemModel::session(const SystemModelTranscript& transcript)
{
    std::lock_guard guard(mutex_);
    sessions_.append(transcript);
    return std::make_unique<Session>(*this, transcript);
}

void ScriptedSystemModel::prewarm(const SystemModelTranscript& transcript)
{
    std::lock_guard guard(mutex_);
    prewarmed_.append(transcript);
}

SystemModel::Response ScriptedSystemModel::respond(const SystemModelTranscript& transcript, const QString& prompt,
                                                   const Options& options, const CancelToken& cancel)
{
    std::unique_lock lock(mutex_);
    calls_.append({transcript, prompt, options});
    ++started_;
    changed_.notify_all();
    // The token has no way to wake us, so a blocked response looks at it a few times a second.
    while (blocked_ && !cancel.isCancelled())
        changed_.wait_for(lock, std::chrono::milliseconds(5));
    if (cancel.isCancelled() && reportCancellation_)
        return Response::cancelled();
    for (const Rule& rule : rules_) {
        if (prompt.contains(rule.marker))
            return rule.response;
    }
    return Response::failed(QStringLiteral("no scripted answer"));
}

} // namespace moxly
