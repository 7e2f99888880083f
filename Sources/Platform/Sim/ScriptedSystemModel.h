#pragma once
// A system model for tests: availability set by the test, answers scripted by prompt, and a
// record of every session, prewarm and response asked for.
//
//   ScriptedSystemModel model;
//   model.answer("⟦so qui⟧", Response::content("ckly"));
//   model.block();                       // responses wait for release() or cancellation
//   model.waitForResponding(1);          // a response has started
#include "Platform/SystemModel.h"

#include <QHash>
#include <QList>

#include <condition_variable>
#include <mutex>

namespace moxly {

class ScriptedSystemModel final : public SystemModel {
public:
    // One respond() call.
    struct Call {
        SystemModelTranscript transcript;  // the session's transcript
        QString prompt;
        Options options;
    };

    ScriptedSystemModel();

    void setAvailability(Availability availability);
    // The response to prompts that contain `marker`; rules are tried in the order added, and an
    // empty marker matches every prompt. Without a matching rule the answer is an error.
    void answer(const QString& marker, const Response& response);
    // While blocked, respond() waits until release() or until its token is cancelled (it then
    // answers as scripted, or cancelled when `reportCancellation` is set).
    void block();
    void release();
    void setReportsCancellation(bool reportCancellation);
    // Waits (up to 10 s of real time) until `count` responses have started.
    bool waitForResponding(int count);

    QList<SystemModelTranscript> sessions() const;   // every session created, in order
    QList<SystemModelTranscript> prewarmed() const;  // the transcripts of prewarmed sessions
    QList<Call> calls() const;

    Availability availability() const override;
    std::unique_ptr<SystemModelSession> session(const SystemModelTranscript& transcript) override;

private:
    class Session;
    friend class Session;
    void prewarm(const SystemModelTranscript& transcript);
    Response respond(const SystemModelTranscript& transcript, const QString& prompt, const Options& options,
                     const CancelToken& cancel);

    struct Rule {
        QString marker;
        Response response;
    };

    mutable std::mutex mutex_;
    std::condition_variable changed_;
    Availability availability_ = Availability::available();
    QList<Rule> rules_;
    bool blocked_ = false;
    bool reportCancellation_ = true;
    int started_ = 0;
    QList<SystemModelTranscript> sessions_, prewarmed_;
    QList<Call> calls_;
};

} // namespace moxly
