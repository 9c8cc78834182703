#!/bin/sh
# The real window on an X display (run under xvfb-run): it shows a drawn window of its default size; closing it ends
# the program with status 0 and removes its preview directory with everything in it; two copies at once each have
# their own directory. Then the same for a copy installed into a fresh prefix.
#   kavrel_window_test.sh KAVREL X11_WINDOW_PROBE BUILD_DIR
set -eu
kavrel=$1
probe=$2
build=$3

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# The preview directories are made here; nothing else of the test is.
export TMPDIR="$work/tmp"
mkdir "$TMPDIR"
export QT_QPA_PLATFORM=xcb
# Qt would otherwise make its runtime directory in TMPDIR, beside the preview directories.
export XDG_RUNTIME_DIR="$work/runtime"
mkdir -m 700 "$XDG_RUNTIME_DIR"

fail() {
  echo "FAIL: $*" >&2
  for f in "$work"/stderr.*; do [ -s "$f" ] && { echo "--- $f" >&2; cat "$f" >&2; }; done
  exit 1
}

# start NAME PROGRAM [ARG...]: runs PROGRAM in the background and sets NAME_pid, NAME_window and NAME_dir.
start() {
  before=$(ls "$TMPDIR")
  name=$1 program=$2
  shift 2
  "$program" "$@" 2>"$work/stderr.$name" &
  set -- "$name" "$program"
  eval "$1_pid=$!"
  eval "window=\$(\"\$probe\" find \$$1_pid 30)" || fail "$1: no window"
  eval "$1_window=$window"
  dir=""
  for entry in "$TMPDIR"/kavrel-preview-*; do
    case " $(echo $before) " in *" ${entry##*/} "*) ;; *) dir=$entry ;; esac
  done
  [ -n "$dir" ] && [ -d "$dir" ] || fail "$1: no preview directory of its own in $TMPDIR"
  [ "$(stat -c %a "$dir")" = 700 ] || fail "$1: preview directory $dir is not owner-only"
  eval "$1_dir=$dir"
}

# close NAME: closes the window as a window manager's close button does; the program must end with status 0.
close() {
  eval "\"\$probe\" close \$$1_window"
  status=0
  eval "wait \$$1_pid" || status=$?
  [ "$status" = 0 ] || fail "$1: exit status $status after closing its window"
  eval "[ ! -e \"\$$1_dir\" ]" || fail "$1: preview directory left behind"
}

# One copy: a drawn window of the form's size; quitting removes the directory and what the user put in it.
start one "$kavrel"
shot=$("$probe" shot "$one_window" kavrel-window.png)
size=${shot% *}
colours=${shot#* }
[ "$size" = 1100x680 ] || fail "window is $size, not the form's 1100x680"
[ "$colours" -ge 64 ] || fail "window looks blank: $colours colours (screenshot in $(pwd)/kavrel-window.png)"
echo "saved copy" >"$one_dir/summary.txt"
mkdir "$one_dir/folder" && echo "x" >"$one_dir/folder/inside.txt"
close one

# Two copies at once: separate directories, and each removes only its own.
start first "$kavrel"
start second "$kavrel"
[ "$first_dir" != "$second_dir" ] || fail "two copies share $first_dir"
close first
[ -d "$second_dir" ] || fail "closing the first copy removed the second copy's directory"
kill -0 "$second_pid" || fail "closing the first copy ended the second"
close second

# A signal that ends a process quits the program as a close does: status 0, its preview directory gone. The shell
# starts background jobs with SIGINT and SIGQUIT ignored, which the program keeps; env gives them back.
for signal in TERM HUP INT QUIT; do
  start "sig$signal" env --default-signal=INT,QUIT "$kavrel" -platform xcb "$work"
  kill -"$signal" "$(eval echo \$sig${signal}_pid)"
  status=0
  wait "$(eval echo \$sig${signal}_pid)" || status=$?
  [ "$status" = 0 ] || fail "SIG$signal: exit status $status"
  [ ! -e "$(eval echo \$sig${signal}_dir)" ] || fail "SIG$signal: preview directory left behind"
done

# An installed copy finds its form and pictures below its own prefix.
cmake --install "$build" --prefix "$work/prefix" >/dev/null
start installed "$work/prefix/bin/kavrel"
shot=$("$probe" shot "$installed_window" "$work/installed.png")
[ "${shot#* }" -ge 64 ] || fail "installed copy's window looks blank"
close installed

[ -z "$(ls "$TMPDIR")" ] || fail "left in $TMPDIR: $(ls "$TMPDIR")"
for f in "$work"/stderr.*; do [ ! -s "$f" ] || fail "unexpected standard error from ${f##*.}"; done
echo "kavrel window: all checks passed"
