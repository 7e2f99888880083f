#include "Platform/KeyboardLayout.h"

#include <QFile>
#include <QRegularExpression>
#include <mutex>
#include <xkbcommon/xkbcommon.h>

namespace moxly {

namespace {

// Virtual key code -> evdev code, for the keys whose meaning does not depend on the keyboard's shape.
const std::map<uint16_t, int>& keyTable()
{
    static const std::map<uint16_t, int> table = {
        {0, 30}, {1, 31}, {2, 32}, {3, 33}, {4, 35}, {5, 34}, {6, 44}, {7, 45}, {8, 46}, {9, 47},
        {11, 48}, {12, 16}, {13, 17}, {14, 18}, {15, 19}, {16, 21}, {17, 20}, {18, 2}, {19, 3},
        {20, 4}, {21, 5}, {22, 7}, {23, 6}, {24, 13}, {25, 10}, {26, 8}, {27, 12}, {28, 9},
        {29, 11}, {30, 27}, {31, 24}, {32, 22}, {33, 26}, {34, 23}, {35, 25}, {36, 28}, {37, 38},
        {38, 36}, {39, 40}, {40, 37}, {41, 39}, {42, 43}, {43, 51}, {44, 53}, {45, 49}, {46, 50},
        {47, 52}, {48, 15}, {49, 57}, {51, 14}, {53, 1}, {55, 125}, {56, 42}, {57, 58}, {58, 56},
        {59, 29}, {60, 54}, {61, 100}, {62, 97}, {54, 126},
        // keypad
        {65, 83}, {67, 55}, {69, 78}, {71, 69}, {75, 98}, {76, 96}, {78, 74}, {81, 117}, {82, 82},
        {83, 79}, {84, 80}, {85, 81}, {86, 75}, {87, 76}, {88, 77}, {89, 71}, {91, 72}, {92, 73},
        // function and navigation keys
        {122, 59}, {120, 60}, {99, 61}, {118, 62}, {96, 63}, {97, 64}, {98, 65}, {100, 66},
        {101, 67}, {109, 68}, {103, 87}, {111, 88}, {115, 102}, {116, 104}, {117, 111}, {119, 107},
        {121, 109}, {123, 105}, {124, 106}, {125, 108}, {126, 103},
    };
    return table;
}

constexpr int evdevGrave = 41;   // the key left of 1
constexpr int evdev102nd = 86;   // the extra ISO key beside the left Shift

std::mutex currentMutex;
std::shared_ptr<KeyboardLayout> installed;

// XKBLAYOUT="de,us" style lines of the Debian keyboard configuration.
QString keyboardSetting(const QString& name)
{
    QFile file(QStringLiteral("/etc/default/keyboard"));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QRegularExpression line(QStringLiteral("^\\s*%1\\s*=\\s*\"?([^\"\\n]*)\"?").arg(name),
                                  QRegularExpression::MultilineOption);
    const auto m = line.match(QString::fromUtf8(file.readAll()));
    return m.hasMatch() ? m.captured(1).trimmed() : QString();
}

QString firstOf(const QString& list) { return list.section(u',', 0, 0).trimmed(); }

} // namespace

std::optional<int> KeyboardLayout::evdevForKeyCode(uint16_t keyCode, bool iso)
{
    if (keyCode == 50)
        return iso ? evdev102nd : evdevGrave;
    if (keyCode == 10)
        return iso ? evdevGrave : evdev102nd;
    const auto& table = keyTable();
    auto it = table.find(keyCode);
    if (it == table.end())
        return std::nullopt;
    return it->second;
}

std::optional<uint16_t> KeyboardLayout::keyCodeForEvdev(int evdevCode, bool iso)
{
    if (evdevCode == evdevGrave)
        return iso ? 10 : 50;
    if (evdevCode == evdev102nd)
        return iso ? 50 : 10;
    for (const auto& [mac, evdev] : keyTable())
        if (evdev == evdevCode)
            return mac;
    return std::nullopt;
}

std::shared_ptr<KeyboardLayout> KeyboardLayout::current()
{
    std::lock_guard lock(currentMutex);
    if (!installed) {
        std::shared_ptr<KeyboardLayout> system = XkbKeyboardLayout::create();
        installed = system ? system : std::shared_ptr<KeyboardLayout>(FixedKeyboardLayout::us());
    }
    return installed;
}

void KeyboardLayout::setCurrent(std::shared_ptr<KeyboardLayout> layout)
{
    std::lock_guard lock(currentMutex);
    installed = std::move(layout);
}

// MARK: - FixedKeyboardLayout

std::shared_ptr<FixedKeyboardLayout> FixedKeyboardLayout::us(bool iso)
{
    // Evdev code -> unshifted character of the U.S. layout.
    static const std::map<int, QString> usByEvdev = [] {
        std::map<int, QString> m;
        const char* rows[] = {"1234567890-=", "qwertyuiop[]", "asdfghjkl;'`", "\\zxcvbnm,./"};
        const int starts[] = {2, 16, 30, 43};
        for (int r = 0; r < 4; ++r)
            for (int i = 0; rows[r][i]; ++i)
                m[starts[r] + i] = QString(QChar::fromLatin1(rows[r][i]));
        m[evdev102nd] = QStringLiteral("\\");
        m[57] = QStringLiteral(" ");
        m[55] = QStringLiteral("*");
        m[74] = QStringLiteral("-");
        m[78] = QStringLiteral("+");
        m[83] = QStringLiteral(".");
        m[98] = QStringLiteral("/");
        m[117] = QStringLiteral("=");
        const int keypadDigits[] = {82, 79, 80, 81, 75, 76, 77, 71, 72, 73};
        for (int d = 0; d < 10; ++d)
            m[keypadDigits[d]] = QString::number(d);
        return m;
    }();
    std::map<uint16_t, QString> chars;
    for (const auto& [evdev, text] : usByEvdev)
        if (auto code = keyCodeForEvdev(evdev, iso))
            chars[*code] = text;
    return std::make_shared<FixedKeyboardLayout>(iso, std::move(chars));
}

std::optional<QString> FixedKeyboardLayout::character(uint16_t keyCode) const
{
    auto it = characters_.find(keyCode);
    if (it == characters_.end())
        return std::nullopt;
    return it->second;
}

// MARK: - XkbKeyboardLayout

struct XkbKeyboardLayout::Handles {
    xkb_context* context = nullptr;
    xkb_keymap* keymap = nullptr;
    xkb_state* state = nullptr;
    std::mutex mutex; // xkb_state is not safe to use from several threads at once
    ~Handles()
    {
        if (state)
            xkb_state_unref(state);
        if (keymap)
            xkb_keymap_unref(keymap);
        if (context)
            xkb_context_unref(context);
    }
};

XkbKeyboardLayout::~XkbKeyboardLayout() = default;

std::shared_ptr<XkbKeyboardLayout> XkbKeyboardLayout::create(const QString& layoutArg, const QString& variantArg,
                                                             const QString& modelArg)
{
    auto pick = [](const QString& given, const char* env, const char* setting, const QString& fallback) {
        if (!given.isEmpty())
            return given;
        const QString fromEnv = qEnvironmentVariable(env);
        if (!fromEnv.isEmpty())
            return fromEnv;
        const QString fromFile = keyboardSetting(QString::fromLatin1(setting));
        return fromFile.isEmpty() ? fallback : fromFile;
    };
    const QString layout = firstOf(pick(layoutArg, "XKB_DEFAULT_LAYOUT", "XKBLAYOUT", QStringLiteral("us")));
    const QString variant = firstOf(pick(variantArg, "XKB_DEFAULT_VARIANT", "XKBVARIANT", QString()));
    const QString model = pick(modelArg, "XKB_DEFAULT_MODEL", "XKBMODEL", QStringLiteral("pc104"));

    std::shared_ptr<XkbKeyboardLayout> result(new XkbKeyboardLayout());
    result->handles_ = std::make_unique<Handles>();
    Handles& h = *result->handles_;
    h.context = xkb_context_new(XKB_CONTEXT_NO_FLAGS);
    if (!h.context)
        return nullptr;
    const QByteArray l = layout.toUtf8(), v = variant.toUtf8(), m = model.toUtf8();
    xkb_rule_names names{};
    names.model = m.constData();
    names.layout = l.constData();
    names.variant = v.isEmpty() ? nullptr : v.constData();
    h.keymap = xkb_keymap_new_from_names(h.context, &names, XKB_KEYMAP_COMPILE_NO_FLAGS);
    if (!h.keymap)
        return nullptr;
    h.state = xkb_state_new(h.keymap);
    if (!h.state)
        return nullptr;
    // ISO shape: the PC models with the extra key beside the left Shift.
    result->iso_ = model == QLatin1String("pc105") || model == QLatin1String("pc102") || model.contains(QLatin1String("iso"));
    return result;
}

std::optional<QString> XkbKeyboardLayout::character(uint16_t keyCode) const
{
    const auto evdev = evdevForKeyCode(keyCode, iso_);
    if (!evdev)
        return std::nullopt;
    std::lock_guard lock(handles_->mutex);
    const xkb_keycode_t code = xkb_keycode_t(*evdev + 8);
    const xkb_keysym_t sym = xkb_state_key_get_one_sym(handles_->state, code);
    if (sym == XKB_KEY_NoSymbol)
        return std::nullopt;
    // Dead keys produce no character of their own.
    if (sym >= XKB_KEY_dead_grave && sym <= XKB_KEY_dead_greek)
        return std::nullopt;
    char buffer[16];
    const int n = xkb_state_key_get_utf8(handles_->state, code, buffer, sizeof buffer);
    if (n <= 0 || n >= int(sizeof buffer))
        return std::nullopt;
    const QString text = QString::fromUtf8(buffer, n);
    // Control characters (Return, Tab, Escape, Backspace) are not names.
    if (text.size() == 1 && text.at(0).category() == QChar::Other_Control)
        return std::nullopt;
    return text;
}

} // namespace moxly
