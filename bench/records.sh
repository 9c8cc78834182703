#!/bin/sh
# The GenBank records export (kavrel-summary --records) against Biopython's SeqIO.parse writing the same table with
# the csv module, on the ~200 MB GenBank bench file of bench/readers.sh (real records repeated), measured in the same
# run: the export is to be at least 30 times faster, its peak memory flat.
# Biopython is taken from the system interpreter (/usr/bin/python3, Debian package python3-biopython).
#
#   bench/records.sh [BUILD_DIR] [RUNS]
runs=1
. "$(dirname "$0")/common.sh"
gen_records
if ! /usr/bin/python3 -c 'import Bio' > /dev/null 2>&1; then
  echo "Biopython not installed: no reference" >&2
  exit 1
fi
cat "$data/records.gb" > /dev/null  # warm the page cache so that both commands read from memory

# OUT_DIR: one line of the table, both commands writing into OUT_DIR. kavrel-summary makes its files durable (fsync)
# before it puts them in place; on a disk that flush can take longer than the export, so the outputs go to a
# memory file system too, where the figures are those of the programs alone. Each run of each command writes into a
# new folder that measure.py makes before it starts the clock (--fresh), so that no run pays for the kernel freeing
# the files of the run before: the export writes about 325 MB, and replacing them cost it a tenth of its time. The
# ratio of processor times (user and system, medians of the same runs) stands beside the ratio of wall times: on a
# machine shared with other work, wall time follows the load more than the programs.
compare() {
  where=$1
  out=$(mktemp -d "$where/records-bench.XXXXXX")
  python3 "$here/measure.py" --fresh "$out" "$runs" export -- "$build/bin/kavrel-summary" -d @/ours --records \
    "$data/records.gb" ";;" biopython -- /usr/bin/python3 "$here/biopython_records.py" @/biopython.tsv \
    "$data/records.gb" > "$out/result"
  field() { awk -v n="$1" -v c="$2" '$1 == n {print $c}' "$out/result"; }
  ours=$(field export 2) ref=$(field biopython 2)
  cpu_ours=$(field export 4) cpu_ref=$(field biopython 4)
  set -- "$out"/run.*/ours/records.tsv
  rows=$(($(wc -l < "$1") - 1))
  set -- "$out"/run.*/biopython.tsv
  ref_rows=$(($(wc -l < "$1") - 1))
  printf '%-22s %8s %10s %12s %8s %12s %14s %10s %10s %10s\n' "$where" $(( $(stat -L -c %s "$data/records.gb") / 1000000 )) \
    "$ours" "$ref" "$(awk -v a="$ref" -v b="$ours" 'BEGIN { printf "%.1f", a / b }')" \
    "$(field export 3)/$(field biopython 3)" "$rows/$ref_rows" "$cpu_ours" "$cpu_ref" \
    "$(awk -v a="$cpu_ref" -v b="$cpu_ours" 'BEGIN { printf "%.1f", a / b }')"
  rm -rf "$out"
}

printf '%-22s %8s %10s %12s %8s %12s %14s %10s %10s %10s\n' output_folder_in size_MB export_s biopython_s ratio peak_MB \
  rows export_cpu biopy_cpu cpu_ratio
compare "$data"
[ -d /dev/shm ] && [ -w /dev/shm ] && compare /dev/shm
echo "target: a ratio of wall times of at least 30"
