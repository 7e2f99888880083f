#include "Core/Local/LocalLLM.h"

#include "Core/Local/ContinuationFilter.h"
#include "Core/Local/TokenHealing.h"
#include "Core/Local/TransformersTokenizerLoader.h"
#include "Core/Settings/Log.h"
#include "Runtime/Memory.h"

#include <QFileInfo>

#include <algorithm>
#include <atomic>
#include <limits>

namespace moxly {

namespace {

using Clock = LocalLLM::Clock;

double msSince(Clock::time_point start, Clock::time_point end = Clock::now())
{
    return std::chrono::duration<double, std::milli>(end - start).count();
}

QString fromUtf8(const std::string& s)
{
    return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size()));
}

QString loadFailure(const std::exception& e)
{
    return QStringLiteral("Couldn't load the model: ") + QString::fromUtf8(e.what());
}

bool isWordCharacter(char32_t c)
{
    // Combining marks belong to the letter before them ("नमस्ते" is one word).
    return QChar::isLetterOrNumber(c) || QChar::isMark(c) || c == U'_' || c == U'\'' || c == U'\u2019';
}

} // namespace

const QString LocalLLM::baseTextSource = QStringLiteral("a");
const QString LocalLLM::warmUpHeader = QStringLiteral("App: Mail\nSubject: Hello\n\n");

const QStringList& LocalLLM::warmUpTexts()
{
    static const QStringList texts = {
        QStringLiteral("Hey Velka, thanks for getting back to me so qui"),
        QStringLiteral("Hey Velka, thanks for getting back to me "),
        QStringLiteral("Thanks!"),
    };
    return texts;
}

LocalLLM::LocalLLM() : LocalLLM(Options{}) {}

LocalLLM::LocalLLM(Options options) : options_(std::move(options))
{
    if (!options_.makeCache)
        options_.makeCache = [](const rt::LanguageModel& model) { return model.makeCache(); };
    if (!options_.cacheTrimmable)
        options_.cacheTrimmable = [](const rt::KVCache& cache) { return cache.isTrimmable(); };
    if (!options_.tokenizerLoader)
        options_.tokenizerLoader = TransformersTokenizerLoader().asRuntimeLoader();
}

LocalLLM::~LocalLLM() = default;

// MARK: Loading

int64_t LocalLLM::gpuCacheLimit(int64_t argument)
{
    std::optional<QByteArray> value;
    if (qEnvironmentVariableIsSet("MOXLY_GPU_CACHE_MB"))
        value = qgetenv("MOXLY_GPU_CACHE_MB");
    return gpuCacheLimit(argument, value);
}

int64_t LocalLLM::gpuCacheLimit(int64_t argument, const std::optional<QByteArray>& environmentValue)
{
    if (!environmentValue)
        return argument;
    const QByteArray& s = *environmentValue;
    qsizetype i = 0;
    bool negative = false;
    if (i < s.size() && (s[i] == '+' || s[i] == '-'))
        negative = s[i++] == '-';
    if (i == s.size())
        return argument;
    constexpr int64_t mib = 1 << 20;
    constexpr int64_t maxMiB = std::numeric_limits<int64_t>::max() / mib;
    int64_t count = 0;
    for (; i < s.size(); ++i) {
        if (s[i] < '0' || s[i] > '9')
            return argument;
        const int digit = s[i] - '0';
        if (count > (maxMiB - digit) / 10)
            return argument; // the byte count would not fit
        count = count * 10 + digit;
    }
    // A negative limit means nothing; "-0" is zero.
    if (negative && count != 0)
        return argument;
    return count * mib;
}

void LocalLLM::load(const QString& folder, int64_t gpuCacheLimit)
{
    std::lock_guard lock(mutex_);
    loadLocked(folder, gpuCacheLimit);
}

