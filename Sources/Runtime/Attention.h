#pragma once
// Scaled dot-product attention of one query head over the keys and values of one key-value head.
//
// Keys are taken in spans of kAttentionSpan positions counted from the first key: each span gives
// its own maximum score, sum of weights and unnormalised weighted sum of values, and the spans are
// then combined in order. Every sum has a fixed order, so a query's result depends neither on which
// other queries are computed with it nor on whether its spans were computed together or apart
// (a single token's attention spreads its spans over the threads). An AVX2 variant runs when the
// kernels run theirs.
#include <cstdint>

namespace moxly::rt {

constexpr int64_t kAttentionSpan = 256;

struct AttentionSpan {
    float max;   // the largest score in the span
    float sum;   // sum of e^(score - max) over the span
};

// Spans of `visible` keys.
int64_t attentionSpans(int64_t visible);

// Span `span` of the keys [0, visible): out[0..headDim) = sum of e^(score - max) * value, unnormalised.
// `scores` has room for kAttentionSpan floats.
AttentionSpan attendSpan(const float* q, const float* keys, const float* values, int64_t span, int64_t visible,
                         int64_t headDim, float* scores, float* out);

// One or two query heads that read the same key-value head: q[1] null for a lone head. Each head
// has its own room for scores (kAttentionSpan floats) and its own output (headDim floats).
struct HeadPair {
    const float* q[2];
    float* scores[2];
    float* out[2];
};

// attendSpan for each head of the pair, giving each head the very bits attendSpan gives it alone;
// with AVX-512 both heads run together, reading every key and value once.
void attendSpanPair(const HeadPair& heads, const float* keys, const float* values, int64_t span, int64_t visible,
                    int64_t headDim, AttentionSpan results[2]);

// attend for each head of the pair, with attend's bits.
void attendPair(const HeadPair& heads, const float* keys, const float* values, int64_t visible, int64_t headDim);

// The attention output from `count` spans in order; partial holds their sums, headDim floats each.
void combineSpans(const AttentionSpan* spans, const float* partial, int64_t count, int64_t headDim, float* out);

// out[0..headDim) = softmax(q · keys[j], j < visible) weighted sum of values[j]: every span of one
// query in turn, then combined. The query is already scaled. `keys` and `values` hold `visible`
// rows of headDim floats; `scores` has room for min(visible, kAttentionSpan) floats.
void attend(const float* q, const float* keys, const float* values, int64_t visible, int64_t headDim, float* scores,
            float* out);

} // namespace moxly::rt
