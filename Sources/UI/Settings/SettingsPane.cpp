#include "UI/Settings/SettingsPane.h"

#include "UI/Design/Theme.h"

namespace moxly::SettingsPanes {

namespace {

struct Info {
    SettingsPane pane;
    const char* raw;
    const char* title;
    const char* symbol;
};

const Info infos[] = {
    {SettingsPane::general, "general", "General", "gearshape.fill"},
    {SettingsPane::model, "model", "Model", "cpu.fill"},
    {SettingsPane::completions, "completions", "Completions", "text.cursor"},
    {SettingsPane::corrections, "corrections", "Corrections", "checkmark.seal.fill"},
    {SettingsPane::shortcuts, "shortcuts", "Shortcuts", "keyboard.fill"},
    {SettingsPane::personalization, "personalization", "Personalization", "person.text.rectangle.fill"},
    {SettingsPane::context, "context", "Context", "eye.fill"},
    {SettingsPane::apps, "apps", "Apps & Websites", "square.grid.2x2.fill"},
    {SettingsPane::statistics, "statistics", "Statistics", "chart.bar.xaxis"},
    {SettingsPane::about, "about", "About", "info.circle.fill"},
};

const Info& info(SettingsPane pane) { return infos[int(pane)]; }

} // namespace

const QList<SettingsPane>& all()
{
    static const QList<SettingsPane> panes = [] {
        QList<SettingsPane> list;
        for (const Info& i : infos)
            list << i.pane;
        return list;
    }();
    return panes;
}

QString rawValue(SettingsPane pane) { return QString::fromLatin1(info(pane).raw); }

std::optional<SettingsPane> fromRawValue(const QString& raw)
{
    for (const Info& i : infos)
        if (raw == QLatin1String(i.raw))
            return i.pane;
    return std::nullopt;
}

QString title(SettingsPane pane) { return QString::fromLatin1(info(pane).title); }

QString symbol(SettingsPane pane) { return QString::fromLatin1(info(pane).symbol); }

QColor tint(SettingsPane pane)
{
    switch (pane) {
    case SettingsPane::general: return Theme::white(0.5);
    case SettingsPane::model: return Theme::rgb(0.55, 0.40, 0.95);
    case SettingsPane::completions: return Theme::rgb(0.25, 0.52, 1.0);
    case SettingsPane::corrections: return Theme::good();
    case SettingsPane::shortcuts: return Theme::indigo();
    case SettingsPane::personalization: return Theme::rgb(0.97, 0.36, 0.55);
    case SettingsPane::context: return Theme::rgb(0.12, 0.72, 0.78);
    case SettingsPane::apps: return Theme::warn();
    case SettingsPane::statistics: return Theme::rgb(0.36, 0.78, 0.30);
    case SettingsPane::about: return Theme::violet();
    }
    return Theme::white(0.5);
}

} // namespace moxly::SettingsPanes
