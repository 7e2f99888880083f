// The whole runtime on a random-weight model folder of the real shape: load, prompt processing,
// decoding and the keystroke case (a long context in the cache, a few new tokens, a short answer).
#include "BenchShapes.h"

#include "ModelWriter.h"
#include "Runtime/KVCache.h"
#include "Runtime/LanguageModel.h"
#include "Runtime/Memory.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

namespace moxly::bench {

namespace {

// The benchmark feeds token ids directly; the model only needs a tokenizer to exist.
class IdOnlyTokenizer : public rt::TokenizerInterface {
public:
    std::vector<int32_t> encode(const std::string&, bool) const override { return {}; }
    std::string decode(const std::vector<int32_t>&, bool) const override { return {}; }
    std::optional<int32_t> tokenToId(const std::string&) const override { return std::nullopt; }
    std::optional<std::string> idToToken(int32_t) const override { return std::nullopt; }
    std::optional<std::string> bosToken() const override { return std::nullopt; }
    std::optional<std::string> eosToken() const override { return std::nullopt; }
    std::optional<std::string> unknownToken() const override { return std::nullopt; }
};

double seconds(std::chrono::steady_clock::time_point since)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

// A figure of /proc/self/status in MiB: "VmRSS" (resident now) or "VmHWM" (the highest so far).
double statusMegabytes(const char* field = "VmRSS")
{
    std::ifstream status("/proc/self/status");
    std::string line;
    const std::string key = std::string(field) + ":";
    while (std::getline(status, line))
        if (line.rfind(key, 0) == 0)
            return std::atof(line.c_str() + key.size()) / 1024.0;
    return 0;
}

double residentMegabytes()
{
    return statusMegabytes();
}

// The next token as the engine takes it: the argmax of the pass's logits, read without copying them.
int32_t nextToken(const rt::LanguageModel& model, const std::vector<int32_t>& tokens, rt::KVCache* cache)
{
    const int64_t n = int64_t(tokens.size());
    const rt::Array logits = model.forward(rt::Array::fromInts(tokens, {1, n}), cache);
    return logits.argmax().item<int32_t>();
}

std::vector<int32_t> randomTokens(std::mt19937& rng, int64_t n, int64_t vocab)
{
    std::uniform_int_distribution<int32_t> id(0, int32_t(vocab - 1));
    std::vector<int32_t> out(static_cast<size_t>(n));
    for (int32_t& t : out)
        t = id(rng);
    return out;
}

struct TempFolder {
    std::filesystem::path path;
    TempFolder()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "moxly-bench-XXXXXX").string();
        if (!mkdtemp(pattern.data()))
            throw std::runtime_error("cannot create a temporary folder");
        path = pattern;
    }
    ~TempFolder()
    {
        std::error_code ec;
        std::filesystem::remove_all(path, ec);
    }
};

} // namespace

void runModelBench(const ModelShape& shape, int threads, bool verbose, double bandwidth)
{
    TempFolder folder;
    const std::string preset = shape.name == "0.5b" ? "qwen2.5-0.5b" : "qwen2.5-1.5b";
    {
        const auto start = std::chrono::steady_clock::now();
        modelwriter::writeModel(folder.path.string(), modelwriter::ModelShape::preset(preset));
        if (verbose)
            std::fprintf(stderr, "wrote %s in %.1f s\n", preset.c_str(), seconds(start));
    }

    const auto loadStart = std::chrono::steady_clock::now();
    const auto model = rt::LanguageModel::load(
        folder.path.string(), [](const std::string&) { return std::make_shared<IdOnlyTokenizer>(); },
        rt::LoadOptions{threads});
    result("load_s", seconds(loadStart));
    result("weight_bytes_per_token", double(model->weightBytes()));
    result("rss_after_load_mb", residentMegabytes());
    result("rss_peak_load_mb", statusMegabytes("VmHWM"));   // the writer's own peak comes before

    const int64_t width = model->logitsWidth();
    const int64_t vocab = std::min<int64_t>(width, shape.vocab);
    std::mt19937 rng(7);

    // Prompt processing: 512 tokens into an empty cache.
    double bestPrefill = 1e9;
    for (int round = 0; round < 3; ++round) {
        rt::KVCache cache = model->makeCache();
        const auto tokens = randomTokens(rng, 512, vocab);
        const auto start = std::chrono::steady_clock::now();
        model->forward(tokens, &cache);
        bestPrefill = std::min(bestPrefill, seconds(start));
    }
    result("prefill_512_tok_s", 512.0 / bestPrefill);

    // Decoding: 128 tokens, each fed back, after a short prompt.
    double bestDecode = 1e9;
    for (int round = 0; round < 3; ++round) {
        rt::KVCache cache = model->makeCache();
        int32_t next = nextToken(*model, randomTokens(rng, 16, vocab), &cache);
        const auto start = std::chrono::steady_clock::now();
        for (int t = 0; t < 128; ++t)
            next = nextToken(*model, {next}, &cache);
        bestDecode = std::min(bestDecode, seconds(start));
    }
    result("decode_tok_s", 128.0 / bestDecode);
    // The bound: every weight byte read once per token at the measured read bandwidth.
    if (bandwidth > 0)
        result("decode_bandwidth_share", 128.0 / bestDecode * double(model->weightBytes()) / bandwidth);

    // Keystroke: 500 tokens already in the cache, 16 new prompt tokens, then 8 generated tokens
    // (the prompt's pass gives the first, seven single-token passes the rest); the cache is trimmed
    // back to the context after each run, as the next keystroke does.
    {
        rt::KVCache cache = model->makeCache();
        model->forward(randomTokens(rng, 500, vocab), &cache);
        std::vector<double> runs;
        for (int run = 0; run < 20; ++run) {
            const auto prompt = randomTokens(rng, 16, vocab);
            const auto start = std::chrono::steady_clock::now();
            int32_t next = nextToken(*model, prompt, &cache);
            for (int t = 1; t < 8; ++t)
                next = nextToken(*model, {next}, &cache);
            runs.push_back(seconds(start) * 1e3);
            cache.trim(cache.offset() - 500);
        }
        std::sort(runs.begin(), runs.end());
        result("keystroke_ms", (runs[9] + runs[10]) / 2);
    }
    // At a 500-token context, with the buffer cache the passes left behind.
    result("rss_mb", residentMegabytes());
    result("weights_mb", double(model->weightBytes()) / (1 << 20));
    result("buffer_cache_mb", double(rt::Memory::cacheBytes()) / (1 << 20));
}

} // namespace moxly::bench
