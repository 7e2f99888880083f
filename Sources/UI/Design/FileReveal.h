#pragma once
// Showing a file in the desktop's file manager through a seam tests can replace.
#include <QString>

namespace moxly {

class FileReveal {
public:
    virtual ~FileReveal() = default;
    // Shows the file (or folder) selected in a file-manager window. Asynchronous; failures fall
    // back silently.
    virtual void reveal(const QString& absolutePath) = 0;
};

// org.freedesktop.FileManager1.ShowItems on the session bus; when no file manager answers,
// xdg-open on the file's folder.
class DesktopFileReveal final : public FileReveal {
public:
    void reveal(const QString& absolutePath) override;
    static DesktopFileReveal& shared();
    // The folder xdg-open is given for a path (the path itself when it is a folder).
    static QString folderFor(const QString& absolutePath);
};

} // namespace moxly
