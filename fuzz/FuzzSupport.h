#pragma once
// Shared pieces of the fuzz targets: a property check that stops the run with a message, a
// scratch folder for parsers that read files, and splitting one input into several files.
#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>
#include <QTemporaryDir>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace moxly::fuzz {

// A property every accepted input must have; a failure aborts so libFuzzer keeps the input.
#define FUZZ_CHECK(condition, what)                                                                  \
    do {                                                                                             \
        if (!(condition)) {                                                                          \
            std::fprintf(stderr, "property failed: %s (%s:%d): %s\n", #condition, __FILE__, __LINE__, \
                         std::string(what).c_str());                                                 \
            std::abort();                                                                            \
        }                                                                                            \
    } while (0)

inline QByteArray bytes(const uint8_t* data, size_t size)
{
    return QByteArray(reinterpret_cast<const char*>(data), qsizetype(size));
}

// One scratch folder per process, removed at exit.
inline const QString& scratch()
{
    static QTemporaryDir dir(QDir::tempPath() + QStringLiteral("/moxly-fuzz-XXXXXX"));
    static const QString path = dir.path();
    return path;
}

inline QString scratchFile(const QString& name) { return QDir(scratch()).filePath(name); }

inline void writeFile(const QString& path, const QByteArray& content)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        std::abort();
    f.write(content);
}

// The input cut at a separator line "\n----\n" into at most `parts` pieces (missing ones empty),
// so one input can stand for a pair of files.
inline std::vector<QByteArray> splitParts(const QByteArray& input, int parts)
{
    std::vector<QByteArray> out;
    qsizetype from = 0;
    while (int(out.size()) + 1 < parts) {
        const qsizetype at = input.indexOf("\n----\n", from);
        if (at < 0)
            break;
        out.push_back(input.mid(from, at - from));
        from = at + 6;
    }
    out.push_back(input.mid(from));
    while (int(out.size()) < parts)
        out.push_back(QByteArray());
    return out;
}

} // namespace moxly::fuzz
