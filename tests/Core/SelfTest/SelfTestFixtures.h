#pragma once
// Model folders for the completion and download modes, and the program run with them.
//
// "mox-fast" is the planted model, whose greedy answers are known ("ckly about the proposal."
// after "so qui", "milk and eggs" after "Remember to buy "), padded with layers that add nothing
// until its weights pass 64 MiB; a broken "mox-lite" has the planted files at their listed sizes
// with the weights' header mangled in place, so it is installed but cannot be loaded.
#include "TestSupport/ProgramHome.h"

#include <QByteArray>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <string>
#include <vector>

namespace moxly::test {

// Weights of the padded model: enough that their release after an unload is measurable.
constexpr int64_t paddedWeightBytes = 64LL << 20;

// Writes the planted model into `folder` (padded to `minWeightBytes` when given).
void writePlanted(const QString& folder, int64_t minWeightBytes = 0);
// Changes the first bytes of the weights' header without changing the file's size.
void mangleWeightsHeader(const QString& modelFolder);

struct ProgramRun {
    int exitCode = -1;
    QStringList lines;    // standard output, one entry per line
    QByteArray errors;    // standard error
    bool finished = false;
};
// Runs the program with `arguments` until it ends (at most `timeoutMs`).
ProgramRun runProgram(const QStringList& arguments, const QProcessEnvironment& environment, int timeoutMs = 240000);

// The lines that start with `prefix`.
QStringList linesStartingWith(const QStringList& lines, const QString& prefix);

} // namespace moxly::test
