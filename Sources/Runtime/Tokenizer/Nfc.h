#pragma once
// Canonical composition (NFC) with a fast path for text that it leaves unchanged.
#include <string>
#include <string_view>

namespace moxly::rt {

class Nfc {
public:
    // True when NFC certainly leaves `utf8` (valid UTF-8) unchanged: every character is
    // unchanged on its own, does not reorder and cannot compose with the one before it.
    static bool isStable(std::string_view utf8);
    // When NFC may change `utf8` (valid UTF-8), puts its NFC form in `out` and answers true;
    // answers false, leaving `out` alone, when `utf8` is stable.
    static bool normalize(std::string_view utf8, std::string& out);
    // Builds the stability table now rather than on the first non-ASCII text.
    static void prepare();
};

} // namespace moxly::rt
