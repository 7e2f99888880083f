// mimeapps.list rewritten with our handler: a key-file reader (GLib's) finds our entry for the
// "moxly" scheme and every other value as before; each line of the file is kept or is a line of our
// key made ours, with at most our line, the group's header and a blank line added; a second
// rewrite changes nothing.
#include "FuzzSupport.h"

#include "App/DesktopEntry.h"

#include <glib.h>

#include <map>

using namespace moxly;

namespace {

using Values = std::map<std::pair<std::string, std::string>, std::string>;

// Every group's keys and raw values as GLib reads them, or nothing when it refuses the file.
std::optional<Values> readAll(const QByteArray& text)
{
    GKeyFile* file = g_key_file_new();
    std::optional<Values> values;
    if (g_key_file_load_from_data(file, text.constData(), gsize(text.size()), G_KEY_FILE_NONE, nullptr)) {
        values.emplace();
        gchar** groups = g_key_file_get_groups(file, nullptr);
        for (gchar** g = groups; *g; ++g) {
            gchar** keys = g_key_file_get_keys(file, *g, nullptr, nullptr);
            for (gchar** k = keys; k && *k; ++k) {
                gchar* value = g_key_file_get_value(file, *g, *k, nullptr);
                (*values)[{*g, *k}] = value ? value : "";
                g_free(value);
            }
            g_strfreev(keys);
        }
        g_strfreev(groups);
    }
    g_key_file_free(file);
    return values;
}

QList<QByteArray> linesOf(const QByteArray& text)
{
    QList<QByteArray> lines = text.split('\n');
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray before = fuzz::bytes(data, size);
    const QByteArray after = DesktopEntry::withDefaultHandler(before);
    FUZZ_CHECK(DesktopEntry::withDefaultHandler(after) == after, after.toStdString());

    const QByteArray ours = (DesktopEntry::mimeType + u'=' + DesktopEntry::fileName).toUtf8();
    const QByteArray key = DesktopEntry::mimeType.toUtf8();
    const QByteArray header = "[Default Applications]";
    auto isOurKey = [&](const QByteArray& line) {
        const qsizetype equals = line.indexOf('=');
        return equals > 0 && line.left(equals).trimmed() == key;
    };
    // Align the lines: each old line is kept, or made ours when it sets our key; the rest of the
    // new lines are the few that may be added.
    const QList<QByteArray> old = linesOf(before), now = linesOf(after);
    qsizetype j = 0;
    int added = 0;
    auto mayBeAdded = [&](const QByteArray& line) { return line == ours || line == header || line.isEmpty(); };
    for (const QByteArray& line : old) {
        while (j < now.size() && now[j] != line && !(isOurKey(line) && now[j] == ours) && mayBeAdded(now[j])) {
            ++j;
            ++added;
        }
        FUZZ_CHECK(j < now.size() && (now[j] == line || (isOurKey(line) && now[j] == ours)), after.toStdString());
        ++j;
    }
    for (; j < now.size(); ++j, ++added)
        FUZZ_CHECK(mayBeAdded(now[j]), after.toStdString());
    FUZZ_CHECK(added <= 3, after.toStdString());

    // Compared for any bytes, zero bytes and bytes that continue no character included, but one
    // case: a last line that ends in a carriage return without a line feed keeps it in its value,
    // until a line feed follows (which anything added after it needs).
    const bool comparable = !before.endsWith('\r');
    const std::optional<Values> was = comparable ? readAll(before) : std::nullopt;
    if (!was)
        return 0;
    std::optional<Values> is = readAll(after);
    FUZZ_CHECK(is.has_value(), after.toStdString());
    const std::pair<std::string, std::string> handler{"Default Applications", key.toStdString()};
    FUZZ_CHECK((*is)[handler] == DesktopEntry::fileName.toStdString(), after.toStdString());
    is->erase(handler);
    Values expected = *was;
    expected.erase(handler);
    FUZZ_CHECK(*is == expected, after.toStdString());
    return 0;
}
