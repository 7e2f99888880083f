// The text an application gives the accessibility bus (UTF-8, any bytes) and the conversions
// between the bus's offsets (characters, Firefox's padding after an emoji among them) and the
// layer's UTF-16 units. Every character of valid text is kept, a zero-width no-break space at any
// place too; every offset converts into range, and back to where it came from.
#include "FuzzSupport.h"

#include "Platform/Linux/AtspiElementRef.h"

#include <glib.h>
#include <string>

using namespace moxly;

namespace {

constexpr size_t kMaxBytes = 512;
constexpr char16_t kPadding = 0xFEFF;

bool boundary(const QString& s, qint64 u)
{
    return u <= 0 || u >= s.size() || !(s.at(u).isLowSurrogate() && s.at(u - 1).isHighSurrogate());
}

// The code points of `text` (a surrogate pair is one).
qint64 points(const QString& text)
{
    qint64 n = 0;
    for (qint64 i = 0; i < text.size(); ++i)
        if (boundary(text, i))
            ++n;
    return n;
}

void checkConversions(const QString& text, bool unpadded)
{
    const QString shown = unpadded ? AtspiElementRef::unpadded(text) : text;
    const qint64 n = points(text);
    const std::string what = (unpadded ? "unpadded " : "plain ") + text.toStdString();
    qint64 previous = 0;
    // The bus's offsets: where the text's i-th code point begins.
    qint64 unit = 0;
    for (qint64 p = 0; p <= n; ++p) {
        const qint64 u = AtspiElementRef::utf16Offset(text, p, unpadded);
        FUZZ_CHECK(u >= 0 && u <= shown.size(), what);
        FUZZ_CHECK(u >= previous, what);
        FUZZ_CHECK(boundary(shown, u), what);
        previous = u;
        const qint64 back = AtspiElementRef::pointOffset(text, u, unpadded);
        // Back where it was, or past padding only (a place just before Firefox's padding is the
        // same place of the page's text as the one after it).
        FUZZ_CHECK(back >= p && back <= n, what);
        qint64 at = unit;
        for (qint64 q = p; q < back; ++q) {
            FUZZ_CHECK(unpadded && text.at(at) == kPadding, what);
            at += 1;
        }
        if (p < n)
            unit += text.at(unit).isHighSurrogate() && unit + 1 < text.size() && text.at(unit + 1).isLowSurrogate() ? 2 : 1;
    }
    FUZZ_CHECK(AtspiElementRef::utf16Offset(text, n + 7, unpadded) == shown.size(), what);
    FUZZ_CHECK(AtspiElementRef::utf16Offset(text, -3, unpadded) == 0, what);
    // The layer's offsets, at every character's edge, go to the bus and back unchanged.
    for (qint64 u = 0; u <= shown.size(); ++u) {
        if (!boundary(shown, u))
            continue;
        const qint64 p = AtspiElementRef::pointOffset(text, u, unpadded);
        FUZZ_CHECK(p >= 0 && p <= n, what);
        FUZZ_CHECK(AtspiElementRef::utf16Offset(text, p, unpadded) == u, what);
    }
    FUZZ_CHECK(AtspiElementRef::pointOffset(text, shown.size() + 7, unpadded) <= n, what);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > kMaxBytes)
        return 0;
    // As the bus delivers it: a C string.
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    const char* utf8 = bytes.c_str();
    const QString text = AtspiElementRef::busText(utf8);
    if (g_utf8_validate(utf8, -1, nullptr)) {
        FUZZ_CHECK(text.toUtf8() == QByteArray(utf8), bytes);
        FUZZ_CHECK(points(text) == qint64(g_utf8_strlen(utf8, -1)), bytes);
    }
    checkConversions(text, false);
    checkConversions(text, true);
    return 0;
}
