#!/bin/sh
# The program when it cannot start: no preview directory can be made, or the window form is missing or lacks a
# widget. Each time: a message on standard error, exit status 1, no window, and no preview directory left behind.
#   kavrel_start_failures_test.sh KAVREL   (with QT_QPA_PLATFORM=offscreen, so that no display is needed)
set -eu
kavrel=$1

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

fail() {
  echo "FAIL: $*" >&2
  [ -f "$work/stderr" ] && cat "$work/stderr" >&2
  exit 1
}

# expect_failure MESSAGE PROGRAM: PROGRAM must exit with status 1 and say MESSAGE on standard error.
expect_failure() {
  status=0
  timeout 30 "$2" 2>"$work/stderr" || status=$?
  [ "$status" = 1 ] || fail "$2: exit status $status, not 1"
  grep -qF "$1" "$work/stderr" || fail "$2: standard error lacks: $1"
}

# Qt's runtime folder, which would otherwise land in TMPDIR beside the preview directories.
export XDG_RUNTIME_DIR="$work/runtime"
mkdir -m 700 "$XDG_RUNTIME_DIR"

TMPDIR="$work/no/such/folder" expect_failure "kavrel: cannot make the preview directory in $work/no/such/folder" \
  "$kavrel"

# A copy of the program beside a copy of its resources, whose form is then spoiled.
mkdir -p "$work/prefix/bin" "$work/tmp"
cp "$kavrel" "$work/prefix/bin/kavrel"
cp -R "$(dirname "$kavrel")/../share" "$work/prefix/share"
form="$work/prefix/share/melvorin/kavrel/ui/kavrel.ui"
export TMPDIR="$work/tmp"

sed 's/name="ListEmtpy"/name="ListEmpty"/' "$form" >"$work/form" && mv "$work/form" "$form"
expect_failure 'kavrel: the window form has no QCheckBox named "ListEmtpy"' "$work/prefix/bin/kavrel"
[ -z "$(ls "$TMPDIR")" ] || fail "preview directory left behind: $(ls "$TMPDIR")"

rm "$form"
expect_failure "kavrel: cannot open the window form $form: No such file or directory" "$work/prefix/bin/kavrel"
[ -z "$(ls "$TMPDIR")" ] || fail "preview directory left behind: $(ls "$TMPDIR")"

echo "kavrel start failures: all checks passed"
