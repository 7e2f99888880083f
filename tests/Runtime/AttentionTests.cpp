// Attention of one query head against plain double-precision arithmetic, with every variant the
// machine runs (the vector one included), short and long key runs, flat and peaked softmaxes.
#include "Runtime/Attention.h"
#include "Runtime/Kernels/WeightMatrix.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>

using namespace moxly;

TEST(Attention, MatchesThePlainFormulaInEveryVariant)
{
    std::mt19937 rng(3);
    const rt::KernelIsa original = rt::activeKernelIsa();
    for (rt::KernelIsa isa : rt::supportedKernelIsas()) {
        rt::setActiveKernelIsa(isa);
        for (int64_t hd : {16, 64, 128}) {
            for (int64_t visible : std::initializer_list<int64_t>{1, 3, 8, 13, 100, rt::kAttentionSpan + 44, 3 * rt::kAttentionSpan}) {
                for (float spread : {0.1f, 30.0f}) { // flat weights, and weights that underflow to zero
                    std::uniform_real_distribution<float> u(-spread, spread);
                    std::vector<float> q(static_cast<size_t>(hd)), k(static_cast<size_t>(visible * hd)), v(static_cast<size_t>(visible * hd));
                    for (float& x : q) x = u(rng) / std::sqrt(float(hd));
                    for (float& x : k) x = u(rng);
                    for (float& x : v) x = u(rng) / spread;
                    std::vector<float> scores(static_cast<size_t>(visible)), out(static_cast<size_t>(hd));
                    rt::attend(q.data(), k.data(), v.data(), visible, hd, scores.data(), out.data());

                    std::vector<double> s(static_cast<size_t>(visible));
                    double mx = -INFINITY, sum = 0;
                    for (int64_t j = 0; j < visible; ++j) {
                        double d = 0;
                        for (int64_t e = 0; e < hd; ++e) d += double(q[size_t(e)]) * k[size_t(j * hd + e)];
                        mx = std::max(mx, s[size_t(j)] = d);
                    }
                    for (double& x : s) sum += (x = std::exp(x - mx));
                    for (int64_t e = 0; e < hd; ++e) {
                        double want = 0;
                        for (int64_t j = 0; j < visible; ++j) want += s[size_t(j)] / sum * v[size_t(j * hd + e)];
                        EXPECT_NEAR(out[size_t(e)], want, 2e-4 * (1 + std::fabs(want)))
                            << rt::kernelName(isa) << " hd " << hd << " visible " << visible << " spread " << spread;
                    }
                }
            }
        }
    }
    rt::setActiveKernelIsa(original);
}

TEST(Attention, TwoHeadsTogetherGetTheBitsEachGetsAlone)
{
    std::mt19937 rng(5);
    std::uniform_real_distribution<float> u(-2.0f, 2.0f);
    const rt::KernelIsa original = rt::activeKernelIsa();
    for (rt::KernelIsa isa : rt::supportedKernelIsas()) {
        rt::setActiveKernelIsa(isa);
        for (int64_t hd : {16, 64, 128}) {
            for (int64_t visible : std::initializer_list<int64_t>{1, 5, 8, 100, rt::kAttentionSpan + 44}) {
                std::vector<float> q(size_t(2 * hd)), k(size_t(visible * hd)), v(k.size());
                for (auto* values : {&q, &k, &v})
                    for (float& x : *values) x = u(rng);
                std::vector<float> scores(size_t(2 * visible)), alone(size_t(2 * hd)), together(size_t(2 * hd));
                for (int h = 0; h < 2; ++h)
                    rt::attend(q.data() + h * hd, k.data(), v.data(), visible, hd, scores.data(), alone.data() + h * hd);
                rt::HeadPair pair{{q.data(), q.data() + hd}, {scores.data(), scores.data() + visible},
                                  {together.data(), together.data() + hd}};
                rt::attendPair(pair, k.data(), v.data(), visible, hd);
                EXPECT_EQ(0, std::memcmp(alone.data(), together.data(), alone.size() * sizeof(float)))
                    << rt::kernelName(isa) << " hd " << hd << " visible " << visible;

                // A lone head, and one span of a pair on its own.
                std::vector<float> lone(static_cast<size_t>(hd));
                rt::HeadPair single{{q.data(), nullptr}, {scores.data(), nullptr}, {lone.data(), nullptr}};
                rt::attendPair(single, k.data(), v.data(), visible, hd);
                EXPECT_EQ(0, std::memcmp(alone.data(), lone.data(), lone.size() * sizeof(float)));
                const int64_t last = rt::attentionSpans(visible) - 1;
                std::vector<float> spanAlone(static_cast<size_t>(hd)), spanPair(static_cast<size_t>(2 * hd));
                const rt::AttentionSpan want = rt::attendSpan(q.data() + hd, k.data(), v.data(), last, visible, hd,
                                                              scores.data(), spanAlone.data());
                rt::HeadPair spanHeads{{q.data(), q.data() + hd}, {scores.data(), scores.data() + visible},
                                       {spanPair.data(), spanPair.data() + hd}};
                rt::AttentionSpan got[2];
                rt::attendSpanPair(spanHeads, k.data(), v.data(), last, visible, hd, got);
                EXPECT_EQ(want.max, got[1].max);
                EXPECT_EQ(want.sum, got[1].sum);
                EXPECT_EQ(0, std::memcmp(spanAlone.data(), spanPair.data() + hd, size_t(hd) * sizeof(float)));
            }
        }
    }
    rt::setActiveKernelIsa(original);
}
