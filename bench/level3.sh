#!/bin/sh
# pelvane-check --level 3 against --level 2 on the same 1.5 M-record FASTA file (about 1 GB), measured in the same
# run: target median time ratio at most 1.5. Level 3 keeps per record its length, a 64-bit hash of the sequence,
# two 32-bit hashes of the identifier and the identifier; the memory it adds over level 2, per record, is shown beside
# the peaks (target at most 48 bytes). On a machine shared with other work the wall times swing; the processor times
# (user and system, one run each) are shown beside them.
#
#   bench/level3.sh [BUILD_DIR] [RUNS]
set -eu
build=${1:-build}
runs=${2:-3}
here=$(cd "$(dirname "$0")" && pwd)
data=$here/data
check=$build/bin/pelvane-check
mkdir -p "$data"
records=1500000
[ -s "$data/single.fas" ] || "$build/bin/bench_gen_data" single "$data/single.fas" $records 650
path=$data/single.fas
cat "$path" > /dev/null  # warm the page cache so every command reads from memory

$check --level 3 --query fasta:"$path" > /dev/null || { echo "pelvane-check --level 3 failed" >&2; exit 1; }
python3 "$here/measure.py" "$runs" level2 -- $check --level 2 --query fasta:$path ";;" \
  level3 -- $check --level 3 --query fasta:$path > "$data/result"
t2=$(awk '$1 == "level2" {print $2}' "$data/result")
t3=$(awk '$1 == "level3" {print $2}' "$data/result")
m2=$(awk '$1 == "level2" {print $3}' "$data/result")
m3=$(awk '$1 == "level3" {print $3}' "$data/result")
/usr/bin/time -f '%U %S' -o "$data/cpu2" $check --level 2 --query fasta:"$path" > /dev/null
/usr/bin/time -f '%U %S' -o "$data/cpu3" $check --level 3 --query fasta:"$path" > /dev/null
c2=$(awk '{ print $1 + $2 }' "$data/cpu2")
c3=$(awk '{ print $1 + $2 }' "$data/cpu3")
printf '%-12s %8s %10s %10s %10s %8s %8s %9s %10s %10s %14s\n' file size_MB level2_s level3_s time_ratio \
  cpu2_s cpu3_s cpu_ratio peak2_MB peak3_MB added_B/record
awk -v f=single.fas -v s="$(stat -L -c %s "$path")" -v t2="$t2" -v t3="$t3" -v c2="$c2" -v c3="$c3" -v m2="$m2" \
  -v m3="$m3" -v n=$records \
  'BEGIN { printf "%-12s %8d %10s %10s %10.2f %8s %8s %9.2f %10s %10s %14.1f\n", f, s / 1000000, t2, t3, t3 / t2,
           c2, c3, c3 / c2, m2, m3, (m3 - m2) * 1048576 / n }'
