#pragma once
// Byte counts as the windows and reports show file sizes: powers of 1000, the largest unit that
// keeps the number at 1 or more, no decimals for bytes and KB, one for MB, two from GB on, with
// trailing zeros dropped ("Zero KB", "1 byte", "532 bytes", "12 KB", "1.5 MB", "1.23 GB", "2 GB").
#include <QString>

#include <cstdint>

namespace moxly {

class ByteCountText {
public:
    ByteCountText() = delete;

    static QString file(int64_t bytes);
};

} // namespace moxly
