#include "Runtime/Array.h"

#include <condition_variable>
#include <deque>
#include <exception>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>

namespace moxly::rt {

struct Array::Node {
    DType type = DType::Float32;
    std::vector<int64_t> shape;
    std::mutex mutex; // held while evaluating; a second evaluator waits for the first
    bool done = false;
    std::exception_ptr error;
    Values values;
    std::vector<Array> inputs;
    Compute compute;

    void evaluate()
    {
        std::lock_guard lock(mutex);
        if (!done) {
            try {
                for (const Array& input : inputs) input.node_->evaluate();
                if (compute) compute(values);
            } catch (...) {
                error = std::current_exception();
            }
            done = true;
            inputs.clear(); // release the graph behind a finished array
            compute = nullptr;
        }
        if (error) std::rethrow_exception(error);
    }
};

namespace {

int64_t elementCount(const std::vector<int64_t>& shape)
{
    int64_t n = 1;
    for (int64_t d : shape) {
        if (d < 0) throw std::invalid_argument("array dimensions must not be negative");
        n *= d;
    }
    return n;
}

// The one thread that runs asynchronous evaluations, first in first out.
class Stream {
public:
    static Stream& shared()
    {
        static Stream stream;
        return stream;
    }

    void post(std::function<void()> job)
    {
        {
            std::lock_guard lock(mutex_);
            jobs_.push_back(std::move(job));
        }
        wake_.notify_one();
    }

    ~Stream()
    {
        {
            std::lock_guard lock(mutex_);
            stop_ = true;
        }
        wake_.notify_one();
        if (thread_.joinable()) thread_.join();
    }

private:
    Stream() : thread_([this] { run(); }) {}

