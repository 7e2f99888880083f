#pragma once
// Small vector operations for the rest of the forward pass (attention scores and weighted sums),
// run by the same instruction-set variant as the matrix products. For the same inputs and length
// the result has the same bits every time on a given machine.
#include <cstdint>

namespace moxly::rt {

// Sum of a[k] * b[k] for k < n, in an order that depends on n only.
float dotProduct(const float* a, const float* b, int64_t n);

// y[k] += a * x[k] for k < n.
void addScaled(float* y, const float* x, float a, int64_t n);

} // namespace moxly::rt
