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
# One complete application folder stands at $3 at every moment: the new one is copied into a
# folder this script makes beside it, the two are swapped in one step where the file system can
# (libexec/moxly-exchange of the installed version), and the old one is removed only once the new
# one has started. Nothing is removed that this script or the updater did not make.
pid=$1
staged=$2
dest=$3
result=$4
version=$5
quit_polls=$(( ${6:-60} * 5 ))
start_polls=$(( ${7:-30} * 5 ))
stage=${staged%/*}
stage=${stage%/*}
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
	if [ -n "$work" ]; then rm -rf -- "$work"; fi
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

# Puts the folder at $1 in place. The folder that stood there is then at $displaced.
# Status 0: done; 1: nothing changed; 2: nothing stands in place (the renames and their undoing
# failed).
replace() {
	swaps=$((swaps + 1))
	displaced=$1
	if [ -n "$exchanger" ]; then
		"$exchanger" "$1" "$dest"
		case $? in
		0) return 0 ;;
		3) ;;
		*) return 1 ;;
		esac
	fi
	# No one-step swap here: two renames, with the folder missing between them.
	displaced=$work/displaced-$swaps
	mv -T -- "$dest" "$displaced" || return 1
	mv -T -- "$1" "$dest" && return 0
	mv -T -- "$displaced" "$dest" && return 1
	return 2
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

QStringList InstallScript::commandLine(const QString& path, const Arguments& a)
{
    return {QLatin1String(shell), path, QString::number(a.pid), a.staged, a.destination, a.resultFile, a.version};
}

} // namespace moxly
