#!/bin/sh
# The real window on an X display (run under xvfb-run), worked as a user works it, through the X server only: files
# and a folder dragged from another program onto the path list join it, Ctrl+R analyses the list into summary.txt,
# Delete removes the selected entry, a folder with its files; while an analysis runs the window answers, shows a busy cursor and repaints its
# progress, and Esc cancels it, leaving summary.txt empty; Ctrl+Q during a later analysis quits with status 0 and
# removes the preview directory.
#   kavrel_window_input_test.sh KAVREL X11_WINDOW_PROBE DRAG_SOURCE
set -eu
kavrel=$1
probe=$2
drag_source=$3

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export TMPDIR="$work/tmp"
mkdir "$TMPDIR"
export QT_QPA_PLATFORM=xcb
# Qt would otherwise make its runtime directory in TMPDIR, beside the preview directory.
export XDG_RUNTIME_DIR="$work/runtime"
mkdir -m 700 "$XDG_RUNTIME_DIR"

fail() {
  echo "FAIL: $*" >&2
  for f in "$work"/stderr.*; do [ -s "$f" ] && { echo "--- $f" >&2; cat "$f" >&2; }; done
  exit 1
}

# within SECONDS COMMAND [ARG...]: runs COMMAND every tenth of a second until it succeeds; fails after SECONDS.
within() {
  end=$(($(date +%s) + $1))
  shift
  until "$@"; do
    [ "$(date +%s)" -lt "$end" ] || return 1
    sleep 0.1
  done
}

in="$work/in"
mkdir -p "$in/folder" "$in/many"
printf '>a1\nACGT\n>a2\nAC-T\n' >"$in/a.fas"
printf '>s\nACGTN\n' >"$in/with space.fas"
printf '>c\nAC\n' >"$in/folder/c.fas"
printf 'seqid\tvalue\nx\t1\n' >"$in/folder/d.txt"
# 20 million one-base sequences in 500 files: an analysis of about 12 seconds on one core of a quiet machine, that
# can be cancelled between sequences; the margin lets the steps before Esc take their time on a loaded machine.
yes '>s
A' | head -n 40000000 | (cd "$in/many" && split -a 3 -l 80000 --additional-suffix=.fas)

# All on one processor, so that the analysis takes as long on a machine with many.
cpu=$(taskset -pc $$ | sed 's/.*: //; s/[-,].*//')
taskset -c "$cpu" "$kavrel" 2>"$work/stderr.kavrel" &
kavrel_pid=$!
window=$("$probe" find $kavrel_pid 30) || fail "no window"
dir=$(echo "$TMPDIR"/kavrel-preview-*)
[ -d "$dir" ] || fail "no preview directory in $TMPDIR"
summary="$dir/summary.txt"
eval "$(xdotool getwindowgeometry --shell "$window")"
# The middle of the path list, below its entries; the form puts the list at the top of the left half.
list_x=$((X + 270))
list_y=$((Y + 250))

# drag PATH...: drags PATH... from another program onto the path list, as from a file manager. The window asks the
# source for the paths after the drop: end_drag closes the source once the test has seen that they came.
drag() {
  "$drag_source" "$@" >"$work/drag.out" 2>"$work/stderr.drag" &
  drag_pid=$!
  drag_window=$("$probe" find $drag_pid 30) || fail "no drag source window"
  xdotool windowmove --sync "$drag_window" $((X + WIDTH + 40)) $((Y + 100))
  xdotool mousemove --sync $((X + WIDTH + 120)) $((Y + 180)) mousedown 1
  # The drag runs from the press on; the target answers a motion over it.
  xdotool mousemove --sync $((X + WIDTH - 100)) $((Y + 200)) mousemove --sync $list_x $list_y
  within 10 grep -qx accepted "$work/drag.out" || fail "the path list does not take the drag"
  xdotool mouseup 1
  within 10 grep -qx copy "$work/drag.out" || fail "the drop was not done: $(cat "$work/drag.out")"
}
end_drag() {
  "$probe" close "$drag_window"
  wait $drag_pid || fail "the drag source failed"
}

# analysed EXPECTED: whether summary.txt is the text EXPECTED.
analysed() { [ -s "$summary" ] && [ "$(cat "$summary")" = "$1" ]; }

header=$(printf 'File\tFile type\tN sequences')
rows=$(printf 'a.fas\tFasta\t2\nwith space.fas\tFasta\t1\nc.fas\tFasta\t1\nd.txt\tTab\t1')

drag "$in/a.fas" "$in/with space.fas" "$in/folder"
xdotool windowfocus --sync "$window" key ctrl+r
within 20 analysed "$header
$rows" || fail "Ctrl+R after the drop: summary.txt is not as expected: $(cat "$summary")"
end_drag

# A click in the list gives it the keyboard; End selects the last entry, the folder, and Delete removes it.
xdotool mousemove $list_x $list_y click 1 key End Delete ctrl+r
within 20 analysed "$header
$(echo "$rows" | head -2)" || fail "Delete: summary.txt is not as expected: $(cat "$summary")"

# An analysis under way: the large folder joins the list, and Tab from the list, past the four buttons under it,
# reaches Count sequences, whose figures are what takes the time.
drag "$in/many"
xdotool windowfocus --sync "$window" mousemove $list_x $list_y click 1 key Tab Tab Tab Tab Tab space
idle_cursor=$("$probe" cursor)
busy() { [ "$("$probe" cursor)" != "$idle_cursor" ]; }
idle() { ! busy; }
xdotool key ctrl+r
within 10 busy || fail "no busy cursor during the analysis"
"$probe" ping "$window" 5 || fail "the window does not answer during the analysis"
# The status bar counts the files done: the picture changes as the count goes up.
pictures=0
last=""
more_pictures() {
  "$probe" shot "$window" "$work/progress.png" >/dev/null || return 1
  now=$(md5sum <"$work/progress.png")
  [ "$now" = "$last" ] || { pictures=$((pictures + 1)); last=$now; }
  [ $pictures -ge 3 ]
}
within 10 more_pictures || fail "the window does not repaint its progress during the analysis"
busy || fail "the analysis ended before it could be cancelled: the test needs more work for this machine"
xdotool key Escape
within 20 idle || fail "Esc: the analysis does not end"
[ -e "$summary" ] && [ ! -s "$summary" ] || fail "Esc: summary.txt is not empty: $(head -3 "$summary")"
[ ! -e "$dir/statistics.tsv" ] || fail "Esc: statistics.tsv written"
end_drag

# The window takes a new analysis after the cancelled one, and Ctrl+Q while it runs stops it and quits cleanly.
xdotool key ctrl+r
within 10 busy || fail "no second analysis after the cancelled one"
xdotool key ctrl+q
status=0
wait $kavrel_pid || status=$?
[ "$status" = 0 ] || fail "Ctrl+Q: exit status $status"
[ ! -e "$dir" ] || fail "Ctrl+Q: preview directory left behind"

[ -z "$(ls "$TMPDIR")" ] || fail "left in $TMPDIR: $(ls "$TMPDIR")"
for f in "$work"/stderr.*; do [ ! -s "$f" ] || fail "unexpected standard error from ${f##*.}"; done
echo "kavrel window input: all checks passed"
