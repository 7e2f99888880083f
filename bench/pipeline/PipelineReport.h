#pragma once
// Turns what the probe saw into one row per key (its outcome and the time of each stage) and prints
// the RESULT lines.
#include "PipelineProbe.h"

#include <QString>

namespace moxly::bench {

struct ReportOptions {
    QString shape;
    int threads = 0;
    int paceMs = 120;
    int64_t debounceMs = 15;
    bool perKey = false; // also one line per key
    int load = 0;                    // busy threads of another process on the same cores
    double cpuPerKeyMs = 0;          // CPU time of the process while typing, per key
    double idleCpuMsPerSecond = 0;   // CPU time of the process per second once nothing is typed
};

void report(const Probe& probe, const ReportOptions& options);

} // namespace moxly::bench
