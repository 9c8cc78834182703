# Sourced by every bench script: BUILD_DIR (default build) and RUNS (default: $runs as the script set it, else 5)
# from its command line, the programs measured, and the data folder; gen makes a data file once.
#   runs=3; . "$(dirname "$0")/common.sh"
set -eu
build=${1:-build}
runs=${2:-${runs:-5}}
here=$(cd "$(dirname "$0")" && pwd)
data=$here/data
mkdir -p "$data"
summary=$build/bin/kavrel-summary
check=$build/bin/pelvane-check

# gen KIND FILE COUNT LENGTH: $data/FILE as bench_gen_data makes it, unless it is there.
gen() {
  [ -s "$data/$2" ] || "$build/bin/bench_gen_data" "$1" "$data/$2" "$3" "$4"
}

# gen_records: $data/records.gb, unless it is there: real GenBank records only, each corpus file of them whole and
# readable by both our reader and Biopython's, repeated to about 200 MB.
gen_records() {
  [ -s "$data/records.gb" ] && return
  corpus=$here/../pelvane/tests/data/corpus/genbank
  cat "$corpus/EU851978.gbk" "$corpus/NC_005816.gb" "$corpus/arab1.gb" "$corpus/cor6_6.gb" \
    "$corpus/iro.gb" "$corpus/pri1.gb" > "$data/unit.gb"
  unit=$(stat -c %s "$data/unit.gb")
  i=0
  while [ $((i * unit)) -lt 200000000 ]; do cat "$data/unit.gb"; i=$((i + 1)); done > "$data/records.gb"
  rm "$data/unit.gb"
}
