#!/bin/sh
# Both terminal programs on compressed copies of the example and corpus files: the same output as on the files
# themselves, whatever the compression, apart from the names.
summary=$1
check=$2
top=$(cd "$(dirname "$0")/../.." && pwd)
. "$(dirname "$0")/../../common/tests/shell_test.sh"

mkdir "$dir/plain" "$dir/packed"
cp "$top"/examples/* "$top"/pelvane/tests/data/corpus/fasta/* "$top"/pelvane/tests/data/corpus/genbank/* "$dir/plain/"
for f in "$dir"/plain/*; do
  name=$(basename "$f")
  gzip -c "$f" >"$dir/packed/$name.gz"
  bzip2 -c "$f" >"$dir/packed/$name.bz2"
  xz -c "$f" >"$dir/packed/$name.xz"
  zstd -q -c "$f" >"$dir/packed/$name.zst"
done

# The summary: each compressed copy's row is its file's row under the longer name. Plain files named .fas read as
# FASTA; a copy named like them reads the same.
for f in "$dir"/plain/*; do
  name=$(basename "$f")
  want=$("$summary" "$f" 2>/dev/null | tail -n 1 | cut -f 2-)
  for suffix in gz bz2 xz zst; do
    got=$("$summary" "$dir/packed/$name.$suffix" 2>/dev/null | tail -n 1)
    [ "$got" = "$name.$suffix	$want" ] || fail "summary of $name.$suffix: '$got', wanted '$name.$suffix	$want'"
  done
done

# The diagnostic, both levels, as the file's own type: the same messages (the "File" lines name the files).
for f in "$dir"/plain/*; do
  name=$(basename "$f")
  case $name in
    *.gb | *.gbk | *.seq) types=genbank ;;
    *.txt) types="tab fasta" ;;
    *) types=fasta ;;
  esac
  for type in $types; do
    for level in 1 2; do
      "$check" --level $level --aligned --query "$type:$f" 2>/dev/null | grep -v '^File ' >"$dir/want"
      want_status=$?
      for suffix in gz bz2 xz zst; do
        "$check" --level $level --aligned --query "$type:$dir/packed/$name.$suffix" 2>/dev/null | grep -v '^File ' >"$dir/got"
        cmp -s "$dir/want" "$dir/got" || fail "level $level as $type of $name.$suffix differs"
      done
    done
  done
done

# Damage: a clear error naming the file, status 1, for both programs.
head -c 300 "$dir/packed/cor6_6.gb.gz" >"$dir/cut.fas.gz"
"$summary" "$dir/cut.fas.gz" >/dev/null 2>"$dir/err"
[ $? -eq 1 ] || fail "damaged: kavrel-summary's exit status"
grep -qx "kavrel-summary: $dir/cut.fas.gz: truncated gzip data at byte 300" "$dir/err" || fail "damaged: $(cat "$dir/err")"
"$check" --level 2 --query "fasta:$dir/cut.fas.gz" >/dev/null 2>"$dir/err"
[ $? -eq 1 ] || fail "damaged: pelvane-check's exit status"
grep -qx "pelvane-check: $dir/cut.fas.gz: truncated gzip data at byte 300" "$dir/err" || fail "damaged: $(cat "$dir/err")"

[ "$failures" -eq 0 ] && echo "compressed input: all checks passed"
exit "$failures"
