#!/bin/sh
# The window programs answer --help and --version in the terminal, without a display and without opening a window.
#   window_help_test.sh PROGRAM...
set -eu
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
for program in "$@"; do
  name=$(basename "$program")
  for option in --help -h --version; do
    status=0
    env -u DISPLAY -u WAYLAND_DISPLAY QT_QPA_PLATFORM=xcb timeout 10 "$program" "$option" >"$work/out" 2>"$work/err" ||
      status=$?
    [ "$status" = 0 ] || { echo "FAIL: $name $option: exit status $status: $(cat "$work/err")" >&2; exit 1; }
    [ ! -s "$work/err" ] || { echo "FAIL: $name $option wrote to standard error: $(cat "$work/err")" >&2; exit 1; }
    case $option in
      --version) grep -qx "$name [0-9][0-9.]*" "$work/out" ;;
      *) head -n 1 "$work/out" | grep -q "^usage: $name" ;;
    esac || { echo "FAIL: $name $option printed: $(cat "$work/out")" >&2; exit 1; }
  done
done
echo "window help: ok"
