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
