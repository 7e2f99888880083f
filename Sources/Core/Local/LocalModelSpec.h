#pragma once
// One downloadable catalog model: what the windows show, where the model store fetches it from and
// how the engine host ranks it. A plain value, equal when every field is equal, identified by `id`.
#include <QSet>
#include <QString>
#include <QUrl>

#include <cstdint>
#include <optional>

namespace moxly {

struct LocalModelSpec {
    QString id;            // catalog identifier, the `engine` setting's value and the model's folder name
    QString name;          // display name
    QString family;        // upstream model, size, base model, quantisation
    QString blurb;         // one-line description
    QString speed;         // expected speed
    QString repo;          // hub repository, "owner/name"
    QString revision;      // the repository commit (40 hex digits) every listing and download uses
    int64_t approxBytes = 0;  // approximate download size
    QString license;       // licence identifier
    QUrl licenseURL;       // the upstream model's licence page
    QString attribution;   // attribution notice shown with the model
    int minRAMGB = 0;      // memory the model works best with
    int autoPriority = 0;  // higher wins when the engine host picks among installed models
    std::optional<QUrl> manifestURL;  // a ready-made file list; absent: built from the hub listing
    QString downloadURLTemplate;      // with the placeholders {repo}, {revision} and {path}

    bool operator==(const LocalModelSpec&) const = default;

    // The non-weight files the model store fetches for every model.
    static const QSet<QString>& neededFiles();
};

} // namespace moxly
