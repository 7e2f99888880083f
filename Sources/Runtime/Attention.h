#pragma once
// Scaled dot-product attention of one query head over the keys and values of one key-value head.
// Keys are visited in order and every sum has a fixed order, so a query's result does not depend
// on which other queries are computed with it. An AVX2 variant runs when the kernels run theirs.
#include <cstdint>

namespace moxly::rt {

// out[0..headDim) = softmax(q · keys[j], j < visible) weighted sum of values[j]. The query is
// already scaled. `keys` and `values` hold `visible` rows of headDim floats; `scores` has room
// for `visible` floats.
void attend(const float* q, const float* keys, const float* values, int64_t visible, int64_t headDim, float* scores,
            float* out);

} // namespace moxly::rt
