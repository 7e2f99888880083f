#pragma once
// A file the program reads whole and later replaces whole (the settings, the writing memory, the
// statistics), guarded so that nothing it holds is lost: contents that exist but could not be
// read or understood are never written over without a copy. A file that cannot be read at all is
// left as it is and every write is refused; contents that could not be decoded are first kept
// beside the file as "<name>.unreadable" (a copy kept earlier with other contents stays, and the
// new one is "<name>.unreadable-2" and on), and when even that copy cannot be made, writes are
// refused as well. Writes go through AtomicFile (a link stays a link).
//
//     GuardedFile file(path);
//     if (std::optional<QByteArray> bytes = file.read())
//         if (!decode(*bytes))
//             file.reject(*bytes, QStringLiteral("not a JSON object"));
//     ...
//     file.write(encoded, AtomicFile::Private, &error);   // refused while file.refuses()
//
// Not thread-safe: read and reject before the object is shared; write and the getters are const.
#include "Support/AtomicFile.h"

#include <QByteArray>
#include <QString>
#include <optional>

namespace moxly {

class GuardedFile {
public:
    explicit GuardedFile(QString path = {});

    const QString& path() const { return path_; }
    // Where contents that could not be decoded are kept: the path with ".unreadable" added.
    static QString keptCopyPath(const QString& path);

    // Reads the whole file. Nothing when it is missing, or when it exists but cannot be read:
    // then it is left alone, problem() says why and writes are refused.
    std::optional<QByteArray> read();
    // The bytes read could not be decoded (why): they are kept at keptCopyPath() (or beside an
    // earlier copy of other contents) before anything is written over them; when the copy fails,
    // writes are refused.
    void reject(const QByteArray& bytes, const QString& why);

    // Replaces the file atomically, unless writes are refused (then error says why).
    bool write(const QByteArray& data, AtomicFile::Options options, QString* error = nullptr) const;

    // Why the file could not be used as it was (and where its contents are kept); empty when it
    // was read and understood, or did not exist.
    const QString& problem() const { return problem_; }
    // The copy of contents that could not be decoded, empty when none was made.
    const QString& keptCopy() const { return keptCopy_; }
    bool refuses() const { return refuses_; }

private:
    QString path_;
    QString problem_;
    QString keptCopy_;
    bool refuses_ = false;
};

} // namespace moxly
