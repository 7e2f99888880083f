#pragma once
// The platform's own on-device language model: whether it can be used, and sessions built from a
// transcript of instructions and worked examples. Sessions answer one prompt at a time,
// synchronously, on the calling thread (a pool thread, never the main thread).
//
// Every operation may be called from any thread.
#include "Platform/SystemModelTranscript.h"
#include "Support/CancelToken.h"

#include <QString>

#include <memory>
#include <optional>

namespace moxly {

class SystemModelSession;

class SystemModel {
public:
    enum class UnavailableReason { notEnabled, notEligible, modelNotReady, other };

    class Availability {
    public:
        static Availability available() { return Availability(std::nullopt); }
        static Availability unavailable(UnavailableReason reason) { return Availability(reason); }
        bool isAvailable() const { return !reason_; }
        // Why the model cannot be used; none when it can.
        std::optional<UnavailableReason> reason() const { return reason_; }
        bool operator==(const Availability&) const = default;

    private:
        explicit Availability(std::optional<UnavailableReason> reason) : reason_(reason) {}
        std::optional<UnavailableReason> reason_;
    };

    // How one response is generated.
    struct Options {
        bool greedy = false;
        int maxTokens = 0;  // 0: the model's own limit
        bool operator==(const Options&) const = default;
    };

    // The answer to one prompt: the generated text, or an error.
    class Response {
    public:
        enum class Kind { content, cancelled, failed };
        static Response content(const QString& text) { return Response(Kind::content, text); }
        static Response cancelled() { return Response(Kind::cancelled); }
        static Response failed(const QString& description) { return Response(Kind::failed, description); }
        Kind kind() const { return kind_; }
        const QString& text() const { return text_; }  // content only
        const QString& description() const { return text_; }  // failed only
        bool operator==(const Response&) const = default;

    private:
        explicit Response(Kind kind, QString text = {}) : kind_(kind), text_(std::move(text)) {}
        Kind kind_;
        QString text_;
    };

    virtual ~SystemModel() = default;

    // The platform's model, created on first use.
    static SystemModel& shared();

    virtual Availability availability() const = 0;
    // A new session that starts from the transcript; it is not shared with other sessions.
    virtual std::unique_ptr<SystemModelSession> session(const SystemModelTranscript& transcript) = 0;
};

class SystemModelSession {
public:
    virtual ~SystemModelSession() = default;
    // Loads what the model needs so that the first response starts quickly.
    virtual void prewarm() = 0;
    // Generates the answer to the prompt; blocks until it is done, fails or `cancel` is set
    // (then answers cancelled).
    virtual SystemModel::Response respond(const QString& prompt, const SystemModel::Options& options,
                                          const CancelToken& cancel) = 0;
};

} // namespace moxly