void LocalLLM::loadLocked(const QString& folder, int64_t gpuCacheLimitArgument)
{
    if (context_)
        return;
    const Clock::time_point start = Clock::now();
    rt::Memory::setCacheLimit(static_cast<size_t>(std::max<int64_t>(0, gpuCacheLimit(gpuCacheLimitArgument))));

    std::shared_ptr<rt::LanguageModel> model;
    try {
        model = rt::LanguageModel::load(folder.toStdString(), options_.tokenizerLoader);
    } catch (const std::exception& e) {
        throw LocalLLMError::loadFailed(loadFailure(e));
    }
    // The runtime prepares (evaluates) every weight while it loads.
    loadSeconds_ = msSince(start) / 1000.0;
    weightsBytes_ = rt::Memory::activeBytes();
    context_ = model;

    // Anything failing from here on leaves no half-loaded model behind.
    try {
        const rt::TokenizerInterface& tokenizer = *model->tokenizer();
        eos_.clear();
        eos_.insert(model->eosTokenIds().begin(), model->eosTokenIds().end());
        for (const char* text : {"<|endoftext|>", "<|im_end|>", "</s>"})
            if (auto id = tokenizer.tokenToId(text))
                eos_.insert(*id);

        baseTokens_ = tokenizer.encode(baseTextSource.toStdString(), false);
        if (baseTokens_.empty())
            baseTokens_ = {0};
        baseText_ = tokenizer.decode(baseTokens_, true);

        resetCacheLocked();
        const int64_t width = forwardLogitsWidthLocked();

        const Clock::time_point tableStart = Clock::now();
        table_ = TokenTable::build(tokenizer, static_cast<int>(width), baseTokens_, baseText_);
        tableSeconds_ = msSince(tableStart) / 1000.0;

        for (const QString& text : warmUpTexts())
            generateLocked(warmUpHeader + text, warmUpTokens, CompletionLength::short_, true, {}, nullptr);
        resetCacheLocked();
    } catch (const LocalLLMError& e) {
        unloadLocked();
        throw LocalLLMError::loadFailed(QStringLiteral("Couldn't load the model: ") + e.description());
    } catch (const std::exception& e) {
        unloadLocked();
        throw LocalLLMError::loadFailed(loadFailure(e));
    }
    lastUsed_ = Clock::now();

    Log::d([&] {
        return QStringLiteral("local model loaded ") + QFileInfo(folder).fileName() + QStringLiteral(" in ")
            + QString::number(static_cast<int64_t>(loadSeconds_ * 1000)) + QStringLiteral("ms, token table ")
            + QString::number(table_.count()) + QStringLiteral(" ids in ")
            + QString::number(static_cast<int64_t>(tableSeconds_ * 1000)) + QStringLiteral("ms");
    });
}

void LocalLLM::unload()
{
    std::lock_guard lock(mutex_);
    unloadLocked();
}

void LocalLLM::unloadLocked()
{
    context_.reset();
    table_ = TokenTable();
    cache_ = rt::KVCache();
    cachedTokens_.clear();
    masks_.clear();
    rt::Memory::clearCache();
}

void LocalLLM::resetCacheLocked()
{
    if (!context_)
        return;
    // Drop the old cache first so that a failure leaves none rather than a stale one.
    cache_ = rt::KVCache();
    cachedTokens_.clear();
    rt::KVCache fresh = options_.makeCache(*context_);
    if (!fresh.isValid())
        throw std::runtime_error("The runtime could not make a key-value cache for the model.");
    cacheTrimmable_ = options_.cacheTrimmable(fresh);
    cache_ = std::move(fresh);
}

int64_t LocalLLM::forwardLogitsWidthLocked()
{
    if (!context_)
        return 0;
    const rt::Array logits = context_->forward(rt::Array::fromInts({baseTokens_.front()}, {1, 1}), nullptr);
    logits.eval();
    return logits.dim(-1);
}

// MARK: Planning and decoding

std::optional<std::string> LocalLLM::tokenText(int32_t id) const
{
    std::vector<int32_t> ids = baseTokens_;
    ids.push_back(id);
    return TokenTable::textAfterBase(context_->tokenizer()->decode(ids, true), baseText_);
}

HealPlan LocalLLM::plan(const QString& prompt)
{
    std::lock_guard lock(mutex_);
    return planLocked(prompt);
}

HealPlan LocalLLM::planLocked(const QString& prompt)
{
    if (!context_)
        return {};
    const auto& tokenizer = context_->tokenizer();
    return TokenHealing::plan(
        prompt, [&](const QString& text) { return tokenizer->encode(text.toStdString(), true); },
        [this](int32_t id) { return tokenText(id); }, table_);
}

QString LocalLLM::decode(const std::vector<int32_t>& ids)
{
    std::lock_guard lock(mutex_);
    return decodeLocked(ids);
}

QString LocalLLM::decodeLocked(const std::vector<int32_t>& ids) const
{
    if (!context_)
        return {};
    return fromUtf8(context_->tokenizer()->decode(ids, true));
}

bool LocalLLM::hasCompletedWord(const QString& text)
{
    bool sawWord = false;
    for (const char32_t c : text.toUcs4()) {
        const bool word = isWordCharacter(c);
        if (word)
            sawWord = true;
        else if (sawWord)
            return true;
    }
    return false;
}

