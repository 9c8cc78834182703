#!/bin/sh
# pelvane-check against seqkit on the same FASTA files, measured in the same run:
#   --level 2              against `seqkit stats -a -j 2`: target median time ratio at most 0.25 (both cores work),
#                          and against `wc -l` on the same file: at most 3 (the cost of reading alone);
#   --level 1 --aligned    against `seqkit stats`:         target at most 1.2.
# Peak memory should stay flat in the file size, apart from the per-sequence entries level 2 keeps. The cpu_ columns
# give the same ratios by processor time (user and system), which a machine loaded by other work changes less.
# Without seqkit on the PATH only pelvane-check's own figures are shown.
#
#   bench/checks.sh [BUILD_DIR] [RUNS]
. "$(dirname "$0")/common.sh"

gen single single.fas 1500000 650
gen wrapped wrapped.fas 100000 10000

seqkit=$(command -v seqkit || true)
[ -n "$seqkit" ] || echo "seqkit not found: no reference times, no ratios"

printf '%-12s %-18s %8s %10s %10s %10s %10s %10s %10s %10s %10s\n' file run size_MB seqkit_s pelvane_s time_ratio \
  peak_MB wc_s wc_ratio cpu_ratio cpu_wc_ratio
for f in single.fas wrapped.fas; do
  path=$data/$f
  size=$(( $(stat -L -c %s "$path") / 1000000 ))
  cat "$path" > /dev/null  # warm the page cache so every command reads from memory
  for run in level2 level1-aligned; do
    if [ "$run" = level2 ]; then
      ours="$check --level 2 --query fasta:$path"
      theirs="$seqkit stats -a -j 2 $path"
    else
      ours="$check --level 1 --aligned --query fasta:$path"
      theirs="$seqkit stats $path"
    fi
    $ours > /dev/null 2>&1 || { echo "pelvane-check failed: $ours" >&2; exit 1; }
    reference="wc -l $path"
    [ "$run" = level2 ] || reference=true
    if [ -n "$seqkit" ]; then
      python3 "$here/measure.py" "$runs" seqkit -- $theirs ";;" pelvane -- $ours ";;" wc -- $reference > "$data/result"
    else
      python3 "$here/measure.py" "$runs" pelvane -- $ours ";;" wc -- $reference > "$data/result"
    fi
    k=$(awk '$1 == "seqkit" {print $2}' "$data/result")
    p=$(awk '$1 == "pelvane" {print $2}' "$data/result")
    m=$(awk '$1 == "pelvane" {print $3}' "$data/result")
    w=$(awk '$1 == "wc" {print $2}' "$data/result")
    kc=$(awk '$1 == "seqkit" {print $4}' "$data/result")
    pc=$(awk '$1 == "pelvane" {print $4}' "$data/result")
    wc_cpu=$(awk '$1 == "wc" {print $4}' "$data/result")
    ratio=$(awk -v p="$p" -v k="$k" 'BEGIN { if (k == "") print "-"; else printf "%.2f", p / k }')
    wc_ratio=$(awk -v p="$p" -v w="$w" -v run="$run" 'BEGIN { if (run != "level2") print "-"; else printf "%.2f", p / w }')
    cpu_ratio=$(awk -v p="$pc" -v k="$kc" 'BEGIN { if (k == "" || k == 0) print "-"; else printf "%.2f", p / k }')
    cpu_wc_ratio=$(awk -v p="$pc" -v w="$wc_cpu" -v run="$run" \
      'BEGIN { if (run != "level2" || w == 0) print "-"; else printf "%.2f", p / w }')
    [ "$run" = level2 ] || w=-
    printf '%-12s %-18s %8s %10s %10s %10s %10s %10s %10s %10s %10s\n' "$f" "$run" "$size" "${k:--}" "$p" "$ratio" "$m" \
      "$w" "$wc_ratio" "$cpu_ratio" "$cpu_wc_ratio"
  done
done
