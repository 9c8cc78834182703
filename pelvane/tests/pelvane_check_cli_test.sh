#!/bin/sh
# The terminal diagnostic program: its output byte for byte, its errors, usage errors and exit statuses.
set -u
prog=$1
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
failures=0

fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}

# expect NAME STATUS EXPECTED_STDOUT (as printf's format) -- ARGS...: standard output must match byte for byte.
expect() {
  name=$1 status=$2
  printf "$3" >"$dir/want"
  shift 4
  "$prog" "$@" >"$dir/out" 2>"$dir/stderr"
  got=$?
  [ "$got" -eq "$status" ] || fail "$name: exit status $got, wanted $status ($(cat "$dir/stderr"))"
  cmp -s "$dir/out" "$dir/want" || fail "$name: output
$(od -c "$dir/out" | head -20)
wanted
$(od -c "$dir/want" | head -20)"
}

# usage_error NAME -- ARGS...: status 2, nothing on standard output, the usage line on standard error.
usage_error() {
  name=$1
  shift 2
  expect "$name" 2 "" -- "$@"
  grep -q "^usage: pelvane-check " "$dir/stderr" || fail "$name: no usage line: $(cat "$dir/stderr")"
}

printf '>a\nACGT\n>b\nACGT\n>c\nACG\n' >"$dir/q.fas"
printf 'seqid\tsequence\ns1\tACGT\n' >"$dir/r.tsv"
printf 'prose, not sequences\n' >"$dir/prose.fas"
cp "$dir/q.fas" "$dir/a:b.fas"
printf '(a,b);\n' >"$dir/t.nwk"
d=$dir

expect "nothing selected" 0 "Level 1 completed.\n" --
expect "worked example" 0 "File $d/q.fas:\nSequenceCount(count=3) detected.\n\nLevel 1 completed.\n" -- --query fasta:"$d/q.fas"
expect "type in any case, normal form of the path" 0 "File $d/q.fas:\nSequenceCount(count=3) detected.\n\nLevel 1 completed.\n" \
  -- --query FaStA:"$d//./q.fas/"
expect "the path runs from the first colon" 0 "File $d/a:b.fas:\nSequenceCount(count=3) detected.\n\nLevel 1 completed.\n" \
  -- --query fasta:"$d/a:b.fas"
expect "an empty path is an empty entry" 0 "Level 1 completed.\n" -- --query fasta: --reference tab:
expect "aligned query, references in order" 0 "File $d/q.fas:\nSequenceCount(count=3) detected.\n\nNonAlignedSequences(sequences=[2]) detected.\n\nFile $d/r.tsv:\nSequenceCount(count=1) detected.\n\nFile $d/q.fas:\nSequenceCount(count=3) detected.\n\nLevel 1 completed.\n" \
  -- --aligned --reference tab:"$d/r.tsv" --query fasta:"$d/q.fas" --reference fasta:"$d/q.fas" --level 1
expect "missing file at level 1" 0 "File $d/none.fas:\nFileNotFound() detected.\n\nLevel 1 completed.\n" -- --query fasta:"$d/none.fas"

# The FASTA trace goes to standard error, never into the output.
expect "unfit file" 0 "File $d/prose.fas:\nInvalidFileType(filetype=<FileType.Fasta: 1>) detected.\n\nLevel 1 completed.\n" \
  -- --query fasta:"$d/prose.fas"
grep -q "^prose, not sequences$" "$dir/stderr" || fail "trace not on standard error: $(cat "$dir/stderr")"

# Level 2: the table's single sequence, and the closing line with its line feed.
"$prog" --level 2 --aligned --reference tab:"$d/r.tsv" >"$dir/out" 2>"$dir/stderr" || fail "level 2: exit status $?"
head -n 2 "$dir/out" | tr '\n' '|' | grep -qx "File $d/r.tsv:|SequencesHaveSameLength(length=4) detected.|" ||
  fail "level 2 output: $(head -n 3 "$dir/out")"
[ "$(tail -c 19 "$dir/out")" = "Level 2 completed." ] || fail "level 2 end: $(tail -c 40 "$dir/out")"
[ "$(tail -c 1 "$dir/out" | od -An -c | tr -d ' ')" = '\n' ] || fail "level 2 output does not end with a line feed"

# An error ends the run: the output so far with no closing line, the error on standard error, status 1.
expect "level 2 on a missing file" 1 "File $d/none.fas:\n" -- --level 2 --query fasta:"$d/none.fas"
grep -q "^pelvane-check: .*none.fas" "$dir/stderr" || fail "error text: $(cat "$dir/stderr")"
expect "error in a reference keeps the query's block" 1 "File $d/q.fas:\nSequenceCount(count=3) detected.\n\nFile $d/t.nwk:\n" \
  -- --query fasta:"$d/q.fas" --reference newick:"$d/t.nwk" --reference fasta:"$d/q.fas"
grep -q "^pelvane-check: ." "$dir/stderr" || fail "error text: $(cat "$dir/stderr")"
expect "a tree file holds no sequences" 1 "File $d/t.nwk:\n" -- --level 2 --query newick:"$d/t.nwk"
grep -q "^pelvane-check: NotSequenceFileType" "$dir/stderr" || fail "error text: $(cat "$dir/stderr")"

# A path with a byte that is not UTF-8 shows as it was given.
name=$(printf 'x\377.fas')
cp "$dir/q.fas" "$dir/$name"
expect "undecodable path byte" 0 "File $d/x\377.fas:\nSequenceCount(count=3) detected.\n\nLevel 1 completed.\n" -- --query fasta:"$d/$name"

usage_error "unknown type" -- --query dna:"$d/q.fas"
usage_error "no colon" -- --reference "$d/q.fas"
usage_error "query twice" -- --query fasta:"$d/q.fas" --query fasta:
usage_error "missing value" -- --query
usage_error "level 3" -- --level 3
usage_error "unknown option" -- --verbose
usage_error "stray argument" -- "$d/q.fas"

"$prog" --help >"$dir/out" 2>&1 || fail "--help exit status $?"
grep -q "^usage: pelvane-check " "$dir/out" || fail "--help shows no usage"
grep -q -- "--reference TYPE:PATH" "$dir/out" || fail "--help does not explain --reference"

if [ "$failures" -ne 0 ]; then
  echo "$failures failed" >&2
  exit 1
fi
echo "pelvane-check: all cases passed"
