// moxly-bench-runtime: speed of the CPU language-model runtime on random weights of real shapes.
//   moxly-bench-runtime [--shape 0.5b|1.5b] [--threads N] [--kernels] [--verbose]
// Prints one `RESULT name=value` line per figure. --kernels adds the matrix products alone on the
// shape's matrices (matmul_*).
#include "BenchShapes.h"

#include "Runtime/Kernels/ComputePool.h"
#include "Runtime/Kernels/WeightMatrix.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <string>

namespace moxly::bench {

void result(const std::string& name, double value)
{
    std::printf("RESULT %s=%.6g\n", name.c_str(), value);
    std::fflush(stdout);
}

} // namespace moxly::bench

int main(int argc, char** argv)
{
    using namespace moxly;
    std::string shapeName = "0.5b";
    int threads = 0;
    bool verbose = false;
    bool kernels = false;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--shape" && i + 1 < argc) {
            shapeName = argv[++i];
        } else if (a == "--threads" && i + 1 < argc) {
            threads = std::atoi(argv[++i]);
        } else if (a == "--kernels") {
            kernels = true;
        } else if (a == "--verbose") {
            verbose = true;
        } else {
            std::fprintf(stderr, "usage: %s [--shape 0.5b|1.5b] [--threads N] [--kernels] [--verbose]\n", argv[0]);
            return 2;
        }
    }
    const bench::ModelShape* shape = shapeName == "0.5b" ? &bench::kQwen05 : shapeName == "1.5b" ? &bench::kQwen15 : nullptr;
    if (!shape || threads < 0) {
        std::fprintf(stderr, "unknown shape '%s' (0.5b or 1.5b) or bad thread count\n", shapeName.c_str());
        return 2;
    }
    if (threads == 0)
        threads = rt::ComputePool::machineCores();

    std::printf("# shape %s, kernels %s\n", shape->name.c_str(), rt::kernelName());
    bench::result("threads", threads);
    double bandwidth = 0;
    {
        rt::ComputePool pool(threads);
        bandwidth = rt::measureReadBandwidth(pool);
        bench::result("bandwidth_gb_s", bandwidth / 1e9);
    }
    try {
#ifdef MOXLY_BENCH_MODEL
        if (kernels)
            bench::runKernelBench(*shape, threads, verbose);
        bench::runModelBench(*shape, threads, verbose, bandwidth);
#else
        (void)kernels;
        const bench::KernelFigures k = bench::runKernelBench(*shape, threads, verbose);
        bench::result("weight_bytes_per_token", k.weightBytesPerToken);
#endif
    } catch (const std::exception& e) {
        std::fprintf(stderr, "benchmark failed: %s\n", e.what());
        return 1;
    }
    return 0;
}
