#pragma once
// Stand-ins for the desktop seams of UiServices, recording what they were asked.
#include "UI/Design/Assets.h"
#include "UI/Design/Beep.h"
#include "UI/Design/FileReveal.h"
#include "UI/Design/UrlOpener.h"

#include <QList>
#include <QSet>
#include <QStringList>
#include <QUrl>

namespace moxly {

class FakeUrlOpener final : public UrlOpener {
public:
    bool open(const QUrl& url) override
    {
        opened << url;
        return true;
    }
    QList<QUrl> opened;
};

class FakeFileReveal final : public FileReveal {
public:
    void reveal(const QString& absolutePath) override { revealed << absolutePath; }
    QStringList revealed;
};

class FakeBeep final : public Beep {
public:
    void beep() override { ++count; }
    int count = 0;
};

// The built-in pictures, some of which can be taken away.
class FakeAssets final : public Assets {
public:
    QImage image(const QString& name, QSize pixels) const override
    {
        return removed.contains(name) ? QImage() : BundleAssets::shared().image(name, pixels);
    }
    QImage appIcon(QSize pixels) const override { return BundleAssets::shared().appIcon(pixels); }
    quint64 generation() const override { return quint64(removed.size()); }
    void remove(const QString& name) { removed.insert(name); }
    QSet<QString> removed;
};

} // namespace moxly
