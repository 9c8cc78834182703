#!/bin/sh
# The barcode check against level 2 on the same 1.5 M-record FASTA file (about 1 GB), measured in the same run:
# `pelvane-check --level 1 --barcodes` (the level-1 count, then one reading for the barcodes) and
# `kavrel-summary -d DIR --barcodes` (the summary count, then one reading that also writes barcodes.tsv) against
# `pelvane-check --level 2`; target median time ratio at most 1.5 and at most 32 bytes per record more memory at the
# peak. The processor times (user and system) are shown beside the wall times.
#
#   bench/barcodes.sh [BUILD_DIR] [RUNS]
set -eu
build=${1:-build}
runs=${2:-3}
here=$(cd "$(dirname "$0")" && pwd)
data=$here/data
check=$build/bin/pelvane-check
summary=$build/bin/kavrel-summary
mkdir -p "$data"
records=1500000
[ -s "$data/single.fas" ] || "$build/bin/bench_gen_data" single "$data/single.fas" $records 650
path=$data/single.fas
out=$data/barcodes-out
cat "$path" > /dev/null  # warm the page cache so every command reads from memory

$check --level 1 --barcodes --query fasta:"$path" > /dev/null || { echo "pelvane-check --barcodes failed" >&2; exit 1; }
python3 "$here/measure.py" "$runs" level2 -- $check --level 2 --query fasta:$path ";;" \
  check -- $check --level 1 --barcodes --query fasta:$path ";;" \
  summary -- $summary -d $out --barcodes $path > "$data/result"
rm -rf "$out"
t2=$(awk '$1 == "level2" {print $2}' "$data/result")
m2=$(awk '$1 == "level2" {print $3}' "$data/result")
c2=$(awk '$1 == "level2" {print $4}' "$data/result")
printf '%-8s %10s %10s %8s %9s %10s %14s\n' command time_s time_ratio cpu_s cpu_ratio peak_MB added_B/record
awk -v t2="$t2" -v c2="$c2" -v m2="$m2" -v n=$records \
  '{ printf "%-8s %10s %10.2f %8s %9.2f %10s %14.1f\n", $1, $2, $2 / t2, $4, $4 / c2, $3, ($3 - m2) * 1048576 / n }' \
  "$data/result"
