#include "Platform/SystemModelTranscript.h"

#include <QUuid>

namespace moxly {

namespace {

QString freshID() { return QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper(); }

SystemModelTranscript::Entry makeEntry(SystemModelTranscript::Entry::Kind kind, const QString& text)
{
    SystemModelTranscript::Entry entry;
    entry.kind = kind;
    entry.id = freshID();
    entry.segments.append({freshID(), text});
    return entry;
}

} // namespace

QString SystemModelTranscript::Entry::text() const
{
    QString joined;
    for (const Segment& segment : segments)
        joined += segment.text;
    return joined;
}

SystemModelTranscript::Entry SystemModelTranscript::instructions(const QString& text)
{
    return makeEntry(Entry::Kind::instructions, text);
}

SystemModelTranscript::Entry SystemModelTranscript::prompt(const QString& text)
{
    return makeEntry(Entry::Kind::prompt, text);
}

SystemModelTranscript::Entry SystemModelTranscript::response(const QString& text)
{
    return makeEntry(Entry::Kind::response, text);
}

} // namespace moxly
