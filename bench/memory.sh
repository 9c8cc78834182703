#!/bin/sh
# Peak memory on a 2 GB file without a single line break: the counts and the tab and FASTA fitness tests read lines
# in pieces, so they keep constant memory, and so does the FASTA reader before its first identifier line. The tab
# reader holds its header line and the GenBank reader its logical line, here the whole file. Level 2 holds a FASTA
# sequence on one 2 GB line once: peak about 2 GB.
#
#   bench/memory.sh [BUILD_DIR]
set -eu
build=${1:-build}
here=$(cd "$(dirname "$0")" && pwd)
data=$here/data
bin=$build/bin
mkdir -p "$data"
big=$data/one_line.fas
[ -s "$big" ] || head -c 2000000000 /dev/zero | tr '\0' 'A' > "$big"
ln -sf one_line.fas "$data/one_line.txt"
one_sequence=$data/one_sequence.fas
[ -s "$one_sequence" ] || { printf '>s\n'; head -c 2000000000 /dev/zero | tr '\0' 'A'; } > "$one_sequence"

peak() {  # NAME COMMAND...: the command's wall time and peak resident memory
  name=$1
  shift
  /usr/bin/time -f "%e %M" -o "$data/peak" "$@" > /dev/null 2>&1 || true
  read -r seconds kb < "$data/peak"
  printf '%-44s %8s %10s\n' "$name" "$seconds" "$((kb / 1024))"
}

printf '%-44s %8s %10s\n' "2 GB, no line break" seconds peak_MB
peak "kavrel-summary, FASTA fitness and count" "$bin/kavrel-summary" "$big"
peak "kavrel-summary, tab fitness and count" "$bin/kavrel-summary" "$data/one_line.txt"
peak "pelvane-check level 1, FASTA" "$bin/pelvane-check" --query "fasta:$big"
peak "pelvane-check level 1, GenBank" "$bin/pelvane-check" --query "genbank:$big"
peak "FASTA reader (no identifier line: passed over)" "$bin/bench_readers" Fasta "$big"
peak "tab reader (the header line is held)" "$bin/bench_readers" Tab "$big"
peak "pelvane-check level 2, one 2 GB FASTA sequence line" "$bin/pelvane-check" --level 2 --query "fasta:$one_sequence"
