// A field's font size as a toolkit writes it, read as the accessibility layer reads it, taken into
// a snapshot beside a caret box of any height, and drawn by the ghost's line search: the size read
// is finite, the snapshot's font is no larger than its caret's line can show, and the line
// search's picture stays within its bounds whatever the application says.
#include "FuzzSupport.h"

#include "Core/Field/AXTextSource.h"
#include "Core/Field/TextContext.h"
#include "Platform/Linux/AtspiFontSize.h"
#include "Platform/Sim/SimDesktop.h"
#include "Support/Scheduler.h"
#include "UI/Overlays/TextLineFinder.h"

#include <QGuiApplication>
#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <cmath>

using namespace moxly;

// Qt keeps its font database and every font engine it loaded, with their shaping and glyph
// caches, past the leak check at exit (a test program's application ends before it; this one's
// lives as long as the process). Without a symbolizer only the libraries can be named; what this
// program itself leaks is still reported, from its own frames.
extern "C" const char* __lsan_default_suppressions()
{
    return "leak:libQt6Gui\nleak:libQt6Core\nleak:libharfbuzz\nleak:libfreetype\n";
}

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    static QGuiApplication app(*argc, *argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzedDataProvider in(data, size);
    const auto bare = in.ConsumeBool() ? AtspiFontSize::BareNumber::CutPixels : AtspiFontSize::BareNumber::Points;
    const double lineHeight = in.ConsumeFloatingPointInRange<double>(1, 500);
    const double characterWidth = in.ConsumeFloatingPointInRange<double>(1, 400);
    const QString text = QString::fromUtf8(in.ConsumeRandomLengthString(64));
    const QString written = QString::fromUtf8(in.ConsumeRemainingBytesAsString());

    const double pixels = AtspiFontSize::logicalPixels(written, bare);
    FUZZ_CHECK(std::isfinite(pixels) && pixels >= 0, written.toStdString());
    if (pixels == 0 || text.isEmpty())
        return 0;

    SimDesktop sim;
    VirtualScheduler clock;
    sim.setClock(&clock);
    SimApp& app = sim.addApp(QStringLiteral("Fuzz"), QStringLiteral("org.example.Fuzz"));
    SimElement& window = app.addWindow(QStringLiteral("Window"), QRectF(100, 100, 800, 600));
    SimElement& field = window.addTextArea(text, QRectF(120, 140, 600, 300));
    field.select(text.size());
    field.setCharacterSize(characterWidth, lineHeight).setFont(QStringLiteral("DejaVu Sans"), pixels);
    sim.focus(field);
    AXTextSource source(sim, clock);
    source.start();
    const std::optional<TextContext> ctx = source.snapshot();
    if (!ctx || !ctx->font)
        return 0;
    // Without a caret the bound is a line of 16.
    const double caretHeight = ctx->caretRect ? ctx->caretRect->height() : 16;
    FUZZ_CHECK(ctx->font->pointSizeF() <= AXTextSource::largestFontPerCaretHeight * caretHeight * 0.75 * (1 + 1e-9),
               std::to_string(ctx->font->pointSizeF()) + " beside " + std::to_string(caretHeight));
    if (!ctx->caretRect)
        return 0;

    const QRect caret = ctx->caretRect->toAlignedRect();
    QPoint origin;
    const QImage glyphs = TextLineFinder::draw(TextLineFinder::tail(ctx->textBefore), *ctx->font, caret, origin);
    const int highest = std::min(TextLineFinder::maxHeightPerCaret * std::max(caret.height(), 1), TextLineFinder::maxHeight) + 3;
    FUZZ_CHECK(glyphs.height() <= highest && glyphs.width() <= TextLineFinder::maxWidth + 3,
               std::to_string(glyphs.width()) + "x" + std::to_string(glyphs.height()));
    return 0;
}
