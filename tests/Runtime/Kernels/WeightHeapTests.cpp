// The weight heap: pieces of every size class are aligned and never overlap, and freeing them in
// any order leaves the others intact and lets the space be used again.
#include "Runtime/Kernels/WeightHeap.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <vector>

using moxly::rt::WeightHeap;

namespace {

struct Piece {
    uint8_t* p;
    size_t bytes;
    uint8_t mark;
};

bool intact(const Piece& piece)
{
    return piece.p[0] == piece.mark && piece.p[piece.bytes / 2] == piece.mark && piece.p[piece.bytes - 1] == piece.mark;
}

} // namespace

TEST(WeightHeap, PiecesAreAlignedApartAndReusable)
{
    // Small (malloc), shared-block and own-mapping sizes, a block's worth several times over.
    const std::vector<size_t> sizes = {100, 4096, WeightHeap::kSmallest, 458752, 2490368, 3 * WeightHeap::kHugePage + 5,
                                       WeightHeap::kBlockBytes / 2, WeightHeap::kBlockBytes / 2 + 1};
    std::mt19937 rng(3);
    for (int round = 0; round < 2; ++round) {
        std::vector<Piece> pieces;
        for (int copy = 0; copy < 6; ++copy) {
            for (size_t bytes : sizes) {
                const auto mark = uint8_t(pieces.size() + 1);
                uint8_t* p = WeightHeap::allocate(bytes);
                ASSERT_EQ(reinterpret_cast<uintptr_t>(p) % 64, 0u) << bytes;
                std::memset(p, mark, bytes);
                pieces.push_back({p, bytes, mark});
            }
        }
        for (const Piece& piece : pieces)
            EXPECT_TRUE(intact(piece)) << piece.bytes;
        std::shuffle(pieces.begin(), pieces.end(), rng);
        while (!pieces.empty()) {
            WeightHeap::release(pieces.back().p, pieces.back().bytes);
            pieces.pop_back();
            for (const Piece& piece : pieces)
                ASSERT_TRUE(intact(piece)) << piece.bytes;
        }
    }
    WeightHeap::release(nullptr, 100);
}
