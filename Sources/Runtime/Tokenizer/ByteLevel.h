#pragma once
// The byte-level alphabet of BPE vocabularies (every byte shown as one printable character) and
// UTF-8 repair.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace moxly::rt {

class ByteLevel {
public:
    // The UTF-8 form of the character that stands for `byte` in vocabulary strings.
    static const std::string& charOf(uint8_t byte);
    // The raw bytes a vocabulary string stands for; none when a character is outside the alphabet.
    static std::optional<std::string> toBytes(std::string_view tokenText);
    // The vocabulary string for raw bytes.
    static std::string fromBytes(std::string_view bytes);
};

// Length of the valid UTF-8 prefix of `bytes`.
size_t validUtf8Prefix(std::string_view bytes);
// `bytes` with every maximal ill-formed subsequence replaced by U+FFFD (valid input is returned as is).
std::string repairUtf8(std::string_view bytes);
// Appends the repaired form of `bytes` to `out`.
void appendRepairedUtf8(std::string& out, std::string_view bytes);

} // namespace moxly::rt
