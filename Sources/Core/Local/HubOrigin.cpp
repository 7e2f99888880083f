#include "Core/Local/HubOrigin.h"

#include <QDebug>
#include <QtGlobal>

#include <mutex>

namespace moxly {

QString HubOrigin::defaultOrigin() { return QStringLiteral("https://huggingface.co"); }

QString HubOrigin::validated(const QString& value)
{
    const QString trimmed = value.trimmed();
    if (trimmed.isEmpty())
        return {};
    const QUrl url(trimmed, QUrl::StrictMode);
    if (!url.isValid() || url.scheme() != QLatin1String("https") || url.host().isEmpty())
        return {};
    if (!url.userInfo().isEmpty() || url.hasQuery() || url.hasFragment())
        return {};
    if (!url.path().isEmpty() && url.path() != QLatin1String("/"))
        return {};
    QUrl origin;
    origin.setScheme(url.scheme());
    origin.setHost(url.host());
    origin.setPort(url.port());
    return origin.toString(QUrl::FullyEncoded);
}

QString HubOrigin::origin()
{
    const QString configured = qEnvironmentVariable(environmentVariable);
    if (configured.isEmpty())
        return defaultOrigin();
    const QString accepted = validated(configured);
    if (!accepted.isEmpty())
        return accepted;

    // Say once per rejected value why the setting has no effect.
    static std::mutex mutex;
    static QString lastRejected;
    std::lock_guard lock(mutex);
    if (lastRejected != configured) {
        lastRejected = configured;
        qWarning().noquote() << environmentVariable << "ignored: it must be an https origin such as"
                             << defaultOrigin() << "- using the default";
    }
    return defaultOrigin();
}

QString HubOrigin::address(const QString& path) { return origin() + path; }

} // namespace moxly
