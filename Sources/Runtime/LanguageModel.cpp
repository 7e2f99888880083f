#include "Runtime/LanguageModel.h"

#include "Runtime/Kernels/ComputePool.h"
#include "Runtime/SafeTensors.h"
#include "Runtime/Transformer.h"

#include <algorithm>
#include <exception>
#include <filesystem>
#include <future>

namespace moxly::rt {

struct LanguageModel::Impl {
    ModelConfig config;
    std::unique_ptr<Transformer> transformer;
    std::unique_ptr<ComputePool> pool;
    std::shared_ptr<TokenizerInterface> tokenizer;
    std::vector<int32_t> eos;
};

std::shared_ptr<LanguageModel> LanguageModel::load(const std::string& folder, const TokenizerLoader& tokenizerLoader,
                                                   const LoadOptions& options)
{
    std::error_code ec;
    if (!std::filesystem::is_directory(folder, ec))
        throw ModelLoadError("The model folder " + folder + " does not exist.");
    auto impl = std::make_shared<Impl>();
    impl->config = ModelConfig::load(folder);
    // The files stay mapped only while the weights are prepared: the kernels keep their own copy.
    const TensorStore tensors = TensorStore::openFolder(folder);

    if (!tokenizerLoader) throw ModelLoadError("No tokenizer loader was given.");
    // The tokenizer's files are read on a thread of their own while the weights are prepared; a
    // tokenizer error still comes first, as when the two were read one after the other.
    std::future<std::shared_ptr<TokenizerInterface>> tokenizer =
        std::async(std::launch::async, [&tokenizerLoader, &folder] { return tokenizerLoader(folder); });
    std::exception_ptr weightsError;
    try {
        impl->pool = std::make_unique<ComputePool>(options.threads);
        impl->transformer = std::make_unique<Transformer>(impl->config, tensors, *impl->pool);
    } catch (...) {
        weightsError = std::current_exception();
    }
    try {
        impl->tokenizer = tokenizer.get();
    } catch (const std::exception& e) {
        throw ModelLoadError(e.what());
    }
    if (!impl->tokenizer) throw ModelLoadError("The model folder has no usable tokenizer.");
    if (weightsError) std::rethrow_exception(weightsError);

    impl->eos = impl->config.eosTokenIds;
    if (auto token = impl->tokenizer->eosToken()) {
        if (auto id = impl->tokenizer->tokenToId(*token);
            id && std::find(impl->eos.begin(), impl->eos.end(), *id) == impl->eos.end())
            impl->eos.push_back(*id);
    }
    return std::shared_ptr<LanguageModel>(new LanguageModel(std::move(impl)));
}

LanguageModel::~LanguageModel() = default;

const ModelConfig& LanguageModel::config() const { return impl_->config; }
const std::shared_ptr<TokenizerInterface>& LanguageModel::tokenizer() const { return impl_->tokenizer; }
const std::vector<int32_t>& LanguageModel::eosTokenIds() const { return impl_->eos; }
int64_t LanguageModel::logitsWidth() const { return impl_->transformer->logitsWidth(); }
int LanguageModel::layerCount() const { return int(impl_->config.layers); }
size_t LanguageModel::weightBytes() const { return impl_->transformer->weightBytes(); }
int LanguageModel::threads() const { return impl_->pool->threads(); }
KVCache LanguageModel::makeCache() const { return impl_->transformer->makeCache(); }

Array LanguageModel::forward(const Array& tokens, KVCache* cache, LogitPositions which, StopCheck stop) const
{
    if (!tokens.isValid() || tokens.dtype() != DType::Int32)
        throw std::invalid_argument("forward needs Int32 token ids");
    if (!(tokens.ndim() == 1 || (tokens.ndim() == 2 && tokens.dim(0) == 1)) || tokens.dim(-1) < 1)
        throw std::invalid_argument("forward needs token ids shaped [n] or [1, n] with n >= 1");
    if (cache && cache->isValid() && cache->layerCount() != layerCount())
        throw std::invalid_argument("the cache belongs to another model");
    const int64_t n = tokens.dim(-1);
    const bool all = which == LogitPositions::All;
    const int64_t width = logitsWidth();
    std::shared_ptr<KVCache::State> state =
        cache && cache->isValid() ? cache->state_ : KVCache(impl_->transformer->makeCache()).state_;
    const bool temporary = !(cache && cache->isValid());

    std::lock_guard lock(state->mutex);
    const Array previous = state->tail;
    std::weak_ptr<KVCache::State> weak = state;
    if (temporary) weak.reset();
    auto impl = impl_;
    Array result = Array::deferred(DType::Float32, {1, all ? n : 1, width}, {},
        [impl, tokens, previous, weak, temporary, state = temporary ? state : nullptr, n, all, width,
         stop = std::move(stop)](Array::Values& out) {
            if (previous.isValid()) {
                try {
                    previous.eval(); // passes on one cache run in order; a failed one changed nothing
                } catch (...) {
                }
            }
            std::shared_ptr<KVCache::State> target = temporary ? state : weak.lock();
            try {
                if (!target) throw std::logic_error("the cache was released before the pass ran");
                const std::vector<int32_t>& ids = tokens.ints();
                out.floats.resize(size_t((all ? n : 1) * width));
                impl->transformer->forward(ids.data(), n, *target, all, out.floats.data(), *impl->pool, stop);
            } catch (...) {
                if (target) {
                    std::lock_guard lock(target->mutex);
                    target->offset -= n;
                }
                throw;
            }
        });
    state->offset += n;
    if (!temporary) state->tail = result;
    return result;
}

std::vector<float> LanguageModel::forward(const std::vector<int32_t>& tokens, KVCache* cache, LogitPositions which,
                                          StopCheck stop) const
{
    const int64_t n = int64_t(tokens.size());
    return forward(Array::fromInts(tokens, {1, n}), cache, which, std::move(stop)).floats();
}

} // namespace moxly::rt
