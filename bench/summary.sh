#!/bin/sh
# kavrel-summary against `grep -c '>'` on the same files, measured in the same run.
# Target: median time ratio at most 1.5 on every file, peak memory under 50 MB.
#
#   bench/summary.sh [BUILD_DIR] [RUNS]
. "$(dirname "$0")/common.sh"

gen single single.fas 1500000 650
gen wrapped wrapped.fas 100000 10000
gen table table.txt 1500000 650

printf '%-12s %8s %10s %8s %12s %10s\n' file size_MB grep_s summary_s time_ratio peak_MB
for f in single.fas wrapped.fas table.txt; do
  path=$data/$f
  cat "$path" > /dev/null  # warm the page cache so both commands read from memory
  python3 "$here/measure.py" "$runs" \
    grep -- grep -c '>' "$path" ";;" \
    summary -- "$build/bin/kavrel-summary" "$path" > "$data/result"
  g=$(awk '$1 == "grep" {print $2}' "$data/result")
  s=$(awk '$1 == "summary" {print $2}' "$data/result")
  m=$(awk '$1 == "summary" {print $3}' "$data/result")
  size=$(( $(stat -L -c %s "$path") / 1000000 ))
  ratio=$(awk -v s="$s" -v g="$g" 'BEGIN { printf "%.2f", s / g }')
  printf '%-12s %8s %10s %8s %12s %10s\n' "$f" "$size" "$g" "$s" "$ratio" "$m"
done
