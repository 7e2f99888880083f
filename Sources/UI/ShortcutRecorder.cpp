#include "UI/ShortcutRecorder.h"
#include "UI/Design/Beep.h"
#include "UI/Design/KeyLegend.h"
#include "UI/Design/Shapes.h"
#include "UI/Design/SymbolIcon.h"
#include "UI/Design/Theme.h"
#include "UI/Design/Typography.h"
#include "UI/KeyTranslation.h"
#include "Support/TextUtil.h"
#include <QApplication>
#include <map>
#include <algorithm>
#include <QFontMetricsF>
#include <QKeyEvent>
#include <QPainter>
#include <QPointer>

namespace moxly {

namespace {

const QString kRecordingText = QStringLiteral("Type shortcut…");
const QString kRecordingSymbol = QStringLiteral("record.circle");
constexpr uint16_t kEscape = 53;

QFont labelFont()
{
    return Typography::rounded(Typography::size(TextStyle::body), QFont::Medium);
}

} // namespace

// Sees every event the application dispatches while recording and swallows key presses (and the
// shortcut look-up that precedes each), handing each press to the recorder once.
class ShortcutRecorder::Monitor final : public QObject {
public:
    explicit Monitor(ShortcutRecorder& recorder) : recorder_(recorder) { qApp->installEventFilter(this); }
    ~Monitor() override { qApp->removeEventFilter(this); }

    bool eventFilter(QObject*, QEvent* event) override
    {
        switch (event->type()) {
        case QEvent::ShortcutOverride:
            // Accepted: the key is not taken as a shortcut and comes as a key press, eaten below.
            event->accept();
            return true;
        case QEvent::KeyPress:
            recorder_.keyPressed(static_cast<const QKeyEvent&>(*event));
            return true;
        default:
            return false;
        }
    }

private:
    ShortcutRecorder& recorder_;
};

ShortcutRecorder* ShortcutRecorder::active_ = nullptr;

const QString ShortcutRecorder::needsModifierText =
    QStringLiteral("Add Ctrl, Alt or Super: a key on its own would be taken from every application.");
const QString ShortcutRecorder::typingKeyText =
    QStringLiteral("Letters, digits, Space and Enter are needed for typing: choose another key or add Ctrl, Alt or Super.");

QString ShortcutRecorder::keyInProse(const Shortcut& shortcut)
{
    // A punctuation key reads as a speck in a sentence: its name follows it.
    static const std::map<QString, QString> names = {
        {QStringLiteral("`"), QStringLiteral("backtick")},      {QStringLiteral("'"), QStringLiteral("apostrophe")},
        {QStringLiteral("-"), QStringLiteral("minus")},         {QStringLiteral("="), QStringLiteral("equals")},
        {QStringLiteral("["), QStringLiteral("left bracket")},  {QStringLiteral("]"), QStringLiteral("right bracket")},
        {QStringLiteral("\\"), QStringLiteral("backslash")},    {QStringLiteral(";"), QStringLiteral("semicolon")},
        {QStringLiteral(","), QStringLiteral("comma")},         {QStringLiteral("."), QStringLiteral("period")},
        {QStringLiteral("/"), QStringLiteral("slash")},         {QStringLiteral("\u00A7"), QStringLiteral("section sign")},
    };
    const QString shown = shortcut.displayString();
    const auto name = names.find(Shortcut::keyName(shortcut.keyCode));
    return name == names.end() ? shown : shown + QStringLiteral(" (") + name->second + u')';
}

QString ShortcutRecorder::takenText(const Shortcut& shortcut, const QString& holder)
{
    return keyInProse(shortcut) + QStringLiteral(" is already the shortcut for \u201C") + holder
        + QStringLiteral("\u201D.");
}

bool ShortcutRecorder::isTypingKey(uint16_t keyCode)
{
    // Return, keypad Enter, Space and the keypad's digits, then whatever the layout types.
    static constexpr uint16_t fixed[] = {36, 76, 49, 82, 83, 84, 85, 86, 87, 88, 89, 91, 92};
    if (std::find(std::begin(fixed), std::end(fixed), keyCode) != std::end(fixed))
        return true;
    const std::optional<QString> character = Shortcut::characterForKeyCode(keyCode);
    return character && TextUtil::isLetterOrNumber(*character);
}

ShortcutRecorder::Outcome ShortcutRecorder::decide(uint16_t keyCode, uint64_t flags, bool allowsUnmodified,
                                                   const Holder& holder)
{
    const Shortcut::Mods mods = Shortcut::Mods::fromFlags(flags);
    if (keyCode == kEscape && mods.isEmpty())
        return {Outcome::cancel, {}, {}};
    const Shortcut::Mods required{Shortcut::command, Shortcut::option, Shortcut::control};
    const bool bare = mods.isDisjoint(required);
    if (bare && !allowsUnmodified)
        return {Outcome::refuse, {}, needsModifierText};
    if (bare && isTypingKey(keyCode))
        return {Outcome::refuse, {}, typingKeyText};
    const Shortcut shortcut(keyCode, mods);
    if (holder) {
        const QString other = holder(shortcut);
        if (!other.isEmpty())
            return {Outcome::refuse, {}, takenText(shortcut, other)};
    }
    return {Outcome::record, shortcut, {}};
}

ShortcutRecorder::ShortcutRecorder(const Shortcut& shortcut, bool allowsUnmodified, QWidget* parent)
    : ShortcutRecorder(shortcut, allowsUnmodified, KeyTap::shared(), SystemBeep::shared(), parent)
{
}

ShortcutRecorder::ShortcutRecorder(const Shortcut& shortcut, bool allowsUnmodified, KeyTap& tap, Beep& beep,
                                   QWidget* parent)
    : QAbstractButton(parent), tap_(tap), beep_(beep), shortcut_(shortcut), allowsUnmodified_(allowsUnmodified)
{
    setAccessibleName(labelText());
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    connect(this, &QAbstractButton::clicked, this, &ShortcutRecorder::toggle);
}

ShortcutRecorder::~ShortcutRecorder()
{
    stopRecording();
}

void ShortcutRecorder::setShortcut(const Shortcut& shortcut)
{
    if (shortcut == shortcut_)
        return;
    shortcut_ = shortcut;
    setAccessibleName(labelText());
    updateGeometry();
    update();
    emit shortcutChanged(shortcut_);
}

void ShortcutRecorder::toggle()
{
    if (recording_)
        stopRecording();
    else
        startRecording();
}

void ShortcutRecorder::startRecording()
{
    if (recording_)
        return;
    if (active_ && active_ != this)
        active_->stopRecording();
    active_ = this;
    recording_ = true;
    refusal_.clear();
    tap_.setRecordingShortcut(true);
    monitor_ = std::make_unique<Monitor>(*this);
    applicationState_ = connect(qApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
        if (state != Qt::ApplicationActive)
            stopRecording();
    });
    setAccessibleName(labelText());
    setAccessibleDescription(QString());
    updateGeometry();
    update();
    emit recordingChanged(true);
}

