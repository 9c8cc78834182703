#!/bin/sh
# report.html of 10,000 files in a browser: `kavrel-summary --report` on a folder of 10,000 small FASTA files, then
# headless chromium loading the page and writing its DOM (every table row and chart laid out), against the same
# browser on an empty page, measured in the same run. Targets: report.html at most 20 MB, and the page in the
# browser within 5 s beyond the empty page.
#
#   bench/report.sh [BUILD_DIR] [RUNS]
set -eu
build=${1:-build}
runs=${2:-3}
here=$(cd "$(dirname "$0")" && pwd)
data=$here/data/report
mkdir -p "$data"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

if [ ! -d "$data/files" ]; then
  mkdir -p "$data/files"
  python3 - "$data/files" <<'PY'
import os, sys
for i in range(10000):
    with open(os.path.join(sys.argv[1], f"f{i:05d}.fas"), "w") as out:
        out.write("".join(f">s{k}\n{'ACGT' * (50 + (i * 7 + k * 13) % 200)}\n" for k in range(3)))
PY
fi
"$build/bin/kavrel-summary" -d "$work/out" --report "$data/files" > /dev/null
size=$(wc -c < "$work/out/report.html")
: > "$work/empty.html"

browser() {  # the flags of the browser test: no profile, no network use of its own, root in a container
  echo chromium --headless --no-sandbox --disable-gpu --disable-quic --no-first-run --disable-background-networking \
    --disable-component-update --disable-sync --user-data-dir="$work/profile-$1" --dump-dom
}
# shellcheck disable=SC2046
python3 "$here/measure.py" "$runs" \
  empty -- $(browser empty) "file://$work/empty.html" ";;" \
  report -- $(browser report) "file://$work/out/report.html" > "$work/result"
e=$(awk '$1 == "empty" {print $2}' "$work/result")
r=$(awk '$1 == "report" {print $2}' "$work/result")
printf '%-28s %12s %10s %10s %10s\n' page size_bytes empty_s report_s extra_s
printf '%-28s %12s %10s %10s %10s\n' "report.html, 10,000 files" "$size" "$e" "$r" "$(echo "$r $e" | awk '{printf "%.2f", $1 - $2}')"
[ "$size" -le 20000000 ] || echo "  above the target: report.html is larger than 20 MB"
echo "$r $e" | awk '{ exit !($1 - $2 > 5) }' && echo "  above the target: the page takes more than 5 s beyond an empty one"
exit 0
