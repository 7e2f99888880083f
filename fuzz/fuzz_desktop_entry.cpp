// The desktop entry written for a program at any absolute path: a desktop-entry reader (GLib's key file
// and shell-word parser, as launchers use them) gets the path back as the one argument before %u.
#include "FuzzSupport.h"

#include "App/DesktopEntry.h"

#include <glib.h>

using namespace moxly;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // The program's absolute path: it begins with "/" and holds no zero byte.
    const QByteArray raw = fuzz::bytes(data, size);
    if (raw.contains('\0'))
        return 0;
    const QString executable = u'/' + QString::fromUtf8(raw);
    const QByteArray entry = DesktopEntry::entry(executable);

    GKeyFile* file = g_key_file_new();
    GError* error = nullptr;
    const bool loaded = g_key_file_load_from_data(file, entry.constData(), gsize(entry.size()), G_KEY_FILE_NONE, &error);
    FUZZ_CHECK(loaded, entry.toStdString() + (error ? std::string(": ") + error->message : std::string()));
    gchar* exec = g_key_file_get_string(file, "Desktop Entry", "Exec", nullptr);
    FUZZ_CHECK(exec != nullptr, entry.toStdString());
    const QString line = QString::fromUtf8(exec);
    g_free(exec);
    g_key_file_free(file);

    FUZZ_CHECK(line.endsWith(QStringLiteral(" %u")), line.toStdString());
    // Field codes: "%%" stands for "%"; the program's own argument holds no other.
    QString command;
    const QString program = line.chopped(3);
    for (qsizetype i = 0; i < program.size(); ++i) {
        if (program[i] == u'%') {
            FUZZ_CHECK(i + 1 < program.size() && program[i + 1] == u'%', line.toStdString());
            ++i;
        }
        command += program[i];
    }
    gint argc = 0;
    gchar** argv = nullptr;
    const bool parsed = g_shell_parse_argv(command.toUtf8().constData(), &argc, &argv, nullptr);
    FUZZ_CHECK(parsed && argc == 1, line.toStdString());
    FUZZ_CHECK(QString::fromUtf8(argv[0]) == executable, line.toStdString() + " gives " + argv[0]);
    g_strfreev(argv);
    return 0;
}
