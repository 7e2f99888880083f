#include "Core/Update/InstallScript.h"

#include "Core/Update/AppFolder.h"
#include "Support/AtomicFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace moxly {

namespace {

// Two optional arguments after the replaced version bound the waits in seconds (60 for the quit,
// 30 for the start); only tests give them.
const char scriptText[] = R"SH(#!/bin/sh
# Installs a staged Moxly once the running one has quit.
#   $1 pid of the running Moxly    $2 the staged Moxly.app    $3 the installed Moxly.app
#   $4 the result file             $5 the staged version      $6 the version it replaces
# One complete application folder stands at $3 at every moment: the new one is copied into a
# folder this script makes beside it, the two are swapped in one step where the file system can
# (libexec/moxly-exchange of the installed version), and the old one is removed only once the new
# one has started. Nothing is removed that this script or the updater did not make.
pid=$1
staged=$2
dest=$3
result=$4
version=$5
replaces=$6
quit_polls=$(( ${7:-60} * 5 ))
start_polls=$(( ${8:-30} * 5 ))
stage=${staged%/*}
stage=${stage%/*}
parent=${dest%/*}
lock=$parent/.${dest##*/}.lock
work=
exchanger=
swaps=0

report() {
	{
		printf 'version=%s\n' "$version"
		printf 'state=%s\n' "$1"
		if [ -n "${2:-}" ]; then printf 'reason=%s\n' "$(printf '%s' "$2" | tr '\n' ' ')"; fi
	} > "$result.tmp" && mv -f -- "$result.tmp" "$result"
}

# The started version does not inherit the install lock.
launch() {
	"$dest/bin/moxly" </dev/null >/dev/null 2>&1 9>&- &
}

# Writes the named files and folders, and every file and folder inside them, through to the disk.
durable() {
	find "$@" \( -type f -o -type d \) -exec sync -- {} + 2>/dev/null || sync
}

# The version named in the installed folder's app-info.json.
installed_version() {
	sed -n 's/^.*"version"[[:space:]]*:[[:space:]]*"\([0-9A-Za-z.+-]*\)".*$/\1/p' "$dest/app-info.json" 2>/dev/null | head -n 1
}

finish() {
	case ${stage##*/} in
	moxly-stage-*) rm -rf -- "$stage" ;;
	esac
	exit "$1"
}

# The old version is in place: say why, start it and end.
fail() {
	if [ -n "$work" ]; then rm -rf -- "$work"; fi
	report failed "$1"
	launch
	finish 1
}

# Asks a process of ours to end, and forces it after 2 s.
stop() {
	kill "$1" 2>/dev/null
	( sleep 2; kill -9 "$1" 2>/dev/null ) 9>&- &
	watcher=$!
	wait "$1" 2>/dev/null
	kill "$watcher" 2>/dev/null
}

# Puts the folder at $1 in place, and the change on the disk. The folder that stood there is then
# at $displaced. Status 0: done; 1: nothing changed; 2: nothing stands in place (the renames and
# their undoing failed).
replace() {
	swaps=$((swaps + 1))
	displaced=$1
	if [ -n "$exchanger" ]; then
		"$exchanger" "$1" "$dest" 9>&-
		case $? in
		0) synced 0; return ;;
		3) ;;
		*) return 1 ;;
		esac
	fi
	# No one-step swap here: two renames, with the folder missing between them. A start from
	# either version in $work puts a whole folder back should this script end in between.
	displaced=$work/displaced-$swaps
	mv -T -- "$dest" "$displaced" || return 1
	mv -T -- "$1" "$dest" && { synced 0; return; }
	mv -T -- "$displaced" "$dest" && return 1
	return 2
}

# The renames of a swap on the disk (the folder in place, and the other beside it), then status $1.
synced() {
	sync -- "$parent" "$work" 2>/dev/null || sync
	return "$1"
}

# One installation at a time per installed folder: a second one leaves everything to the first.
# Where no lock file can be made nothing can change beside the installed folder either.
if ( : >>"$lock" ) 2>/dev/null; then
	exec 9>>"$lock"
	flock -n -E 75 9
	if [ $? -eq 75 ]; then
		echo "moxly-update: another update of $dest is being installed" >&2
		finish 1
	fi
fi

report waiting

n=0
while kill -0 "$pid" 2>/dev/null; do
	if [ "$n" -ge "$quit_polls" ]; then
		report failed "Moxly didn't quit."
		finish 1
	fi
	sleep 0.2
	n=$((n + 1))
done

if ! work=$(mktemp -d -- "$dest.update-XXXXXX"); then
	work=
	fail "no folder for the new version could be made beside the installed one."
fi
if ! cp -a -- "$staged" "$work/Moxly.app"; then
	fail "the new version couldn't be copied."
fi
# The installed version's swapper, copied so that it stays at hand whatever moves.
if [ -x "$dest/libexec/moxly-exchange" ] && cp -- "$dest/libexec/moxly-exchange" "$work/exchange"; then
	exchanger=$work/exchange