void ShortcutRecorder::stopRecording()
{
    if (!recording_)
        return;
    tap_.setRecordingShortcut(false);
    leaveRecording();
}

void ShortcutRecorder::finishRecording(const std::optional<Shortcut>& recorded)
{
    leaveRecording();
    const QPointer<ShortcutRecorder> self(this);
    tap_.endRecordingShortcut([self, recorded] {
        if (self && recorded)
            self->setShortcut(*recorded);
    });
}

void ShortcutRecorder::leaveRecording()
{
    recording_ = false;
    refusal_.clear();
    if (active_ == this)
        active_ = nullptr;
    monitor_.reset();
    disconnect(applicationState_);
    setAccessibleName(labelText());
    setAccessibleDescription(QString());
    updateGeometry();
    update();
    emit recordingChanged(false);
}

void ShortcutRecorder::keyPressed(const QKeyEvent& event)
{
    const auto key = KeyTranslation::translate(event);
    if (!key)
        return; // a modifier alone, or a key with no virtual key code: keep listening
    const Outcome outcome = decide(key->keyCode, key->flags, allowsUnmodified_, holder_);
    switch (outcome.kind) {
    case Outcome::cancel:
        finishRecording(std::nullopt);
        break;
    case Outcome::refuse:
        beep_.beep();
        refusal_ = outcome.reason;
        setAccessibleDescription(refusal_);
        emit refused(refusal_);
        break;
    case Outcome::record:
        finishRecording(outcome.shortcut);
        break;
    }
}

QString ShortcutRecorder::labelText() const
{
    return recording_ ? kRecordingText : shortcut_.displayString();
}

QSize ShortcutRecorder::sizeHint() const
{
    const QFontMetricsF metrics(labelFont());
    qreal content = recording_ ? metrics.horizontalAdvance(labelText()) : KeyLegend::size(labelText(), labelFont()).width();
    qreal height = metrics.height();
    if (recording_) {
        const qreal symbol = SymbolIcon::boxSide(Typography::size(TextStyle::body));
        content += symbol + spacing;
        height = std::max(height, symbol);
    }
    const qreal width = std::max(minimumWidth, content + 2 * paddingHorizontal);
    return QSizeF(width, height + 2 * paddingVertical).toSize();
}

void ShortcutRecorder::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF box = rect();
    const QColor accent = Theme::accent();
    const QColor primary = Theme::primary();
    Shapes::fillRoundedRect(painter, box, cornerRadius, recording_ ? Theme::opacity(accent, 0.15) : Theme::opacity(primary, 0.06));
    Shapes::strokeRoundedRectInside(painter, box, cornerRadius, recording_ ? accent : Theme::opacity(primary, 0.12), 1);

    const QFont font = labelFont();
    const QFontMetricsF metrics(font);
    const QString text = labelText();
    // The shortcut is a key legend (its signs enlarged); the prompt is plain text.
    const qreal textWidth = recording_ ? metrics.horizontalAdvance(text) : KeyLegend::size(text, font).width();
    const qreal symbol = recording_ ? SymbolIcon::boxSide(Typography::size(TextStyle::body)) : 0;
    const qreal content = textWidth + (recording_ ? symbol + spacing : 0);
    qreal x = box.center().x() - content / 2;
    if (recording_) {
        SymbolIcon::paint(painter, QRectF(x, box.center().y() - symbol / 2, symbol, symbol), kRecordingSymbol, Theme::bad());
        x += symbol + spacing;
    }
    if (!recording_) {
        KeyLegend::paint(painter, QRectF(x, box.top(), textWidth, box.height()), text, font, primary);
        return;
    }
    painter.setFont(font);
    painter.setPen(Theme::secondary());
    painter.drawText(QRectF(x, box.top(), textWidth + 1, box.height()), Qt::AlignLeft | Qt::AlignVCenter, text);
}

void ShortcutRecorder::hideEvent(QHideEvent* event)
{
    stopRecording();
    QAbstractButton::hideEvent(event);
}

bool ShortcutRecorder::event(QEvent* event)
{
    // The window's deactivation reaches every visible child.
    if (event->type() == QEvent::WindowDeactivate)
        stopRecording();
    return QAbstractButton::event(event);
}

} // namespace moxly
