#!/bin/sh
# report.html in a real browser (Debian's chromium, headless): on the example files and the FASTA corpus a
# screenshot is not blank and the page's DOM holds every chart; on 10,000 files the page stays within 20 MB and
# still holds them. The time a browser takes over the large page is measured by bench/report.sh.
#
#   report_browser_test.sh KAVREL_SUMMARY SOURCE_DIR
set -eu
summary=$1
source=$2
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d "${TMPDIR:-/tmp}/kavrel-report-test-XXXXXX")
trap 'rm -rf "$work"' EXIT INT TERM
failures=0
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}

browser=$(command -v chromium || true)
[ -n "$browser" ] || { echo "FAIL: chromium is not installed (scripts/install-deps installs it)" >&2; exit 1; }

# A browser with no profile of its own, no network use of its own, that runs as root in a container.
chromium_headless() {
  profile=$(mktemp -d "$work/profile-XXXXXX")
  timeout 120 "$browser" --headless --no-sandbox --disable-gpu --disable-quic --no-first-run \
    --disable-background-networking --disable-component-update --disable-sync --user-data-dir="$profile" \
    --hide-scrollbars "$@" 2> "$work/browser-errors"
}

# Every chart of the page is in the DOM the browser built, as an <svg> inside its figure.
expect_charts() {  # DOM_FILE LABEL [MORE_CHARTS]
  for chart in lengths missing ${3:-}; do
    tr -d '\n' < "$1" | grep -q "<figure id=\"chart-$chart\"> *<svg" || fail "$2: the DOM has no chart $chart"
  done
  grep -q '<table>\|<pre class="lines">' "$1" || fail "$2: the DOM has no table"
}

# The example files and the FASTA corpus.
"$summary" -d "$work/corpus" --all "$source/examples" "$source/pelvane/tests/data/corpus/fasta" > /dev/null 2>&1 ||
  true  # a file that does not fit its type gives no error without --strict; the report is what is tested
[ -s "$work/corpus/report.html" ] || { echo "FAIL: no report.html" >&2; exit 1; }
for chart in lengths.svg missing.svg occupancy.svg records.svg; do
  [ -s "$work/corpus/$chart" ] || fail "no $chart beside report.html"
done
chromium_headless --dump-dom "file://$work/corpus/report.html" > "$work/corpus.dom" || fail "--dump-dom failed"
expect_charts "$work/corpus.dom" "corpus" "occupancy records"
chromium_headless --window-size=1000,1400 --screenshot="$work/corpus.png" "file://$work/corpus/report.html" \
  > /dev/null || fail "--screenshot failed"
if [ -s "$work/corpus.png" ]; then
  set -- $(/usr/bin/python3 "$here/png_ink.py" "$work/corpus.png")
  # Text, tables and bars: more than a few per cent of the page is not white.
  awk -v ink="$1" 'BEGIN { exit !(ink > 0.02) }' || fail "the screenshot is blank (ink $1)"
  [ "$2" = 1000 ] || fail "the screenshot is $2 wide"
else
  fail "no screenshot"
fi

# 10,000 files.
mkdir "$work/many"
/usr/bin/python3 - "$work/many" <<'PY'
import os, sys
for i in range(10000):
    with open(os.path.join(sys.argv[1], f"f{i:05d}.fas"), "w") as out:
        out.write("".join(f">s{k}\n{'ACGT' * (50 + (i * 7 + k * 13) % 200)}\n" for k in range(3)))
PY
"$summary" -d "$work/many-out" --report "$work/many" > /dev/null
size=$(wc -c < "$work/many-out/report.html")
[ "$size" -le 20000000 ] || fail "report.html of 10,000 files is $size bytes, above 20 MB"
chromium_headless --dump-dom "file://$work/many-out/report.html" > "$work/many.dom" || fail "--dump-dom of 10,000 failed"
expect_charts "$work/many.dom" "10,000 files"
# Every file is a row of the summary and of the statistics (lines of text in columns at this size).
rows=$(grep -c '^\(<pre class="lines rows">\)\?f[0-9]\{5\}\.fas ' "$work/many.dom" || true)
[ "$rows" -eq 20000 ] || fail "the DOM of 10,000 files has $rows rows of files, not 20,000"

[ "$failures" -eq 0 ] || exit 1
echo "report.html: corpus and 10,000 files ($size bytes) open in chromium with every chart"
