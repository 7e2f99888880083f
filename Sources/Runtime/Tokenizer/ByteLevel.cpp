#include "Runtime/Tokenizer/ByteLevel.h"

#include <unordered_map>

namespace moxly::rt {

namespace {

void appendCodePoint(std::string& out, uint32_t cp)
{
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

struct Alphabet {
    std::array<std::string, 256> chars;
    std::unordered_map<uint32_t, uint8_t> bytes; // code point -> byte

    Alphabet()
    {
        uint32_t next = 256;
        for (uint32_t b = 0; b < 256; ++b) {
            const bool printable = (b >= 0x21 && b <= 0x7E) || (b >= 0xA1 && b <= 0xAC) || b >= 0xAE;
            const uint32_t cp = printable ? b : next++;
            appendCodePoint(chars[b], cp);
            bytes.emplace(cp, static_cast<uint8_t>(b));
        }
    }
};

const Alphabet& alphabet()
{
    static const Alphabet instance;
    return instance;
}

// At `i`: the length of the well-formed character there (> 0), or the negated length of the
// maximal ill-formed subsequence to replace by one U+FFFD.
int stepUtf8(std::string_view s, size_t i)
{
    const auto b0 = static_cast<unsigned char>(s[i]);
    if (b0 < 0x80)
        return 1;
    int need;
    unsigned char lo = 0x80, hi = 0xBF;
    if (b0 >= 0xC2 && b0 <= 0xDF) {
        need = 1;
    } else if (b0 >= 0xE0 && b0 <= 0xEF) {
        need = 2;
        if (b0 == 0xE0) lo = 0xA0;
        if (b0 == 0xED) hi = 0x9F;
    } else if (b0 >= 0xF0 && b0 <= 0xF4) {
        need = 3;
        if (b0 == 0xF0) lo = 0x90;
        if (b0 == 0xF4) hi = 0x8F;
    } else {
        return -1;
    }
    int have = 0;
    for (; have < need; ++have) {
        if (i + 1 + have >= s.size())
            return -(1 + have);
        const auto b = static_cast<unsigned char>(s[i + 1 + have]);
        const unsigned char low = have == 0 ? lo : 0x80;
        const unsigned char high = have == 0 ? hi : 0xBF;
        if (b < low || b > high)
            return -(1 + have);
    }
    return 1 + need;
}

} // namespace

const std::string& ByteLevel::charOf(uint8_t byte)
{
    return alphabet().chars[byte];
}

std::optional<std::string> ByteLevel::toBytes(std::string_view text)
{
    const auto& bytes = alphabet().bytes;
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size();) {
        const int step = stepUtf8(text, i);
        if (step < 0)
            return std::nullopt;
        uint32_t cp = static_cast<unsigned char>(text[i]);
        if (step > 1) {
            cp &= 0xFF >> (step + 1);
            for (int k = 1; k < step; ++k)
                cp = (cp << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3F);
        }
        const auto it = bytes.find(cp);
        if (it == bytes.end())
            return std::nullopt;
        out += static_cast<char>(it->second);
        i += step;
    }
    return out;
}

std::string ByteLevel::fromBytes(std::string_view raw)
{
    std::string out;
    out.reserve(raw.size() * 2);
    for (char c : raw)
        out += charOf(static_cast<uint8_t>(c));
    return out;
}

size_t validUtf8Prefix(std::string_view bytes)
{
    size_t i = 0;
    while (i < bytes.size()) {
        if (static_cast<unsigned char>(bytes[i]) < 0x80) {
            ++i;
            continue;
        }
        const int step = stepUtf8(bytes, i);
        if (step < 0)
            return i;
        i += step;
    }
    return i;
}

void appendRepairedUtf8(std::string& out, std::string_view bytes)
{
    size_t i = 0;
    while (i < bytes.size()) {
        const size_t good = validUtf8Prefix(bytes.substr(i));
        out.append(bytes.data() + i, good);
        i += good;
        if (i < bytes.size()) {
            out += "\xEF\xBF\xBD";
            i += static_cast<size_t>(-stepUtf8(bytes, i));
        }
    }
}

std::string repairUtf8(std::string_view bytes)
{
    if (validUtf8Prefix(bytes) == bytes.size())
        return std::string(bytes);
    std::string out;
    out.reserve(bytes.size() + 8);
    appendRepairedUtf8(out, bytes);
    return out;
}

} // namespace moxly::rt
