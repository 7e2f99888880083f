#pragma once
// The installed application's folder: "Moxly.app" holding the program as "bin/moxly" and its
// "app-info.json" ({"id": the application's identifier, "version": its version}). An update
// replaces this folder as a whole, so nothing but such a folder of this application's own is ever
// taken for it.
#include <QString>
#include <optional>

namespace moxly {

class AppFolder {
public:
    static constexpr const char* name = "Moxly.app";
    static constexpr const char* infoFile = "app-info.json";
    static constexpr const char* program = "bin/moxly";

    struct Info {
        QString id;
        QString version;
    };

    // The folder's app-info.json, when it is a readable JSON object whose "id" and "version" are
    // texts; a version holding anything but letters, digits, ".", "-" and "+" is refused.
    static std::optional<Info> readInfo(const QString& folder);

    // The application folder a program at executablePath belongs to: the folder above its "bin"
    // folder, when that folder is named "Moxly.app" and its app-info.json carries appIdentifier.
    // Nothing otherwise (a program run from a build tree, or installed under a shared prefix such
    // as ~/.local), with why in whyNot when given.
    static std::optional<QString> locate(const QString& executablePath, const QString& appIdentifier,
                                         QString* whyNot = nullptr);
};

} // namespace moxly
