#!/bin/sh
# With neither --detect-types nor --keep-going, the outputs on the public corpus and the examples stay byte for byte
# those of the programs before the two settings came: kavrel-summary's table and every option file, and
# pelvane-check's text at both levels (the files under data/corpus_outputs were written by those programs).
# Usage: corpus_outputs_test.sh KAVREL_SUMMARY PELVANE_CHECK [--write]
set -u
summary=$1
check=$2
root=$(cd "$(dirname "$0")/../.." && pwd)
want=$root/kavrel/tests/data/corpus_outputs
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
cd "$root" || exit 1
corpus=pelvane/tests/data/corpus

"$summary" -d "$dir/got" --count --lengths --acgt --missing --count-empty --list-missing-only --list-unaligned \
  --list-empty --detailed "$corpus/fasta" "$corpus/genbank" examples >"$dir/stdout" 2>/dev/null
echo "exit status $?" >>"$dir/stdout"
mv "$dir/stdout" "$dir/got/stdout.txt"
for level in 1 2; do
  for file in "$corpus"/fasta/* examples/barcodes.fas; do
    "$check" --level "$level" --query fasta:"$file" 2>&1
    echo "exit status $?"
  done
  for file in "$corpus"/genbank/*; do
    "$check" --level "$level" --query genbank:"$file" 2>&1
    echo "exit status $?"
  done
done >"$dir/got/pelvane-check.txt"

if [ "${3:-}" = --write ]; then
  rm -rf "$want" && cp -r "$dir/got" "$want" && echo "written: $want" && exit 0
fi
if diff -r "$want" "$dir/got"; then
  echo "corpus outputs: unchanged"
  exit 0
fi
echo "FAIL: corpus outputs differ from $want" >&2
exit 1
