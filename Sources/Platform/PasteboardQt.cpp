#include "Platform/PasteboardQt.h"
#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>

namespace moxly {

PasteboardQt::PasteboardQt(QClipboard* clipboard)
    : clipboard_(clipboard ? clipboard : QGuiApplication::clipboard())
{
    if (clipboard_) {
        connect(clipboard_, &QClipboard::changed, this, [this](QClipboard::Mode mode) {
            if (mode == QClipboard::Clipboard)
                ++changes_;
        });
    }
}

int64_t PasteboardQt::changeCount()
{
    return changes_;
}

QStringList PasteboardQt::types()
{
    QStringList out;
    const QMimeData* data = clipboard_ ? clipboard_->mimeData(QClipboard::Clipboard) : nullptr;
    if (!data)
        return out;
    if (data->hasText())
        out << PlainTextType;
    if (data->hasFormat(PasswordHintMime) && data->data(PasswordHintMime).trimmed() == "secret")
        out << ConcealedType;
    return out;
}

std::optional<QString> PasteboardQt::string()
{
    const QMimeData* data = clipboard_ ? clipboard_->mimeData(QClipboard::Clipboard) : nullptr;
    if (!data || !data->hasText())
        return std::nullopt;
    return data->text();
}

void PasteboardQt::setString(const QString& text)
{
    if (clipboard_)
        clipboard_->setText(text, QClipboard::Clipboard);
}

} // namespace moxly
