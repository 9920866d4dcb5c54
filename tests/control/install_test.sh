#!/usr/bin/env bash
# `cmake --install` of the build in $1: the program lands where the systemd unit
# runs it, closes the days of a small demo suite from there, and the installed
# collation extension opens the suite's databases in the sqlite3 shell.
set -euo pipefail
BIN="$1"
T="$(mktemp -d)"
trap 'rm -rf "$T"' EXIT
P="$T/opt/qnl"
cmake --install "$BIN" --prefix "$P" >/dev/null
test -x "$P/bin/qnlEOD" || { echo "no $P/bin/qnlEOD"; exit 1; }
test -f "$P/lib/qnlcollate.so" || { echo "no $P/lib/qnlcollate.so"; exit 1; }

"$BIN/qnl-demo" --branches 1 --items 3 --days 2 --docs 2 "$T/demo" >/dev/null
# shellcheck disable=SC1091
. "$T/demo/demo.env"
# shellcheck disable=SC1091
. "$(dirname "${BASH_SOURCE[0]}")/../support/demo_standins.sh"
trap 'demo_standins_stop; rm -rf "$T"' EXIT
demo_standins_start "$T/demo" "$BIN/qnl-demo"
set +e
env -u DISPLAY -u WAYLAND_DISPLAY QT_QPA_PLATFORM=offscreen QNL_HOME="$QNL_HOME" QNL_SYSTEM_ROOT="$QNL_SYSTEM_ROOT" \
  QNL_CA_FILE="$DEMO_CA_FILE" "$P/bin/qnlEOD" @DEMO >"$T/run.log" 2>&1
rc=$?
set -e
demo_standins_stop
# With the mail server and the loyalty platform there, every step of every day ends well.
if [ "$rc" -ne 0 ]; then
  echo "the installed qnlEOD ended with $rc"; grep -F '...ERROR' "$T/run.log" | head -20; tail -20 "$T/run.log"; exit 1
fi
ls "$QNL_HOME/PDF/"*.PDF >/dev/null 2>&1 || { echo "the installed qnlEOD made no PDF"; exit 1; }

# CO is a text column: the query needs the collation.
open="$(sqlite3 "$T/demo/data/QNLDEMO.db" ".load $P/lib/qnlcollate" \
  "SELECT COUNT(*) FROM SYSEODLog WHERE CO = 'demo ' AND IFNULL(EndDate, '') = ''")"
closed="$(sqlite3 "$T/demo/data/QNLDEMO.db" ".load $P/lib/qnlcollate" \
  "SELECT COUNT(*) FROM SYSEODLog WHERE CO = 'demo ' AND EndDate <> ''")"
if [ "$open" != 0 ] || [ "$closed" -lt 4 ]; then
  echo "day-end log after the installed run: $open open, $closed closed"; exit 1
fi
echo "installed run: exit $rc, $closed days closed"
