#!/bin/sh
# The alignment options against the figures the summary already makes, measured in the same run:
# - a ~1 GB alignment (200 taxa by 5,000,000 sites, wrapped at 60): `kavrel-summary --sites --taxa` against
#   `pelvane-check --level 2`; target: time ratio at most 1.5, peak memory at most 32 bytes per column (160 MB) above
#   the level-2 check's;
# - 10,000 locus files of 100 taxa by 1,000 sites: `--sites --taxa` against `--count --lengths`; target: time ratio at
#   most 2.
#
#   bench/sites.sh [BUILD_DIR] [RUNS]
set -eu
build=${1:-build}
runs=${2:-3}
here=$(cd "$(dirname "$0")" && pwd)
data=$here/data
mkdir -p "$data"
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT

[ -s "$data/alignment.fas" ] || "$build/bin/bench_gen_data" alignment "$data/alignment.fas" 200 5000000
if [ ! -s "$data/loci/locus09999.fas" ]; then
  mkdir -p "$data/loci"
  "$build/bin/bench_gen_data" loci "$data/loci" 10000 1000
fi

ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }

cat "$data/alignment.fas" > /dev/null  # warm the page cache so both commands read from memory
python3 "$here/measure.py" "$runs" \
  level2 -- "$build/bin/pelvane-check" --level 2 --query "fasta:$data/alignment.fas" ";;" \
  sites -- "$build/bin/kavrel-summary" -j 1 --out-dir "$out" --sites --taxa "$data/alignment.fas" > "$data/result"
l=$(awk '$1 == "level2" {print $2}' "$data/result")
s=$(awk '$1 == "sites" {print $2}' "$data/result")
lm=$(awk '$1 == "level2" {print $3}' "$data/result")
sm=$(awk '$1 == "sites" {print $3}' "$data/result")
echo "alignment.fas: level 2 ${l} s, ${lm} MB; --sites --taxa ${s} s, ${sm} MB;" \
  "time ratio $(ratio "$s" "$l") (target <= 1.5);" \
  "$(awk -v a="$sm" -v b="$lm" 'BEGIN { printf "%.1f", (a - b) * 1048576 / 5000000 }') bytes per column above (target <= 32)"

cat "$data"/loci/* > /dev/null
python3 "$here/measure.py" "$runs" \
  counts -- "$build/bin/kavrel-summary" --out-dir "$out" --count --lengths "$data/loci" ";;" \
  sites -- "$build/bin/kavrel-summary" --out-dir "$out" --sites --taxa "$data/loci" > "$data/result"
c=$(awk '$1 == "counts" {print $2}' "$data/result")
s=$(awk '$1 == "sites" {print $2}' "$data/result")
cm=$(awk '$1 == "counts" {print $3}' "$data/result")
sm=$(awk '$1 == "sites" {print $3}' "$data/result")
echo "10,000 loci: --count --lengths ${c} s, ${cm} MB; --sites --taxa ${s} s, ${sm} MB;" \
  "time ratio $(ratio "$s" "$c") (target <= 2)"
