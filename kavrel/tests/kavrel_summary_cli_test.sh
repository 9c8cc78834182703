#!/bin/sh
# The terminal summary program: its table, its folder expansion, its errors and exit statuses.
set -u
prog=$1
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
failures=0

fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}

# expect NAME STATUS EXPECTED_STDOUT -- ARGS...
expect() {
  name=$1 status=$2 want=$3
  shift 4
  out=$("$prog" "$@" 2>"$dir/stderr")
  got=$?
  [ "$got" -eq "$status" ] || fail "$name: exit status $got, wanted $status ($(cat "$dir/stderr"))"
  [ "$out" = "$want" ] || fail "$name: output
$out
wanted
$want"
}

header="File	File type	N sequences"
mkdir "$dir/in" "$dir/in/sub"
printf '>a\nACGT\n>b\nAC\n' > "$dir/in/b.fas"
printf 'seqid\tsequence\ns1\tACGT\n' > "$dir/in/a.txt"
printf 'not fasta at all\n' > "$dir/in/Z.fas"
printf '>x\n' > "$dir/in/sub/inner.fas"
printf '>h\n' > "$dir/in/.hidden.fas"
ln -s "$dir/in/b.fas" "$dir/in/link.fas"
ln -s "$dir/nowhere" "$dir/in/dangling.fas"
mkfifo "$dir/in/fifo.fas"

expect "no paths" 0 "$header" --
expect "folder in byte order, no descent, links followed" 0 "$header
.hidden.fas	Fasta	1
Z.fas		0
a.txt	Tab	1
b.fas	Fasta	2
link.fas	Fasta	2" -- "$dir/in"
expect "missing path contributes nothing" 0 "$header
b.fas	Fasta	2
b.fas	Fasta	2" -- "$dir/in/b.fas" "$dir/missing" "$dir/in/b.fas"

# The FASTA trace goes to standard error, never into the table.
"$prog" "$dir/in/Z.fas" >"$dir/out" 2>"$dir/err"
grep -q "not fasta at all" "$dir/err" || fail "trace not on standard error"
grep -q "not fasta" "$dir/out" && fail "trace on standard output"

# A path that cannot be read: a message, status 1, nothing on standard output.
expect "unreadable path" 1 "" -- "$dir/in/b.fas" "$dir/in/fifo.fas"
grep -q "^kavrel-summary: .*fifo.fas: not a regular file$" "$dir/stderr" || fail "error text: $(cat "$dir/stderr")"

# With -o the table goes to the file, which an error leaves empty.
expect "-o" 0 "" -- -o "$dir/table.tsv" "$dir/in/a.txt"
[ "$(cat "$dir/table.tsv")" = "$header
a.txt	Tab	1" ] || fail "-o content: $(cat "$dir/table.tsv")"
expect "-o with error" 1 "" -- -o "$dir/table.tsv" "$dir/in/a.txt" "$dir/in/fifo.fas"
[ -s "$dir/table.tsv" ] && fail "-o file not emptied on error"
expect "-o into a missing folder" 1 "" -- -o "$dir/no/such/table.tsv" "$dir/in/a.txt"

# Usage errors.
expect "unknown option" 2 "" -- --frobnicate
grep -q "^usage: kavrel-summary" "$dir/stderr" || fail "no usage line"
expect "-o without FILE" 2 "" -- -o
out=$("$prog" --help) || fail "--help status"
case $out in "usage: kavrel-summary"*) ;; *) fail "--help text" ;; esac

[ "$failures" -eq 0 ] && echo "all kavrel-summary checks passed"
exit "$failures"
