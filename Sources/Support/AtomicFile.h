#pragma once
// Files written so that readers see either the old contents or the new, never a mix: the bytes go
// to a temporary file in the same folder, synced to disk, which then replaces the target in one
// rename; the folder is synced after it, so a power cut leaves one of the two, never an empty file.
// A path that is a symbolic link (a file kept in a dotfiles folder) stays one: the file at the end
// of its chain is replaced, beside itself, and its folder is neither made nor narrowed.
#include <QByteArray>
#include <QFlags>
#include <QString>

namespace moxly {

class AtomicFile {
public:
    enum Option {
        NoOptions = 0,
        // The file is created 0600 (from its first byte) and its own folder 0700.
        Private = 1,
    };
    Q_DECLARE_FLAGS(Options, Option)

    // Replaces path with data, creating missing folders. Without Private, an existing file keeps
    // its mode and a new one gets 0644. Returns false and a reason in error on failure, leaving
    // any existing file untouched.
    static bool write(const QString& path, const QByteArray& data, Options options = NoOptions,
                      QString* error = nullptr);

    // Copies source to destination the same way: the destination appears complete or not at all.
    static bool copy(const QString& source, const QString& destination, Options options = NoOptions,
                     QString* error = nullptr);

    // Appends data to path, creating it if missing (0600 with Private); never truncates.
    static bool append(const QString& path, const QByteArray& data, Options options = NoOptions,
                       QString* error = nullptr);

    // Removes path, or when it is a link the file at the end of its chain, so that the link stays.
    // A missing file is no failure.
    static bool remove(const QString& path, QString* error = nullptr);

    // Creates dir and its missing parents (0755 before the umask). With Private, dir itself is
    // created 0700, or narrowed to 0700 if it already existed.
    static bool ensureDirectory(const QString& dir, Options options = NoOptions, QString* error = nullptr);

    // The first path on the way down to dir (dir included) that exists and is not a folder, so
    // that no folder can be made there; empty when there is none.
    static QString fileInTheWay(const QString& dir);
};

Q_DECLARE_OPERATORS_FOR_FLAGS(AtomicFile::Options)

} // namespace moxly
