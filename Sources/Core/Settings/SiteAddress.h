#pragma once
// The web sites where completions are off, as the user types them and as they are stored: a site
// is known by its host, and a page is on a listed site when its domain has the same host.
#include <QSet>
#include <QString>

namespace moxly::SiteAddress {

// The host that a typed site or address names: blanks (not line breaks) trimmed, in lower case,
// without its scheme, user, port, path, query, trailing dots and a leading "www.". Empty when the
// text names no host.
QString host(const QString& text);

// Whether an entry of the list names the domain's host; entries stored with a scheme, port or path
// count by their host too.
bool listed(const QSet<QString>& sites, const QString& domain);

// The list without every entry that names the domain's host.
QSet<QString> without(const QSet<QString>& sites, const QString& domain);

} // namespace moxly::SiteAddress
