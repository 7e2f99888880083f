#pragma once
// The pasteboard over the Qt clipboard. A copy that a password manager marks with the MIME type
// "x-kde-passwordManagerHint" = "secret" reports the concealed type.
#include "Platform/Pasteboard.h"
#include <QObject>

class QClipboard;

namespace moxly {

class PasteboardQt final : public QObject, public Pasteboard {
    Q_OBJECT
public:
    static inline const QString PasswordHintMime = QStringLiteral("x-kde-passwordManagerHint");

    // Must be created on the main thread, after the application object.
    explicit PasteboardQt(QClipboard* clipboard = nullptr);

    int64_t changeCount() override;
    QStringList types() override;
    std::optional<QString> string() override;
    void setString(const QString& text) override;

private:
    QClipboard* clipboard_;
    int64_t changes_ = 0;
};

} // namespace moxly
