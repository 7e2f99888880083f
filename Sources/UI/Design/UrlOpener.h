#pragma once
// Opening addresses (web pages, system settings links) through a seam tests can replace.
//
//     openURL(*services.urlOpener, QStringLiteral("https://example.org/help"));
#include <QString>
#include <QUrl>

namespace moxly {

class UrlOpener {
public:
    virtual ~UrlOpener() = default;
    // Hands the address to the desktop; false when nothing could open it.
    virtual bool open(const QUrl& url) = 0;
};

// The desktop's handler for the address's scheme (QDesktopServices).
class DesktopUrlOpener final : public UrlOpener {
public:
    bool open(const QUrl& url) override;
    static DesktopUrlOpener& shared();
};

// The address the string names, or an invalid QUrl when it is not a complete address with a
// scheme (parsed strictly: no guessing, no fixing up).
QUrl parseAddress(const QString& address);

// Opens the address when it parses; otherwise does nothing. Reports nothing either way.
void openURL(UrlOpener& opener, const QString& address);

} // namespace moxly
