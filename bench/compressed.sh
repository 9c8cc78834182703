#!/bin/sh
# Compressed input and batches on all cores, measured in the same run as their references:
#   kavrel-summary on a ~1 GB single-line FASTA compressed with gzip -1   against `seqkit stats -j 2`:    target <= 0.5;
#   pelvane-check --level 2 on the same file                              against `seqkit stats -a -j 2`: target <= 0.6;
#   kavrel-summary -j 2 on a folder of 5,000 small FASTA files            against -j 1:                   target <= 0.65.
# Peak memory should stay flat in the file size.
#
#   bench/compressed.sh [BUILD_DIR] [RUNS]
. "$(dirname "$0")/common.sh"
summary=$build/bin/kavrel-summary
check=$build/bin/pelvane-check

[ -s "$data/single.fas" ] || "$build/bin/bench_gen_data" single "$data/single.fas" 1500000 650
[ -s "$data/single.fas.gz" ] || gzip -1 -c "$data/single.fas" > "$data/single.fas.gz"
folder=$data/small5000
if [ ! -d "$folder" ]; then
  mkdir -p "$folder"
  i=0
  while [ $i -lt 5000 ]; do
    printf '>s%d\nACGTACGTAC\n>t%d\nACGAACGTAC\n' $i $i > "$folder/f$i.fas"
    i=$((i + 1))
  done
fi

seqkit=$(command -v seqkit || true)
[ -n "$seqkit" ] || echo "seqkit not found: no reference times, no ratios for the compressed file"

row() {  # NAME REFERENCE_NAME OURS_NAME: a line from the result of measure.py
  r=$(awk -v n="$2" '$1 == n {print $2}' "$data/result")
  o=$(awk -v n="$3" '$1 == n {print $2}' "$data/result")
  m=$(awk -v n="$3" '$1 == n {print $3}' "$data/result")
  ratio=$(awk -v o="$o" -v r="$r" 'BEGIN { if (r == "") print "-"; else printf "%.2f", o / r }')
  printf '%-44s %10s %10s %10s %10s\n' "$1" "${r:--}" "$o" "$ratio" "$m"
}

printf '%-44s %10s %10s %10s %10s\n' run reference_s ours_s time_ratio peak_MB
gz=$data/single.fas.gz
cat "$gz" > /dev/null
if [ -n "$seqkit" ]; then
  python3 "$here/measure.py" "$runs" seqkit -- "$seqkit" stats -j 2 "$gz" ";;" ours -- "$summary" "$gz" > "$data/result"
else
  python3 "$here/measure.py" "$runs" ours -- "$summary" "$gz" > "$data/result"
fi
row "summary of single.fas.gz (seqkit stats)" seqkit ours
if [ -n "$seqkit" ]; then
  python3 "$here/measure.py" "$runs" seqkit -- "$seqkit" stats -a -j 2 "$gz" ";;" \
    ours -- "$check" --level 2 --query "fasta:$gz" > "$data/result"
else
  python3 "$here/measure.py" "$runs" ours -- "$check" --level 2 --query "fasta:$gz" > "$data/result"
fi
row "level 2 of single.fas.gz (seqkit stats -a)" seqkit ours
python3 "$here/measure.py" "$runs" one -- "$summary" -j 1 "$folder" ";;" two -- "$summary" -j 2 "$folder" \
  > "$data/result"
row "5,000 small files, -j 2 (against -j 1)" one two