    void run()
    {
        for (;;) {
            std::function<void()> job;
            {
                std::unique_lock lock(mutex_);
                wake_.wait(lock, [&] { return stop_ || !jobs_.empty(); });
                if (jobs_.empty()) return;
                job = std::move(jobs_.front());
                jobs_.pop_front();
            }
            job();
        }
    }

    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<std::function<void()>> jobs_;
    bool stop_ = false;
    std::thread thread_;
};

} // namespace

Array Array::fromInts(std::vector<int32_t> values, std::vector<int64_t> shape)
{
    if (elementCount(shape) != int64_t(values.size()))
        throw std::invalid_argument("the shape does not match the number of values");
    auto node = std::make_shared<Node>();
    node->type = DType::Int32;
    node->shape = std::move(shape);
    node->values.ints = std::move(values);
    node->done = true;
    return Array(node);
}

Array Array::fromFloats(std::vector<float> values, std::vector<int64_t> shape)
{
    if (elementCount(shape) != int64_t(values.size()))
        throw std::invalid_argument("the shape does not match the number of values");
    auto node = std::make_shared<Node>();
    node->type = DType::Float32;
    node->shape = std::move(shape);
    node->values.floats = std::move(values);
    node->done = true;
    return Array(node);
}

Array Array::deferred(DType type, std::vector<int64_t> shape, std::vector<Array> inputs, Compute compute)
{
    elementCount(shape);
    auto node = std::make_shared<Node>();
    node->type = type;
    node->shape = std::move(shape);
    for (const Array& input : inputs) {
        if (!input.isValid()) throw std::invalid_argument("an input array is empty");
    }
    node->inputs = std::move(inputs);
    node->compute = std::move(compute);
    return Array(node);
}

DType Array::dtype() const
{
    if (!node_) throw std::logic_error("empty array");
    return node_->type;
}

const std::vector<int64_t>& Array::shape() const
{
    static const std::vector<int64_t> none;
    return node_ ? node_->shape : none;
}

int64_t Array::dim(int axis) const
{
    const int n = ndim();
    if (axis < 0) axis += n;
    if (axis < 0 || axis >= n) throw std::out_of_range("axis " + std::to_string(axis) + " out of range");
    return shape()[size_t(axis)];
}

int64_t Array::size() const
{
    return node_ ? elementCount(node_->shape) : 0;
}

bool Array::isEvaluated() const
{
    if (!node_) return false;
    std::unique_lock lock(node_->mutex, std::try_to_lock);
    return lock.owns_lock() && node_->done;
}

Array Array::reshaped(std::vector<int64_t> newShape) const
{
    if (elementCount(newShape) != size()) throw std::invalid_argument("reshape changes the number of elements");
    const Array source = *this;
    return deferred(dtype(), std::move(newShape), {source}, [source](Values& out) {
        out = source.node_->values;
    });
}

Array Array::lastPosition() const
{
    if (ndim() < 2 || dim(-2) == 0) throw std::invalid_argument("lastPosition needs an array shaped [..., n, w] with n > 0");
    std::vector<int64_t> outShape = shape();
    const int64_t n = outShape[outShape.size() - 2];
    const int64_t w = outShape.back();
    outShape.erase(outShape.end() - 2);
    const Array source = *this;
    return deferred(dtype(), outShape, {source}, [source, n, w](Values& out) {
        const Values& in = source.node_->values;
        const int64_t blocks = w == 0 ? 0 : int64_t(std::max(in.floats.size(), in.ints.size())) / (n * w);
        for (int64_t b = 0; b < blocks; ++b) {
            const int64_t from = (b * n + n - 1) * w;
            if (source.dtype() == DType::Float32)
                out.floats.insert(out.floats.end(), in.floats.begin() + from, in.floats.begin() + from + w);
            else
                out.ints.insert(out.ints.end(), in.ints.begin() + from, in.ints.begin() + from + w);
        }
    });
}

Array Array::argmax() const
{
    if (ndim() < 1 || dim(-1) == 0) throw std::invalid_argument("argmax needs a non-empty last axis");
    std::vector<int64_t> outShape = shape();
    const int64_t w = outShape.back();
    outShape.pop_back();
    const Array source = *this;
    return deferred(DType::Int32, outShape, {source}, [source, w](Values& out) {
        const Values& in = source.node_->values;
        const bool isFloat = source.dtype() == DType::Float32;
        const int64_t rows = source.size() / w;
        out.ints.resize(size_t(rows));
        for (int64_t r = 0; r < rows; ++r) {
            int64_t best = 0;
            if (isFloat) {
                const float* row = in.floats.data() + r * w;
                for (int64_t i = 1; i < w; ++i)
                    if (row[i] > row[best]) best = i;
            } else {
                const int32_t* row = in.ints.data() + r * w;
                for (int64_t i = 1; i < w; ++i)
                    if (row[i] > row[best]) best = i;
            }
            out.ints[size_t(r)] = int32_t(best);
        }
    });
}

Array operator+(const Array& a, const Array& b)
{
    if (a.dtype() != DType::Float32 || b.dtype() != DType::Float32)
        throw std::invalid_argument("addition needs float arrays");
    const auto& as = a.shape();
    const auto& bs = b.shape();
    bool suffix = bs.size() <= as.size();
    for (size_t i = 0; suffix && i < bs.size(); ++i) suffix = bs[bs.size() - 1 - i] == as[as.size() - 1 - i];
    if (!suffix) throw std::invalid_argument("addition needs b's shape to be a suffix of a's");
    return Array::deferred(DType::Float32, as, {a, b}, [a, b](Array::Values& out) {
        const auto& x = a.node_->values.floats;
        const auto& y = b.node_->values.floats;
        out.floats.resize(x.size());
        const size_t period = y.size();
        for (size_t i = 0; i < x.size(); ++i) out.floats[i] = x[i] + y[period ? i % period : 0];
    });
}

void Array::eval() const
{
    if (!node_) throw std::logic_error("empty array");
    node_->evaluate();
}

void Array::asyncEval() const
{
    if (!node_) throw std::logic_error("empty array");
    auto node = node_;
    Stream::shared().post([node] {
        try {
            node->evaluate();
        } catch (...) {
            // kept in the node; whoever reads the value sees it
        }
    });
}

template <>
int32_t Array::item<int32_t>() const
{
    eval();
    if (size() != 1) throw std::invalid_argument("item() needs an array of one element");
    return node_->type == DType::Int32 ? node_->values.ints[0] : int32_t(node_->values.floats[0]);
}

template <>
float Array::item<float>() const
{
    eval();
    if (size() != 1) throw std::invalid_argument("item() needs an array of one element");
    return node_->type == DType::Float32 ? node_->values.floats[0] : float(node_->values.ints[0]);
}

const std::vector<float>& Array::floats() const
{
    eval();
    if (node_->type != DType::Float32) throw std::invalid_argument("not a float array");
    return node_->values.floats;
}

const std::vector<int32_t>& Array::ints() const
{
    eval();
    if (node_->type != DType::Int32) throw std::invalid_argument("not an integer array");
    return node_->values.ints;
}

void eval(const std::vector<Array>& arrays)
{
    for (const Array& a : arrays) a.eval();
}

} // namespace moxly::rt