// MARK: Generation

LocalGeneration LocalLLM::generate(const QString& prompt, int maxTokens, CompletionLength length, bool stopRules,
                                   const CancelCheck& isCancelled, const CancelToken* interrupt)
{
    std::lock_guard lock(mutex_);
    return generateLocked(prompt, maxTokens, length, stopRules, isCancelled, interrupt);
}

LocalGeneration LocalLLM::generateLocked(const QString& prompt, int maxTokens, CompletionLength length,
                                         bool stopRules, const CancelCheck& isCancelled, const CancelToken* interrupt)
{
    if (!context_)
        throw LocalLLMError::notLoaded();
    const Clock::time_point t0 = Clock::now();
    const HealPlan plan = planLocked(prompt);
    LocalGeneration result;
    result.planMs = msSince(t0);
    result.healPrefix = plan.healPrefix;
    result.promptTokens = static_cast<int>(plan.tokens.size());
    if (plan.tokens.empty())
        return result;
    if ((isCancelled && isCancelled()) || (interrupt && interrupt->isCancelled())) {
        result.cancelled = true;
        return result;
    }
    lastUsed_ = Clock::now();

    try {
        if (!cache_.isValid())
            resetCacheLocked(); // an earlier failure left none; never run without one
        runGeneration(plan, maxTokens, length, stopRules, isCancelled, interrupt, t0, result);
    } catch (...) {
        // A failed pass leaves the cache's contents in doubt: start again from an empty one.
        try {
            resetCacheLocked();
        } catch (...) {
        }
        throw;
    }
    result.totalMs = msSince(t0);
    return result;
}

namespace {

// Whether the passes of one generation may still be stopped. Passes run on the runtime's thread,
// possibly after the generation has returned, so this is shared with them. A generation that ends
// without being cancelled closes the gate first: a trailing pass then always runs to its end, so
// the id it feeds is the one the cached-token list already holds.
class PassGate {
public:
    explicit PassGate(const CancelToken* interrupt)
    {
        if (interrupt)
            interrupt_ = *interrupt;
    }

    // Asked by the passes before each layer.
    bool shouldStop()
    {
        const int s = state_.load(std::memory_order_acquire);
        if (s != kOpen)
            return s == kStopped;
        if (interrupt_ && interrupt_->isCancelled())
            stop();
        return state_.load(std::memory_order_acquire) == kStopped;
    }
    void stop()
    {
        int open = kOpen;
        state_.compare_exchange_strong(open, kStopped, std::memory_order_acq_rel);
    }
    // Closes the gate; false when passes were stopped before it closed.
    bool close()
    {
        int open = kOpen;
        return state_.compare_exchange_strong(open, kClosed, std::memory_order_acq_rel) || open == kClosed;
    }

private:
    static constexpr int kOpen = 0, kStopped = 1, kClosed = 2;
    std::atomic<int> state_{kOpen};
    std::optional<CancelToken> interrupt_;
};

} // namespace

