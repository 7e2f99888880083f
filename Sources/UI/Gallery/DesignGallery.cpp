// The design system's gallery entries: palette, type, symbols, brand views, cards, rows and
// controls, and a whole pane built from them.
#include "UI/Components/Aurora.h"
#include "UI/Components/Badge.h"
#include "UI/Components/BrandButton.h"
#include "UI/Components/BrandMark.h"
#include "UI/Components/BrandSegmented.h"
#include "UI/Components/Card.h"
#include "UI/Components/IconTile.h"
#include "UI/Components/KeyCapView.h"
#include "UI/Components/Mascot.h"
#include "UI/Components/PaneScaffold.h"
#include "UI/Components/RowDivider.h"
#include "UI/Components/SectionLabel.h"
#include "UI/Components/SettingRow.h"
#include "UI/Components/ThemedLabel.h"
#include "UI/Components/Toggle.h"
#include "UI/Components/ToggleRow.h"
#include "UI/Design/Appearance.h"
#include "UI/Design/SymbolIcon.h"
#include "UI/Design/Theme.h"
#include "UI/Design/Typography.h"
#include "UI/Gallery/Gallery.h"

#include <QApplication>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>

namespace moxly {

namespace {

// An Aurora with a padded column to lay samples out on.
struct Sheet {
    Aurora* root = new Aurora;
    QVBoxLayout* column = new QVBoxLayout(root);
    Sheet(int margin = 28, int spacing = 14)
    {
        column->setContentsMargins(margin, margin, margin, margin);
        column->setSpacing(spacing);
    }
    QHBoxLayout* row(int spacing = 12)
    {
        auto* r = new QHBoxLayout;
        r->setSpacing(spacing);
        column->addLayout(r);
        return r;
    }
};

ThemedLabel* caption(const QString& text) { return new ThemedLabel(text, Typography::style(TextStyle::caption), Tone::secondary); }

// Swatches of the brand and adaptive colours.
class PaletteSample : public QWidget {
protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        Aurora::paint(p, size(), Appearance::current());
        const std::vector<std::pair<QString, QColor>> brand = {
            {"indigo", Theme::indigo()}, {"violet", Theme::violet()}, {"good", Theme::good()}, {"warn", Theme::warn()},
            {"bad", Theme::bad()}, {"biscuit", Theme::biscuit()}, {"bark", Theme::bark()}, {"bubblegum", Theme::bubblegum()}};
        const std::vector<std::pair<QString, QColor>> adaptive = {
            {"primary", Theme::primary()}, {"secondary", Theme::secondary()}, {"tertiary", Theme::tertiary()},
            {"quaternary", Theme::quaternary()}, {"window", Theme::windowBackground()}, {"text bg", Theme::textBackground()},
            {"separator", Theme::separator()}, {"accent", Theme::accent()}};
        auto strip = [&](const auto& list, qreal y) {
            for (size_t i = 0; i < list.size(); ++i) {
                const QRectF sw(24 + i * 84, y, 72, 52);
                p.setPen(Theme::separator());
                p.setBrush(list[i].second);
                p.drawRoundedRect(sw, 12, 12);
                p.setPen(Theme::secondary());
                p.setFont(Typography::style(TextStyle::caption, QFont::Medium));
                p.drawText(QRectF(sw.left(), sw.bottom() + 4, sw.width(), 16), Qt::AlignHCenter, list[i].first);
            }
        };
        strip(brand, 24);
        strip(adaptive, 116);
    }
};

// Every symbol in a grid with its name.
// Every symbol, eight to a row, as many rows as they take.
class SymbolSheet : public QWidget {
public:
    static constexpr int cols = 8, rowHeight = 66, margin = 16;
    QSize sizeHint() const override
    {
        const int rows = int((SymbolIcon::names().size() + cols - 1) / cols);
        return {720, 2 * margin + rows * rowHeight};
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        Aurora::paint(p, size(), Appearance::current());
        const QStringList names = SymbolIcon::names();
        const qreal cw = (width() - 2 * margin) / qreal(cols), ch = rowHeight;
        for (int i = 0; i < names.size(); ++i) {
            const qreal x = margin + (i % cols) * cw, y = margin + (i / cols) * ch;
            SymbolIcon::paint(p, QRectF(x + cw / 2 - 14, y + 4, 28, 28), names[i], Theme::primary());
            p.setPen(Theme::secondary());
            p.setFont(Typography::system(8.5));
            p.drawText(QRectF(x + 2, y + 36, cw - 4, 26), Qt::AlignHCenter | Qt::AlignTop | Qt::TextWrapAnywhere, names[i]);
        }
    }
};

QWidget* typographySample(const UiServices&)
{
    Sheet s(28, 8);
    s.column->addWidget(new ThemedLabel(QStringLiteral("Rounded heavy 32 · Welcome to Moxly"), Typography::rounded(32, QFont::Black)));
    s.column->addWidget(new ThemedLabel(QStringLiteral("Rounded medium 14 · Your words, finished for you"), Typography::rounded(14, QFont::Medium), Tone::secondary));
    const std::vector<std::pair<QString, TextStyle>> styles = {
        {"title2 17", TextStyle::title2}, {"title3 15", TextStyle::title3}, {"body 13", TextStyle::body},
        {"callout 12", TextStyle::callout}, {"caption 10", TextStyle::caption}};
    for (const auto& [name, style] : styles)
        s.column->addWidget(new ThemedLabel(name + QStringLiteral(" · The quick brown fox jumps over the lazy dog 🐶"), Typography::style(style)));
    s.column->addWidget(new ThemedLabel(QStringLiteral("Mono 12 · moxly --selftest-logic"), Typography::mono(12)));
    s.column->addWidget(new ThemedLabel(QStringLiteral("Rounded bold 13 · Continue"), Typography::rounded(13, QFont::Bold)));
    s.column->addStretch(1);
    return s.root;
}

QWidget* brandSample(const UiServices& services)
{
    Sheet s(36, 24);
    auto* row = s.row(40);
    row->addStretch(1);
    for (auto* w : std::initializer_list<QWidget*>{new Mascot(services, 72, true), new Mascot(services, 120, false),
                                                   new BrandMark(services, 96)})
        row->addWidget(w, 0, Qt::AlignBottom);
    row->addStretch(1);
    auto* names = s.row(40);
    names->addStretch(1);
    names->addWidget(caption(QStringLiteral("Mascot 72, rocking")));
    names->addWidget(caption(QStringLiteral("Mascot 120")));
    names->addWidget(caption(QStringLiteral("BrandMark 96")));
    names->addStretch(1);
    s.column->addStretch(1);
    return s.root;
}

QWidget* settingsCard(const UiServices&)
{
    auto* card = new Card(0);
    card->addWidget(new SettingRow(QStringLiteral("accessibility"), Theme::rgb(0.25, 0.52, 1.0),
                                   QStringLiteral("Accessibility access granted"),
                                   QStringLiteral("Moxly can see where you're typing and show completions there."),
                                   new Badge(QStringLiteral("On"), Badge::Kind::good)));
    card->addWidget(new RowDivider);
    card->addWidget(new SettingRow(QStringLiteral("rectangle.dashed.badge.record"), Theme::violet(),
                                   QStringLiteral("Screen capture"), std::nullopt,
                                   new BrandButton(QStringLiteral("Open Settings"), false)));
    card->addWidget(new RowDivider);
    card->addWidget(new ToggleRow(QStringLiteral("power"), Theme::white(0.5), QStringLiteral("Launch at login"), std::nullopt, true));
    card->addWidget(new RowDivider);
    card->addWidget(new ToggleRow(QStringLiteral("brain.head.profile"), Theme::good(), QStringLiteral("Learn as I type"),
                                  QStringLiteral("Names and phrases you use stay on this computer and make suggestions fit better."), false));
    return card;
}

QWidget* cardsSample(const UiServices& services)
{
    Sheet s;
    s.column->addWidget(new SectionLabel(QStringLiteral("Setup")));
    s.column->addWidget(settingsCard(services));
    s.column->addWidget(new SectionLabel(QStringLiteral("Shortcuts")));
    auto* keys = new Card(16);
    auto* keyRow = new QHBoxLayout;
    keyRow->setSpacing(8);
    for (const char* k : {"tab", "ctrl", "alt", "esc", "enter", "→"})
        keyRow->addWidget(new KeyCapView(QString::fromUtf8(k)));
    keyRow->addStretch(1);
    keys->column()->addLayout(keyRow);
    s.column->addWidget(keys);
    s.column->addStretch(1);
    return s.root;
}

void press(QAbstractButton* b)
{
    const QPointF c = QRectF(b->rect()).center();
    QMouseEvent e(QEvent::MouseButtonPress, c, b->mapToGlobal(c), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(b, &e);
}

QWidget* controlsSample(const UiServices&)
{
    Sheet s(28, 16);
    auto* buttons = s.row(14);
    auto* held = new BrandButton(QStringLiteral("Held down"), true);
    auto* off = new BrandButton(QStringLiteral("Disabled"), true);
    off->setEnabled(false);
    for (auto* b : {new BrandButton(QStringLiteral("Continue"), true), held, new BrandButton(QStringLiteral("Not now"), false), off})
        buttons->addWidget(b, 0, Qt::AlignVCenter);
    buttons->addStretch(1);
    auto* seg = new BrandSegmented({{QStringLiteral("off"), QStringLiteral("Off")}, {QStringLiteral("suggest"), QStringLiteral("Suggest")},
                                    {QStringLiteral("auto"), QStringLiteral("Automatic")}},
                                   QStringLiteral("suggest"));
    auto* none = new BrandSegmented({{1, QStringLiteral("Short")}, {2, QStringLiteral("Medium")}, {3, QStringLiteral("Long")}}, 9);
    s.column->addWidget(seg);
    s.column->addWidget(none);
    auto* toggles = s.row(14);
    auto* on = new Toggle;
    on->setChecked(true);
    auto* dim = new Toggle;
    dim->setEnabled(false);
    for (auto* t : {on, new Toggle, dim})
        toggles->addWidget(t);
    toggles->addSpacing(20);
    toggles->addWidget(new Badge(QStringLiteral("Ready"), Badge::Kind::good));
    toggles->addWidget(new Badge(QStringLiteral("Downloading"), Badge::Kind::warn));
    toggles->addWidget(new Badge(QStringLiteral("Failed"), Badge::Kind::bad));
    toggles->addWidget(new Badge(QStringLiteral("Not installed"), Badge::Kind::neutral));
    toggles->addStretch(1);
    auto* tiles = s.row(14);
    const std::vector<std::pair<QString, QColor>> list = {
        {"cpu.fill", Theme::indigo()}, {"hare.fill", Theme::rgb(0.12, 0.72, 0.78)}, {"brain.head.profile.fill", Theme::violet()},
        {"keyboard.fill", Theme::warn()}, {"lock.shield.fill", Theme::good()}, {"exclamationmark.triangle.fill", Theme::bad()}};
    for (const auto& [sym, tint] : list)
        tiles->addWidget(new IconTile(sym, tint, 38));
    tiles->addWidget(new IconTile(QStringLiteral("sparkles"), Theme::violet(), 68));
    tiles->addStretch(1);
    s.column->addStretch(1);
    // Held down once it is on screen.
    QMetaObject::invokeMethod(held, [held] { press(held); }, Qt::QueuedConnection);
    return s.root;
}

QWidget* paneSample(const UiServices& services, bool full)
{
    auto* aurora = new Aurora;
    auto* layout = new QVBoxLayout(aurora);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* pane = full ? new PaneScaffold(services, QStringLiteral("General"), QStringLiteral("How Moxly behaves on this computer"), true)
                      : new PaneScaffold(services, QStringLiteral("Shortcuts"), QString(), false);
    layout->addWidget(pane);
    pane->addContent(new SectionLabel(QStringLiteral("Setup")));
    pane->addContent(settingsCard(services));
    if (full) {
        pane->addContent(new SectionLabel(QStringLiteral("Fixes")));
        auto* card = new Card(16);
        card->addWidget(new BrandSegmented({{QStringLiteral("off"), QStringLiteral("Off")}, {QStringLiteral("suggest"), QStringLiteral("Suggest")},
                                            {QStringLiteral("auto"), QStringLiteral("Automatic")}},
                                           QStringLiteral("auto")));
        pane->addContent(card);
    }
    return aurora;
}

} // namespace

void registerDesignGallery(Gallery& g)
{
    g.add(QStringLiteral("Design/Palette"), {720, 200}, [](const UiServices&) { return new PaletteSample; });
    g.add(QStringLiteral("Design/Typography"), {720, 380}, typographySample);
    g.add(QStringLiteral("Design/Symbols"), {720, 0}, [](const UiServices&) { return new SymbolSheet; });
    g.add(QStringLiteral("Design/BrandViews"), {600, 300}, brandSample);
    g.add(QStringLiteral("Design/Cards"), {560, 520}, cardsSample);
    g.add(QStringLiteral("Design/Controls"), {620, 360}, controlsSample);
    g.add(QStringLiteral("Design/Pane"), {900, 660}, [](const UiServices& s) { return paneSample(s, true); });
    g.add(QStringLiteral("Design/PaneWithoutSubtitle"), {700, 420}, [](const UiServices& s) { return paneSample(s, false); });
}

} // namespace moxly
