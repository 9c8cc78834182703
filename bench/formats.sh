#!/bin/sh
# Level 2 on the alignment formats against level 2 on the same matrix as FASTA, measured in the same run: 200 taxa
# by 2,500,000 sites (~500 MB) as FASTA wrapped at 60, PHYLIP and NEXUS sequential (each taxon wrapped at 60) and
# interleaved (blocks of 60 sites), and Clustal. Targets for `pelvane-check --level 2` on each: at most 1.2 times the
# time on the FASTA copy, and a peak memory at most 64 MB above its peak. An interleaved matrix (Clustal always) is
# gathered through a temporary file in TMPDIR, which needs room for the matrix.
#
#   bench/formats.sh [BUILD_DIR] [RUNS]
runs=3
. "$(dirname "$0")/common.sh"

gen alignment formats.fas 200 2500000
gen phylip formats.phy 200 2500000
gen phylip-interleaved formats-interleaved.phy 200 2500000
gen nexus formats.nex 200 2500000
gen nexus-interleaved formats-interleaved.nex 200 2500000
gen clustal formats.aln 200 2500000

set -- fasta:formats.fas phylip:formats.phy phylip:formats-interleaved.phy nexus:formats.nex \
  nexus:formats-interleaved.nex clustal:formats.aln
commands=""
for query in "$@"; do
  path=$data/${query#*:}
  cat "$path" > /dev/null  # warm the page cache so every command reads from memory
  "$check" --level 2 --query "${query%%:*}:$path" > /dev/null 2>&1 || { echo "pelvane-check failed on $query" >&2; exit 1; }
  commands="$commands${commands:+ ;; }${query#*:} -- $check --level 2 --query ${query%%:*}:$path"
done
# shellcheck disable=SC2086 # the commands are split into words on purpose
python3 "$here/measure.py" "$runs" $commands > "$data/result"

field() { awk -v n="$1" -v c="$2" '$1 == n {print $c}' "$data/result"; }
fasta_s=$(field formats.fas 2)
fasta_mb=$(field formats.fas 3)
fasta_cpu=$(field formats.fas 4)
printf '%-24s %8s %10s %8s %10s %10s\n' file time_s time_ratio peak_MB above_MB cpu_ratio
for query in "$@"; do
  f=${query#*:}
  printf '%-24s %8s %10s %8s %10s %10s\n' "$f" "$(field "$f" 2)" \
    "$(awk -v a="$(field "$f" 2)" -v b="$fasta_s" 'BEGIN { printf "%.2f", a / b }')" "$(field "$f" 3)" \
    "$(awk -v a="$(field "$f" 3)" -v b="$fasta_mb" 'BEGIN { printf "%.1f", a - b }')" \
    "$(awk -v a="$(field "$f" 4)" -v b="$fasta_cpu" 'BEGIN { if (b == 0) print "-"; else printf "%.2f", a / b }')"
done
echo "targets: time_ratio <= 1.2, above_MB <= 64 (against level 2 on formats.fas)"