void LocalLLM::runGeneration(const HealPlan& plan, int maxTokens, CompletionLength length, bool stopRules,
                             const CancelCheck& isCancelled, const CancelToken* interrupt, Clock::time_point t0,
                             LocalGeneration& result)
{
    const rt::LanguageModel& model = *context_;
    const std::vector<int32_t>& tokens = plan.tokens;
    const size_t n = tokens.size();
    const auto gate = std::make_shared<PassGate>(interrupt);
    const rt::StopCheck stopCheck = [gate] { return gate->shouldStop(); };
    rt::Array lastPass;   // the newest pass handed to the runtime

    // Reuse the cached prefix; always feed at least the last prompt token for fresh logits.
    const size_t keep = std::min(TokenHealing::commonPrefixLength(cachedTokens_, tokens), n - 1);
    size_t from = keep;
    if (keep < cachedTokens_.size()) {
        const int64_t drop = static_cast<int64_t>(cachedTokens_.size() - keep);
        if (cacheTrimmable_ && cache_.canTrim(drop) && cache_.trim(drop) == drop) {
            cachedTokens_.resize(keep);
        } else {
            resetCacheLocked();
            from = 0;
        }
    }
    result.reusedTokens = static_cast<int>(from);

    std::vector<int32_t> kept;
    try {
        // Prefill in bounded chunks; the last chunk's last row starts the generation.
        rt::Array row;
        for (size_t start = from; start < n; start += prefillChunk) {
            const size_t end = std::min(n, start + prefillChunk);
            std::vector<int32_t> chunk(tokens.begin() + static_cast<std::ptrdiff_t>(start),
                                       tokens.begin() + static_cast<std::ptrdiff_t>(end));
            const int64_t m = static_cast<int64_t>(chunk.size());
            lastPass = model.forward(rt::Array::fromInts(chunk, {1, m}), &cache_, rt::LogitPositions::Last, stopCheck);
            cachedTokens_.insert(cachedTokens_.end(), chunk.begin(), chunk.end());
            row = lastPass.lastPosition();
        }

        const int64_t width = row.dim(-1);
        std::optional<rt::Array> mask;
        if (plan.healPrefix)
            mask = masks_.mask(*plan.healPrefix, width, table_);
        rt::Array current = (mask ? row + *mask : row).argmax();
        current.asyncEval();
        result.prefillMs = msSince(t0);

        for (int v = 0;; ++v) {
            Clock::time_point mark = Clock::now();
            rt::Array next;
            // A generation stopped while the last pass ran starts no other.
            if (v + 1 < maxTokens && !gate->shouldStop()) {
                // Start the next step before reading this one, so the two overlap.
                // A single token's pass holds one position already: its argmax needs no copy of it.
                lastPass = model.forward(current.reshaped({1, 1}), &cache_, rt::LogitPositions::Last, stopCheck);
                next = lastPass.argmax();
                next.asyncEval();
            }
            result.buildMs += msSince(mark);

            mark = Clock::now();
            const int32_t id = current.item<int32_t>();
            result.waitMs += msSince(mark);
            if (next.isValid())
                cachedTokens_.push_back(id); // the next step's pass feeds it to the cache
            if (v == 0)
                result.firstTokenMs = msSince(t0);
            if (eos_.count(id))
                break;
            kept.push_back(id);

            mark = Clock::now();
            QString text = decodeLocked(kept);
            if (plan.healPrefix && text.startsWith(*plan.healPrefix))
                text.remove(0, plan.healPrefix->size());
            result.decodeMs += msSince(mark);

            if (stopRules) {
                if (ContinuationFilter::shouldStop(text))
                    break;
                if (length == CompletionLength::currentWord && hasCompletedWord(text))
                    break;
            }
            if ((isCancelled && isCancelled()) || (interrupt && interrupt->isCancelled())) {
                // The pass already started for the next step stops before its next layer.
                gate->stop();
                break;
            }
            if (!next.isValid())
                break;
            current = next;
        }
    } catch (const rt::PassStopped&) {
        // A pass was stopped: the tokens read so far stay, and the cache is settled below.
    }
    if (!gate->close()) {
        // Passes were stopped: wait until the last one has ended (a stopped pass ends at its next
        // layer), then keep exactly the ids whose passes fed the cache.
        result.cancelled = true;
        try {
            if (lastPass.isValid())
                lastPass.eval();
        } catch (...) {
        }
        cachedTokens_.resize(std::min(cachedTokens_.size(), static_cast<size_t>(cache_.offset())));
    }
    result.generatedTokens = static_cast<int>(kept.size());
    result.text = decodeLocked(kept);
}

void LocalLLM::debugResetCache()
{
    std::lock_guard lock(mutex_);
    resetCacheLocked();
}

// MARK: Read-outs

bool LocalLLM::isLoaded()
{
    std::lock_guard lock(mutex_);
    return context_ != nullptr;
}

double LocalLLM::loadSeconds()
{
    std::lock_guard lock(mutex_);
    return loadSeconds_;
}

double LocalLLM::tableSeconds()
{
    std::lock_guard lock(mutex_);
    return tableSeconds_;
}

size_t LocalLLM::weightsBytes()
{
    std::lock_guard lock(mutex_);
    return weightsBytes_;
}

LocalLLM::Clock::time_point LocalLLM::lastUsed()
{
    std::lock_guard lock(mutex_);
    return lastUsed_;
}

int LocalLLM::tokenTableCount()
{
    std::lock_guard lock(mutex_);
    return table_.count();
}

int LocalLLM::cachedTokenCount()
{
    std::lock_guard lock(mutex_);
    return static_cast<int>(cachedTokens_.size());
}

std::vector<int64_t> LocalLLM::cacheOffsets()
{
    std::lock_guard lock(mutex_);
    return cache_.isValid() ? cache_.layerOffsets() : std::vector<int64_t>{};
}

bool LocalLLM::isCacheTrimmable()
{
    std::lock_guard lock(mutex_);
    return cacheTrimmable_;
}

} // namespace moxly