fi
# The new files are on the disk before any name points at them.
durable "$work"

# Only the version this update was made for is replaced: one installed meanwhile (by hand, or by
# another machine sharing this folder) stays.
now=$(installed_version)
if [ "$now" != "$replaces" ]; then
	fail "Moxly ${now:-of an unknown version} is installed now, not $replaces, and it stays."
fi

replace "$work/Moxly.app"
case $? in
0) ;;
1) fail "the new version couldn't be put in place." ;;
*)
	report failed "Moxly's folder couldn't be put back: the old version is in $displaced."
	finish 1
	;;
esac
old=$displaced

launch
child=$!
n=0
until grep -qx 'state=started' "$result" 2>/dev/null; do
	if [ "$n" -ge "$start_polls" ]; then
		stop "$child"
		if replace "$old"; then
			fail "Moxly $version didn't start."
		fi
		report failed "Moxly $version didn't start, and the old version couldn't be put back: it is in $old."
		finish 1
	fi
	sleep 0.2
	n=$((n + 1))
done
rm -rf -- "$work"
report installed
finish 0
)SH";

} // namespace

QByteArray InstallScript::text() { return QByteArray(scriptText); }

bool InstallScript::write(const QString& path, QString* error)
{
    return AtomicFile::write(path, text(), AtomicFile::Private, error);
}

QString InstallScript::lockPath(const QString& destination)
{
    const QFileInfo folder(destination);
    return folder.absolutePath() + QStringLiteral("/.") + folder.fileName() + QStringLiteral(".lock");
}

bool InstallScript::isRunning(const QString& destination)
{
    const int fd = ::open(QFile::encodeName(lockPath(destination)).constData(), O_RDWR | O_CLOEXEC | O_NOCTTY);
    if (fd < 0)
        return false;
    int locked;
    do
        locked = ::flock(fd, LOCK_EX | LOCK_NB);
    while (locked != 0 && errno == EINTR);
    const bool held = locked != 0 && errno == EWOULDBLOCK;
    ::close(fd);
    return held;
}

std::optional<QString> InstallScript::recoverInterrupted(const QString& executablePath, const QString& appIdentifier,
                                                         QString* installed)
{
    const QDir bin = QFileInfo(executablePath).absoluteDir();
    if (bin.dirName() != QLatin1String("bin"))
        return std::nullopt;
    const QString folder = QFileInfo(bin.absolutePath()).absolutePath();
    const QFileInfo workInfo(QFileInfo(folder).absolutePath());
    static const QRegularExpression ownFolder(QRegularExpression::anchoredPattern(QStringLiteral("Moxly\\.app|displaced-[0-9]+")));
    if (!workInfo.fileName().startsWith(QLatin1String(AppFolder::name) + QStringLiteral(".update-"))
        || !ownFolder.match(QFileInfo(folder).fileName()).hasMatch())
        return std::nullopt;
    const QString work = workInfo.absoluteFilePath();
    const QString parent = workInfo.absolutePath();
    const QString destination = QDir(parent).filePath(QLatin1String(AppFolder::name));
    struct stat info;
    if (::lstat(QFile::encodeName(destination).constData(), &info) == 0 || errno != ENOENT)
        return std::nullopt;
    const std::optional<AppFolder::Info> running = AppFolder::readInfo(folder);
    if (!running || running->id != appIdentifier || isRunning(destination))
        return std::nullopt;

    // The other versions in the leftover folder, once this one is back in place.
    auto othersIn = [&] {
        QString text;
        for (const QFileInfo& entry : QDir(work).entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name))
            if (const std::optional<AppFolder::Info> other = AppFolder::readInfo(entry.absoluteFilePath());
                other && other->id == appIdentifier)
                text += QStringLiteral(" Moxly %1 is in %2.").arg(other->version, entry.absoluteFilePath());
        return text;
    };
    if (::rename(QFile::encodeName(folder).constData(), QFile::encodeName(destination).constData()) != 0)
        return QStringLiteral("An update was interrupted, and Moxly couldn't be put back in %1: %2.")
                   .arg(destination, QString::fromLocal8Bit(std::strerror(errno)))
            + othersIn();
    // The rename on the disk.
    for (const QString& changed : {parent, work})
        if (const int fd = ::open(QFile::encodeName(changed).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); fd >= 0) {
            ::fsync(fd);
            ::close(fd);
        }
    if (installed)
        *installed = destination;
    return QStringLiteral("An update was interrupted: Moxly %1 is back in %2.").arg(running->version, destination)
        + othersIn();
}

QStringList InstallScript::commandLine(const QString& path, const Arguments& a)
{
    return {QLatin1String(shell), path,         QString::number(a.pid), a.staged, a.destination,
            a.resultFile,             a.version, a.replaces};
}

} // namespace moxly
