#!/bin/sh
# pelvane-check on files that are not what they claim to be, or are built to hurt:
#   random     50 MB of random bytes read as FASTA at level 2 (hundreds of MB of WrongCharacters text), against
#              `xxd` dumping the same bytes to a file, measured in the same run: target time ratio at most 3, peak
#              memory under 1 GB;
#   long line  one line of LONG_GB gigabytes (default 5) without a line break, read as a table and as GenBank at
#              level 2: the line may be held once (peak about the line's size), never twice;
#   many       20 million short FASTA records at level 2: peak memory per record, the identifiers' own bytes
#              (about 12 per record here) included.
#
#   bench/hostile.sh [BUILD_DIR] [RUNS] [LONG_GB]
runs=3
. "$(dirname "$0")/common.sh"
long_gb=${3:-5}

[ -s "$data/random.fas" ] || "$build/bin/bench_gen_data" random "$data/random.fas" 50 1000000
[ -s "$data/many.fas" ] || "$build/bin/bench_gen_data" single "$data/many.fas" 20000000 10
long=$data/long_line_${long_gb}g.txt
[ -s "$long" ] || head -c "${long_gb}000000000" /dev/zero | tr '\0' 'A' > "$long"
for f in random.fas many.fas; do cat "$data/$f" > /dev/null; done

printf '%-34s %10s %10s %10s %10s\n' run reference_s pelvane_s time_ratio peak_MB

python3 "$here/measure.py" "$runs" xxd -- xxd "$data/random.fas" ";;" \
  pelvane -- "$check" --level 2 --query "fasta:$data/random.fas" > "$data/result"
x=$(awk '$1 == "xxd" {print $2}' "$data/result")
p=$(awk '$1 == "pelvane" {print $2}' "$data/result")
m=$(awk '$1 == "pelvane" {print $3}' "$data/result")
printf '%-34s %10s %10s %10s %10s\n' "random 50 MB, level 2 vs xxd" "$x" "$p" \
  "$(awk -v p="$p" -v x="$x" 'BEGIN { printf "%.2f", p / x }')" "$m"
# The same by processor time (user and system), which a machine loaded by other work changes less.
x=$(awk '$1 == "xxd" {print $4}' "$data/result")
p=$(awk '$1 == "pelvane" {print $4}' "$data/result")
printf '%-34s %10s %10s %10s %10s\n' "  the same, processor seconds" "$x" "$p" \
  "$(awk -v p="$p" -v x="$x" 'BEGIN { if (x == 0) print "-"; else printf "%.2f", p / x }')" -

for type in tab genbank; do
  python3 "$here/measure.py" 1 pelvane -- "$check" --level 2 --query "$type:$long" > "$data/result"
  p=$(awk '$1 == "pelvane" {print $2}' "$data/result")
  m=$(awk '$1 == "pelvane" {print $3}' "$data/result")
  printf '%-34s %10s %10s %10s %10s\n' "one ${long_gb} GB line as $type, level 2" - "$p" - "$m"
done

python3 "$here/measure.py" 1 pelvane -- "$check" --level 2 --query "fasta:$data/many.fas" > "$data/result"
p=$(awk '$1 == "pelvane" {print $2}' "$data/result")
m=$(awk '$1 == "pelvane" {print $3}' "$data/result")
printf '%-34s %10s %10s %10s %10s\n' "20 M records, level 2" - "$p" - "$m"
echo "bytes per record: $(awk -v m="$m" 'BEGIN { printf "%.1f", m * 1048576 / 20000000 }')"
