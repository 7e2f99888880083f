#include "Runtime/Tokenizer/Nfc.h"

#include <utf8proc.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <vector>

namespace moxly::rt {

namespace {

constexpr utf8proc_int32_t kLastCodePoint = 0x10FFFF;

std::string composeUtf8(std::string_view utf8)
{
    utf8proc_uint8_t* mapped = nullptr;
    const utf8proc_ssize_t length = utf8proc_map(reinterpret_cast<const utf8proc_uint8_t*>(utf8.data()),
                                                 static_cast<utf8proc_ssize_t>(utf8.size()), &mapped,
                                                 static_cast<utf8proc_option_t>(UTF8PROC_STABLE | UTF8PROC_COMPOSE));
    const std::unique_ptr<utf8proc_uint8_t, decltype(&std::free)> owner(mapped, &std::free);
    if (length < 0) // only ill-formed input fails; keep it as it is
        return std::string(utf8);
    return std::string(reinterpret_cast<const char*>(mapped), static_cast<size_t>(length));
}

// One bit per code point: set when the character is stable in any context (see isStable).
class StableTable {
public:
    StableTable()
        : bits_((kLastCodePoint + 1) / 64 + 1, ~uint64_t(0))
    {
        // Hangul syllables are stable; the vowel and trailing jamo compose with what precedes them.
        for (utf8proc_int32_t cp = 0x1161; cp <= 0x1175; ++cp)
            clear(cp);
        for (utf8proc_int32_t cp = 0x11A8; cp <= 0x11C2; ++cp)
            clear(cp);
        utf8proc_int32_t parts[32];
        for (utf8proc_int32_t cp = 0; cp <= kLastCodePoint; ++cp) {
            const utf8proc_property_t* property = utf8proc_get_property(cp);
            if (property->combining_class != 0)
                clear(cp);
            if (property->decomp_seqindex == UINT16_MAX)
                continue;
            utf8proc_int32_t last = 0;
            const utf8proc_ssize_t n = utf8proc_decompose_char(cp, parts, 32, UTF8PROC_DECOMPOSE, &last);
            if (n <= 1 && (n < 1 || parts[0] == cp))
                continue; // compatibility mappings only: NFC keeps the character
            // Every later part of a canonical decomposition may compose with what precedes it.
            for (utf8proc_ssize_t i = 1; i < n && i < 32; ++i)
                clear(parts[i]);
            char encoded[4];
            const auto size = utf8proc_encode_char(cp, reinterpret_cast<utf8proc_uint8_t*>(encoded));
            const std::string_view alone(encoded, static_cast<size_t>(size));
            if (composeUtf8(alone) != alone)
                clear(cp); // singletons and excluded compositions change on their own
        }
    }

    bool stable(uint32_t cp) const { return (bits_[cp >> 6] >> (cp & 63)) & 1; }

private:
    void clear(utf8proc_int32_t cp)
    {
        if (cp >= 0 && cp <= kLastCodePoint)
            bits_[static_cast<uint32_t>(cp) >> 6] &= ~(uint64_t(1) << (cp & 63));
    }

    std::vector<uint64_t> bits_;
};

const StableTable& stableTable()
{
    static const StableTable table;
    return table;
}

} // namespace

namespace {

// Calls `visit(offset, length, stable)` for each character of valid UTF-8; stops when it returns false.
template <typename Visit>
void forEachCharacter(std::string_view utf8, const Visit& visit)
{
    const StableTable& table = stableTable();
    const size_t n = utf8.size();
    for (size_t i = 0; i < n;) {
        const auto b0 = static_cast<unsigned char>(utf8[i]);
        if (b0 < 0x80) {
            if (!visit(i, 1, true))
                return;
            ++i;
            continue;
        }
        const size_t length = b0 < 0xE0 ? 2 : b0 < 0xF0 ? 3 : 4;
        uint32_t cp = b0 & (0x7F >> length);
        for (size_t k = 1; k < length && i + k < n; ++k)
            cp = (cp << 6) | (static_cast<unsigned char>(utf8[i + k]) & 0x3F);
        const bool stable = i + length <= n && cp <= static_cast<uint32_t>(kLastCodePoint) && table.stable(cp);
        if (!visit(i, std::min(length, n - i), stable))
            return;
        i += length;
    }
}

} // namespace

bool Nfc::isStable(std::string_view utf8)
{
    bool stable = true;
    forEachCharacter(utf8, [&](size_t, size_t, bool s) { return stable = s; });
    return stable;
}

void Nfc::prepare()
{
    stableTable();
}

bool Nfc::normalize(std::string_view utf8, std::string& out)
{
    // A stable character starts a stretch that NFC treats apart from what precedes it, so only
    // the stretches from the stable character before an unstable one to the next stable one are
    // composed; the rest is copied.
    size_t copied = 0;       // end of what `out` holds
    size_t lastStable = 0;   // start of the latest stable character at or after `copied`
    size_t pending = std::string_view::npos; // start of a stretch to compose
    bool changed = false;
    forEachCharacter(utf8, [&](size_t at, size_t, bool stable) {
        if (stable) {
            if (pending != std::string_view::npos) {
                out += composeUtf8(utf8.substr(pending, at - pending));
                pending = std::string_view::npos;
                copied = at;
            }
            lastStable = at;
        } else if (pending == std::string_view::npos) {
            if (!changed) {
                out.clear();
                changed = true;
            }
            pending = std::max(lastStable, copied);
            out.append(utf8.substr(copied, pending - copied));
        }
        return true;
    });
    if (!changed)
        return false;
    if (pending != std::string_view::npos)
        out += composeUtf8(utf8.substr(pending));
    else
        out.append(utf8.substr(copied));
    return true;
}

} // namespace moxly::rt
