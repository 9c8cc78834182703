#!/bin/sh
# kavrel-summary under load: a folder of many small files, and a long list of paths of which some are missing or
# cannot be read. The time should grow linearly with the number of files.
#
#   bench/load.sh [BUILD_DIR]
. "$(dirname "$0")/common.sh"
data=$here/data/load
mkdir -p "$data"

folder() {  # N: a folder of N small FASTA and tab files
  dir=$data/folder$1
  if [ ! -d "$dir" ]; then
    mkdir -p "$dir"
    i=0
    while [ $i -lt "$1" ]; do
      printf '>s%d\nACGT\n>t%d\nACGA\n' $i $i > "$dir/f$i.fas"
      printf 'seqid\tsequence\ns%d\tACGT\n' $((i + 1)) > "$dir/f$((i + 1)).txt"
      i=$((i + 2))
    done
  fi
  echo "$dir"
}

timed() {  # NAME EXPECTED_STATUS COMMAND...
  name=$1 expected=$2
  shift 2
  start=$(date +%s.%N)
  status=0
  "$@" > "$data/out" 2> "$data/err" || status=$?
  end=$(date +%s.%N)
  rows=$(($(wc -l < "$data/out") - 1))
  [ "$rows" -lt 0 ] && rows=0
  printf '%-40s %8s %8s %10.3f  %s\n' "$name" "$status" "$rows" "$(echo "$end - $start" | awk '{print $1 - $3}')" \
    "$(head -c 60 "$data/err")"
  [ "$status" -eq "$expected" ] || echo "  unexpected exit status (wanted $expected)"
}

printf '%-40s %8s %8s %10s  %s\n' run status rows seconds stderr
for n in 5000 10000 20000 100000; do
  timed "folder of $n files" 0 "$summary" "$(folder $n)"
done
# Told by content, each file's first lines are read once more than by name, and no more.
timed "folder of 100000 files, --detect-types" 0 "$summary" --detect-types "$(folder 100000)"

# 2,000 paths: existing files, missing ones (skipped), and at the end one that cannot be read (a FIFO).
dir=$(folder 20000)
list=$data/paths
: > "$list"
i=0
while [ $i -lt 2000 ]; do
  if [ $((i % 4)) -eq 3 ]; then
    echo "$data/missing$i.fas"
  elif [ $((i % 2)) -eq 0 ]; then
    echo "$dir/f$i.fas"
  else
    echo "$dir/f$i.txt"
  fi >> "$list"
  i=$((i + 1))
done
[ -p "$data/fifo.fas" ] || mkfifo "$data/fifo.fas"
# shellcheck disable=SC2046
timed "2000 paths, a quarter missing" 0 "$summary" $(cat "$list")
# shellcheck disable=SC2046
timed "2000 paths, then one that cannot be read" 1 "$summary" $(cat "$list") "$data/fifo.fas"
