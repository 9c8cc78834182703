#!/bin/sh
# kavrel-summary with every option (--out-dir DIR --all) against `pelvane-check --level 2` on the same FASTA files,
# measured in the same run. Target: median time ratio at most 1.3 on every file.
#
#   bench/options.sh [BUILD_DIR] [RUNS]
. "$(dirname "$0")/common.sh"
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT

gen single single.fas 1500000 650
gen wrapped wrapped.fas 100000 10000

printf '%-12s %8s %10s %10s %12s %10s\n' file size_MB level2_s options_s time_ratio peak_MB
for f in single.fas wrapped.fas; do
  path=$data/$f
  cat "$path" > /dev/null  # warm the page cache so both commands read from memory
  python3 "$here/measure.py" "$runs" \
    level2 -- "$build/bin/pelvane-check" --level 2 --query "fasta:$path" ";;" \
    options -- "$build/bin/kavrel-summary" -j 1 --out-dir "$out" --all "$path" > "$data/result"
  l=$(awk '$1 == "level2" {print $2}' "$data/result")
  o=$(awk '$1 == "options" {print $2}' "$data/result")
  m=$(awk '$1 == "options" {print $3}' "$data/result")
  size=$(( $(stat -L -c %s "$path") / 1000000 ))
  ratio=$(awk -v o="$o" -v l="$l" 'BEGIN { printf "%.2f", o / l }')
  printf '%-12s %8s %10s %10s %12s %10s\n' "$f" "$size" "$l" "$o" "$ratio" "$m"
done
