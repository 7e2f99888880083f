#pragma once
// Where one local completion spent its time, for a caller that wants the figures of the
// completions it runs on its own thread (the pipeline benchmark). The caller installs a record with
// a Recording for the length of its call; LocalEngineHost::complete fills the one installed on
// its thread. Without one, the host records nothing and pays one thread-local read.
namespace moxly {

struct LocalRunTimings {
    bool generated = false;    // the model ran (false: no model, or not ready)
    double promptMs = 0;       // stable terms and the prompt's text
    double planMs = 0;         // tokenising and healing
    double prefillMs = 0;      // feeding the new prompt tokens, up to the first token's value
    double decodeMs = 0;       // the tokens after the first
    double filterMs = 0;       // the continuation filter
    int promptTokens = 0;
    int reusedTokens = 0;
    int generatedTokens = 0;
    bool cancelled = false;
    bool discarded = false;    // the filter kept nothing

    // The record installed on the calling thread, or none.
    static LocalRunTimings* current() { return installed(); }

    // Installs a record on this thread for its lifetime (and puts back the one before).
    class Recording {
    public:
        explicit Recording(LocalRunTimings& record) : previous_(installed()) { installed() = &record; }
        ~Recording() { installed() = previous_; }
        Recording(const Recording&) = delete;
        Recording& operator=(const Recording&) = delete;

    private:
        LocalRunTimings* previous_;
    };

private:
    static LocalRunTimings*& installed()
    {
        thread_local LocalRunTimings* record = nullptr;
        return record;
    }
};

} // namespace moxly
