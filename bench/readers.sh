#!/bin/sh
# The sequence readers against reference tools on the same files, measured in the same run:
#   FASTA (~1 GB single-line and wrapped) through named_sequences against `seqkit stats`: time ratio at most 1.0;
#   GenBank (~200 MB of real records repeated) against Biopython's GenBank parser: at least 20 times faster;
#   peak memory flat in both. Then bad input: a 200 MB line, a million tiny records.
# Biopython is taken from the system interpreter (/usr/bin/python3, Debian package python3-biopython).
# A reference tool that is not installed is skipped and reported as such.
#
#   bench/readers.sh [BUILD_DIR] [RUNS]
runs=3
. "$(dirname "$0")/common.sh"
reader=$build/bin/bench_readers

gen single single.fas 1500000 650
gen wrapped wrapped.fas 100000 10000
gen single long_record.fas 1 200000000
gen single tiny.fas 1000000 1
if [ ! -s "$data/long_line.txt" ]; then
  head -c 200000000 /dev/zero | tr '\0' 'A' > "$data/long_line.txt"
fi
gen_records

have_seqkit=no
command -v seqkit > /dev/null 2>&1 && have_seqkit=yes
have_biopython=no
/usr/bin/python3 -c 'import Bio' > /dev/null 2>&1 && have_biopython=yes

field() {  # NAME COLUMN: a column of the measurement of NAME
  awk -v n="$1" -v c="$2" '$1 == n {print $c}' "$data/result"
}

# FILE TYPE REFERENCE_NAME REFERENCE_COMMAND...: one line of the table.
compare() {
  file=$1 path=$data/$1 type=$2 name=$3
  shift 3
  cat "$path" > /dev/null  # warm the page cache so that every command reads from memory
  if [ "$name" = "-" ]; then
    python3 "$here/measure.py" "$runs" readers -- "$reader" "$type" "$path" > "$data/result"
  else
    python3 "$here/measure.py" "$runs" readers -- "$reader" "$type" "$path" ";;" ref -- "$@" > "$data/result"
  fi
  r=$(field readers 2) m=$(field readers 3)
  if [ "$name" = "-" ]; then
    ref=- refm=- ratio=-
  else
    ref=$(field ref 2) refm=$(field ref 3)
    ratio=$(awk -v a="$r" -v b="$ref" 'BEGIN { printf "%.2f", a / b }')
  fi
  printf '%-16s %-8s %8s %9s %10s %12s %8s %8s\n' "$file" "$type" $(( $(stat -L -c %s "$path") / 1000000 )) "$r" \
    "$ref" "$name" "$ratio" "$m/$refm"
}

printf '%-16s %-8s %8s %9s %10s %12s %8s %8s\n' file type size_MB readers_s ref_s reference ratio peak_MB
for f in single.fas wrapped.fas; do
  if [ $have_seqkit = yes ]; then
    compare "$f" Fasta seqkit seqkit stats "$data/$f"
  else
    compare "$f" Fasta - && echo "  (seqkit not installed: no reference)"
  fi
done
if [ $have_biopython = yes ]; then
  compare records.gb Genbank biopython /usr/bin/python3 "$here/biopython_genbank.py" "$data/records.gb"
else
  compare records.gb Genbank - && echo "  (Biopython not installed: no reference)"
fi
"$reader" Genbank "$data/records.gb"

echo "bad input (no reference):"
compare long_record.fas Fasta -
compare long_line.txt Fasta -
compare long_line.txt Genbank -
compare long_line.txt Tab -
compare tiny.fas Fasta -
compare tiny.fas Genbank -
