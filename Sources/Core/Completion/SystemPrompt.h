#pragma once
// How the completion engine talks to the system model, an instruction-following chat model: the
// instructions text, three worked examples per length, and the per-request prompt that lays out
// the context in labelled blocks. Counts are in user-perceived characters.
#include "Core/Completion/CompletionRequest.h"
#include "Platform/SystemModelTranscript.h"

#include <QList>
#include <QString>

namespace moxly {

class SystemPrompt {
public:
    SystemPrompt() = delete;

    // One worked example: the application, the text before the caret and what the model answers.
    struct Example {
        QString appName;
        QString textBefore;
        QString output;
    };
    // currentWord has its own three examples; the other lengths share three.
    static QList<Example> examples(CompletionLength length);

    // The instructions text: the opening, the length's line and the style paragraph, then the
    // user's instructions and the application's under their headings when not empty.
    // `userInstructions` must already be trimmed.
    static QString instructions(CompletionLength length, const QString& userInstructions,
                                const QString& appInstructions);

    // "length|user instructions|app instructions", the key the engine caches entries under.
    static QString key(CompletionLength length, const QString& userInstructions, const QString& appInstructions);

    // A fresh list of seven entries: the instructions, then each example as a prompt (through
    // prompt()) and its response. Every call creates new identifiers.
    static QList<SystemModelTranscript::Entry> entries(CompletionLength length, const QString& userInstructions,
                                                       const QString& appInstructions);

    // The prompt for one request: an "App:" line, the language, memory hints, window text,
    // clipboard, text after and text before the caret, quoted blocks in "⟦" and "⟧".
    static QString prompt(const CompletionRequest& request);

    // The line naming the language of the text before the caret, or "" when there is none.
    static QString languageLine(const QString& textBefore);
};

} // namespace moxly
