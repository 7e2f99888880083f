#pragma once
// The few array operations the local model needs around the forward pass: arrays from host
// buffers, reshaping, the last position, argmax along the last axis, adding a mask, reading a
// scalar. Arrays are evaluated lazily: an operation records what to compute, `eval()` computes it
// on the calling thread, and `asyncEval()` hands it to the runtime's one evaluation thread so the
// caller can do other work meanwhile (reading the value afterwards waits for it). Evaluated
// arrays are immutable and may be shared between threads.
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace moxly::rt {

enum class DType { Int32, Float32 };

class Array {
public:
    // The storage an evaluation fills.
    struct Values {
        std::vector<float> floats;
        std::vector<int32_t> ints;
    };
    using Compute = std::function<void(Values& out)>;

    Array() = default;

    static Array fromInts(std::vector<int32_t> values, std::vector<int64_t> shape);
    static Array fromFloats(std::vector<float> values, std::vector<int64_t> shape);
    // An array computed later from its inputs; inputs are evaluated first, in order.
    static Array deferred(DType type, std::vector<int64_t> shape, std::vector<Array> inputs, Compute compute);

    bool isValid() const { return node_ != nullptr; }
    DType dtype() const;
    const std::vector<int64_t>& shape() const;
    int ndim() const { return int(shape().size()); }
    int64_t dim(int axis) const; // negative axes count from the end
    int64_t size() const;
    bool isEvaluated() const;

    // Same elements, another shape with the same number of elements (e.g. a leading 1).
    Array reshaped(std::vector<int64_t> shape) const;
    // x[..., n-1, :] of an array shaped [..., n, w]: drops the next-to-last axis.
    Array lastPosition() const;
    // Index of the largest element along the last axis (the first one on ties); Int32.
    Array argmax() const;
    // Element-wise sum of two Float32 arrays; `b` may have fewer leading axes and is broadcast.
    friend Array operator+(const Array& a, const Array& b);

    void eval() const;      // throws what the computation threw
    void asyncEval() const;
    template <typename T> T item() const; // the single element (evaluates; int32_t or float)
    const std::vector<float>& floats() const; // evaluates; Float32 only
    const std::vector<int32_t>& ints() const; // evaluates; Int32 only

private:
    struct Node;
    explicit Array(std::shared_ptr<Node> node) : node_(std::move(node)) {}
    std::shared_ptr<Node> node_;
};

// Evaluates several arrays (in order).
void eval(const std::vector<Array>& arrays);

} // namespace moxly::rt
