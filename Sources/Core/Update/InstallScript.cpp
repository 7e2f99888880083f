#include "Core/Update/InstallScript.h"

#include "Support/AtomicFile.h"

namespace moxly {

namespace {

// Two optional arguments after the version bound the waits in seconds (60 for the quit, 30 for
// the start); only tests give them.
const char scriptText[] = R"SH(#!/bin/sh
# Installs a staged Moxly once the running one has quit.
#   $1 pid of the running Moxly    $2 the staged Moxly.app    $3 the installed Moxly.app
#   $4 the result file             $5 the staged version
# One complete application folder exists at every moment: the new one is copied beside the old
# one, the old one moves aside, and it is removed only once the new one has started.
pid=$1
staged=$2
dest=$3
result=$4
version=$5
quit_polls=$(( ${6:-60} * 5 ))
start_polls=$(( ${7:-30} * 5 ))
stage=${staged%/*}
stage=${stage%/*}
old=$dest.old
new=$dest.new

report() {
	{
		printf 'version=%s\n' "$version"
		printf 'state=%s\n' "$1"
		if [ -n "${2:-}" ]; then printf 'reason=%s\n' "$2"; fi
	} > "$result.tmp" && mv -f -- "$result.tmp" "$result"
}

launch() {
	"$dest/bin/moxly" </dev/null >/dev/null 2>&1 &
}

finish() {
	case ${stage##*/} in
	moxly-stage-*) rm -rf -- "$stage" ;;
	esac
	exit "$1"
}

# The old version is in place: say why, start it and end.
fail() {
	report failed "$1"
	launch
	finish 1
}

# Asks a process of ours to end, and forces it after 2 s.
stop() {
	kill "$1" 2>/dev/null
	( sleep 2; kill -9 "$1" 2>/dev/null ) &
	watcher=$!
	wait "$1" 2>/dev/null
	kill "$watcher" 2>/dev/null
}

exists() {
	[ -e "$1" ] || [ -L "$1" ]
}

report waiting

n=0
while kill -0 "$pid" 2>/dev/null; do
	if [ "$n" -ge "$quit_polls" ]; then
		report failed "Moxly didn't quit."
		exit 1
	fi
	sleep 0.2
	n=$((n + 1))
done

rm -rf -- "$old" "$new"
if exists "$old" || exists "$new"; then
	fail "the leftovers of an earlier update couldn't be removed."
fi
if ! cp -a -- "$staged" "$new"; then
	rm -rf -- "$new"
	fail "the new version couldn't be copied."
fi
if ! mv -T -- "$dest" "$old"; then
	rm -rf -- "$new"
	fail "the old version couldn't be moved aside."
fi
if ! mv -T -- "$new" "$dest"; then
	mv -T -- "$old" "$dest"
	rm -rf -- "$new"
	fail "the new version couldn't be put in place."
fi

launch
child=$!
n=0
until grep -qx 'state=started' "$result" 2>/dev/null; do
	if [ "$n" -ge "$start_polls" ]; then
		stop "$child"
		if mv -T -- "$dest" "$new"; then
			if mv -T -- "$old" "$dest"; then
				rm -rf -- "$new"
			else
				mv -T -- "$new" "$dest"
			fi
		fi
		fail "Moxly $version didn't start."
	fi
	sleep 0.2
	n=$((n + 1))
done
rm -rf -- "$old"
report installed
finish 0
)SH";

} // namespace

QByteArray InstallScript::text() { return QByteArray(scriptText); }

bool InstallScript::write(const QString& path, QString* error)
{
    return AtomicFile::write(path, text(), AtomicFile::Private, error);
}

QStringList InstallScript::commandLine(const QString& path, const Arguments& a)
{
    return {QLatin1String(shell), path, QString::number(a.pid), a.staged, a.destination, a.resultFile, a.version};
}

} // namespace moxly
