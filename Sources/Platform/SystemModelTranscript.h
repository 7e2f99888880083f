#pragma once
// What a system-model session starts from: one instructions entry, then worked prompt and
// response pairs. Every entry and every segment carries its own fresh identifier.
#include <QList>
#include <QString>

#include <optional>

namespace moxly {

struct SystemModelTranscript {
    struct Segment {
        QString id;
        QString text;
        bool operator==(const Segment&) const = default;
    };

    // Options a prompt entry was sent with; all unset for worked examples.
    struct GenerationOptions {
        std::optional<bool> greedy;
        std::optional<double> temperature;
        std::optional<int> maximumResponseTokens;
        bool isUnset() const { return !greedy && !temperature && !maximumResponseTokens; }
        bool operator==(const GenerationOptions&) const = default;
    };

    struct Entry {
        enum class Kind { instructions, prompt, response };
        Kind kind = Kind::instructions;
        QString id;
        QList<Segment> segments;
        GenerationOptions options;  // prompts only

        // The segments' text, joined.
        QString text() const;
        bool operator==(const Entry&) const = default;
    };

    // Entries holding one text segment, each with fresh identifiers. Instructions carry no tool
    // definitions, prompts no options and no response format, responses no asset identifiers.
    static Entry instructions(const QString& text);
    static Entry prompt(const QString& text);
    static Entry response(const QString& text);

    QList<Entry> entries;
    bool operator==(const SystemModelTranscript&) const = default;
};

} // namespace moxly
