#!/bin/sh
# The terminal diagnostic program: its output byte for byte, its errors, usage errors and exit statuses.
prog=$1
. "$(dirname "$0")/../../common/tests/shell_test.sh"

# expect NAME STATUS EXPECTED_STDOUT (as printf's format) -- ARGS...: standard output must match byte for byte.
expect() {
  name=$1 status=$2
  printf "$3" >"$dir/want"
  shift 4
  "$prog" "$@" >"$dir/out" 2>"$dir/stderr"
  got=$?
  [ "$got" -eq "$status" ] || fail "$name: exit status $got, wanted $status ($(cat "$dir/stderr"))"
  cmp -s "$dir/out" "$dir/want" || fail "$name: output
$(od -c "$dir/out" | head -20)
wanted
$(od -c "$dir/want" | head -20)"
}

# usage_error NAME -- ARGS...: status 2, nothing on standard output, the usage line on standard error.
usage_error() {
  name=$1
  shift 2
  expect "$name" 2 "" -- "$@"
  grep -q "^usage: pelvane-check " "$dir/stderr" || fail "$name: no usage line: $(cat "$dir/stderr")"
}

printf '>a\nACGT\n>b\nACGT\n>c\nACG\n' >"$dir/q.fas"
printf 'seqid\tsequence\ns1\tACGT\n' >"$dir/r.tsv"
printf 'prose, not sequences\n' >"$dir/prose.fas"
cp "$dir/q.fas" "$dir/a:b.fas"
printf '(a,b);\n' >"$dir/t.nwk"
d=$dir

usage_error "nothing selected" --
expect "worked example" 0 "File $d/q.fas:\nSequenceCount(count=3) detected.\n\nLevel 1 completed.\n" -- --query fasta:"$d/q.fas"
expect "type in any case, normal form of the path" 0 "File $d/q.fas:\nSequenceCount(count=3) detected.\n\nLevel 1 completed.\n" \
  -- --query FaStA:"$d//./q.fas/"
expect "the path runs from the first colon" 0 "File $d/a:b.fas:\nSequenceCount(count=3) detected.\n\nLevel 1 completed.\n" \
  -- --query fasta:"$d/a:b.fas"
expect "an empty path is an empty entry" 0 "Level 1 completed.\n" -- --query fasta: --reference tab:
expect "aligned query, references in order" 0 "File $d/q.fas:\nSequenceCount(count=3) detected.\n\nNonAlignedSequences(sequences=[2]) detected.\n\nFile $d/r.tsv:\nSequenceCount(count=1) detected.\n\nFile $d/q.fas:\nSequenceCount(count=3) detected.\n\nLevel 1 completed.\n" \
  -- --aligned --reference tab:"$d/r.tsv" --query fasta:"$d/q.fas" --reference fasta:"$d/q.fas" --level 1
expect "missing file at level 1" 0 "File $d/none.fas:\nFileNotFound() detected.\n\nLevel 1 completed.\n" -- --query fasta:"$d/none.fas"

# The FASTA trace goes to standard error, never into the output.
expect "unfit file" 0 "File $d/prose.fas:\nInvalidFileType(filetype=<FileType.Fasta: 1>) detected.\n\nLevel 1 completed.\n" \
  -- --query fasta:"$d/prose.fas"
grep -qx "pelvane-check: $d/prose.fas: line 1: prose, not sequences" "$dir/stderr" ||
  fail "trace not on standard error: $(cat "$dir/stderr")"

# The alignment formats, chosen by name: level 2 as for their FASTA twin, but for the file's line.
printf '3 4\na ACGT\nb ACGT\nc ACG-\n' >"$dir/q.phy"
printf '#NEXUS\nbegin data; dimensions ntax=3 nchar=4; format matchchar=.; matrix\na ACGT\nb ....\nc ...-\n;\nend;\n' \
  >"$dir/q.nex"
printf 'CLUSTAL W\n\na AC\nb AC\nc AC\n\na GT\nb GT\nc G-\n' >"$dir/q.aln"
printf '@a\nACGT\n+\nIIII\n@b\nACGT\n+\nIIII\n@c\nACG-\n+\nIIII\n' >"$dir/q.fq"
printf '>a\nACGT\n>b\nACGT\n>c\nACG-\n' >"$dir/twin.fas"
"$prog" --level 2 --query fasta:"$d/twin.fas" | tail -n +2 >"$dir/twin"
for selection in phylip:q.phy Nexus:q.nex clustal:q.aln FASTQ:q.fq; do
  "$prog" --level 2 --query "${selection%%:*}:$d/${selection#*:}" >"$dir/out" 2>"$dir/stderr" ||
    fail "$selection at level 2: exit status $? ($(cat "$dir/stderr"))"
  tail -n +2 "$dir/out" | cmp -s - "$dir/twin" || fail "$selection at level 2 is not its FASTA twin's: $(cat "$dir/out")"
done
expect "an alignment format at level 1" 0 "File $d/q.phy:\nSequenceCount(count=3) detected.\n\nLevel 1 completed.\n" \
  -- --query phylip:"$d/q.phy"
expect "a file unfit for an alignment format" 0 \
  "File $d/q.fas:\nInvalidFileType(filetype=<FileType.Phylip: 4>) detected.\n\nLevel 1 completed.\n" \
  -- --query phylip:"$d/q.fas"
printf '4 4 S\na ACGT\nb ACGT\nc AC\n' >"$dir/cut.phy"
expect "a PHYLIP file cut inside a taxon" 1 "File $d/cut.phy:\n" -- --query phylip:"$d/cut.phy"
grep -qx "pelvane-check: $d/cut.phy: record 2: The PHYLIP file ends at line 4 with taxon 'c' at 2 of the 4 sites its header promises" \
  "$dir/stderr" || fail "PHYLIP error: $(cat "$dir/stderr")"
# A header that disagrees with a matrix read whole, and a repeated name, are findings.
printf '4 4\na ACGT\nb ACGT\na ACGT\n' >"$dir/short.phy"
short="File $d/short.phy:\nSequenceCount(count=3) detected.\n\nDeclaredDimensionsDiffer(declared_taxa=4, taxa=3, declared_sites=4, sites=4) detected.\n\nFormatProblems(problems=[(4, \"the name 'a' is that of the taxon at line 2 too: RAxML, IQ-TREE and MrBayes refuse it\")]) detected.\n\n"
expect "a PHYLIP file short of a taxon" 3 "${short}Level 1 completed.\n" -- --strict --query phylip:"$d/short.phy"
"$prog" --format tsv --query phylip:"$d/short.phy" >"$dir/out" 2>"$dir/stderr" || fail "tsv matrix: exit status $?"
for want in "DeclaredDimensionsDiffer	true	declared_taxa	4" "DeclaredDimensionsDiffer	true	taxa	3" \
  "FormatProblems	true	problems	\"[[4,\"\"the name 'a' is that"; do
  grep -qF "$want" "$dir/out" || fail "tsv matrix findings lack $want: $(cat "$dir/out")"
done

# Level 2: the table's single sequence, and the closing line with its line feed.
"$prog" --level 2 --aligned --reference tab:"$d/r.tsv" >"$dir/out" 2>"$dir/stderr" || fail "level 2: exit status $?"
head -n 2 "$dir/out" | tr '\n' '|' | grep -qx "File $d/r.tsv:|SequencesHaveSameLength(length=4) detected.|" ||
  fail "level 2 output: $(head -n 3 "$dir/out")"
[ "$(tail -c 19 "$dir/out")" = "Level 2 completed." ] || fail "level 2 end: $(tail -c 40 "$dir/out")"
[ "$(tail -c 1 "$dir/out" | od -An -c | tr -d ' ')" = '\n' ] || fail "level 2 output does not end with a line feed"

# An error ends the run: the output so far with no closing line, the error on standard error, status 1.
expect "level 2 on a missing file" 1 "File $d/none.fas:\n" -- --level 2 --query fasta:"$d/none.fas"
grep -q "^pelvane-check: .*none.fas" "$dir/stderr" || fail "error text: $(cat "$dir/stderr")"
expect "error in a reference keeps the query's block" 1 "File $d/q.fas:\nSequenceCount(count=3) detected.\n\nFile $d/t.nwk:\n" \
  -- --query fasta:"$d/q.fas" --reference newick:"$d/t.nwk" --reference fasta:"$d/q.fas"
grep -q "^pelvane-check: ." "$dir/stderr" || fail "error text: $(cat "$dir/stderr")"
expect "a tree file holds no sequences" 1 "File $d/t.nwk:\n" -- --level 2 --query newick:"$d/t.nwk"
grep -qx "pelvane-check: $d/t.nwk: NotSequenceFileType: the file type holds no sequences" "$dir/stderr" ||
  fail "error text: $(cat "$dir/stderr")"

# A path with a byte that is not UTF-8 shows as it was given.
name=$(printf 'x\377.fas')
cp "$dir/q.fas" "$dir/$name"
expect "undecodable path byte" 0 "File $d/x\377.fas:\nSequenceCount(count=3) detected.\n\nLevel 1 completed.\n" -- --query fasta:"$d/$name"

usage_error "unknown type" -- --query dna:"$d/q.fas"
usage_error "no colon" -- --reference "$d/q.fas"
usage_error "query twice" -- --query fasta:"$d/q.fas" --query fasta:
usage_error "missing value" -- --query
usage_error "level 4" -- --level 4
usage_error "unknown option" -- --verbose
usage_error "stray argument" -- "$d/q.fas"
usage_error "format" -- --format xml
usage_error "a flag with a value" -- --strict=yes
usage_error "-- ends the options" -- -- --strict

# Option forms: --name=VALUE as --name VALUE.
expect "--level=1 --query=…" 0 "File $d/q.fas:\nSequenceCount(count=3) detected.\n\nLevel 1 completed.\n" \
  -- --level=1 --query=fasta:"$d/q.fas"
"$prog" --version >"$dir/out" || fail "--version exit status $?"
grep -qx "pelvane-check [0-9]*\.[0-9]*\.[0-9]*" "$dir/out" || fail "--version: $(cat "$dir/out")"
"$prog" -h >"$dir/out" || fail "-h exit status $?"
grep -q "^usage: pelvane-check " "$dir/out" || fail "-h shows no usage"

# --strict: status 3 for a completed run with a finding; 0 with information only; 1 still wins for an error.
expect "strict, finding" 3 "File $d/prose.fas:\nInvalidFileType(filetype=<FileType.Fasta: 1>) detected.\n\nLevel 1 completed.\n" \
  -- --strict --query fasta:"$d/prose.fas"
expect "strict, information only" 0 "File $d/q.fas:\nSequenceCount(count=3) detected.\n\nLevel 1 completed.\n" \
  -- --strict --query fasta:"$d/q.fas"
expect "strict, missing file is a finding" 3 "File $d/none.fas:\nFileNotFound() detected.\n\nLevel 1 completed.\n" \
  -- --strict --query fasta:"$d/none.fas"
expect "strict, error" 1 "File $d/none.fas:\n" -- --strict --level 2 --query fasta:"$d/none.fas"

# Level 3: the identifiers and sequences that comparison programs refuse, as text and JSON; all are findings.
printf '>alpha\nACGTA\n>alpha (again)\nTACGT\n>\nAC-GTA\n' >"$dir/names.fas"
expect "level 3" 0 "File $d/names.fas:\nUnsafeSeqids(seqids=[(1, 'alpha (again)')]) detected.\n\nEmptySeqids(lines=[2]) detected.\n\nSeqidCollisions(rule='first word', lines=[0, 1]) detected.\n\nIdenticalSequences(lines=[0, 2]) detected.\n\nReverseComplementSequences(pairs=[(0, 1)]) detected.\n\nLevel 3 completed.\n" \
  -- --level 3 --query fasta:"$d/names.fas"
expect "level 3, strict" 3 "File $d/names.fas:\nUnsafeSeqids(seqids=[(1, 'alpha (again)')]) detected.\n\nEmptySeqids(lines=[2]) detected.\n\nSeqidCollisions(rule='first word', lines=[0, 1]) detected.\n\nIdenticalSequences(lines=[0, 2]) detected.\n\nReverseComplementSequences(pairs=[(0, 1)]) detected.\n\nLevel 3 completed.\n" \
  -- --strict --level 3 --query fasta:"$d/names.fas"
printf '>a\nACGTA\n>b\nAACCG\n' >"$dir/clean.fas"
expect "level 3, nothing to report" 0 "File $d/clean.fas:\nLevel 3 completed.\n" -- --strict --level 3 --query fasta:"$d/clean.fas"
"$prog" --format json --level 3 --query fasta:"$d/names.fas" >"$dir/out" 2>"$dir/stderr" || fail "json level 3: exit status $?"
for want in '"level": 3' '"kind": "SeqidCollisions"' '"rule": "first word"' '"kind": "ReverseComplementSequences"' \
  '"kind": "UnsafeSeqids"' '"finding": true' '"completed": true'; do
  grep -qF "$want" "$dir/out" || fail "json level 3 lacks $want: $(cat "$dir/out")"
done

# Barcodes after the level's checks. AAAATAAAT reads without stops in frame 0 and with one in frames 1 and 2.
units() { printf 'AAAATAAAT%.0s' $(seq "$1"); }
{
  printf '>clean\n%s\n' "$(units 60)"
  printf '>stop\n%sTAG%s\n' "$(units 30)" "$(units 30)"
  printf '>short\n%s\n' "$(units 40)"
  printf '>ambiguous\n%sNNNNNNNNN%s\n' "$(units 30)" "$(units 30)"
} >"$dir/bar.fas"
bar="File $d/bar.fas:\nSequenceCount(count=4) detected.\n\n"
stops="StopCodons(genetic_code=5, sequences=[(1, 0, 1)]) detected.\n\n"
expect "barcodes at level 1" 3 "$bar${stops}ShortBarcodes(sequences=[(2, 360)], minimum=500) detected.\n\nAmbiguousBarcodes(sequences=[(3, 1.639344262295082)], maximum=1) detected.\n\nLevel 1 completed.\n" \
  -- --strict --barcodes --query fasta:"$d/bar.fas"
expect "barcodes, matK" 0 "$bar${stops}ShortBarcodes(sequences=[(0, 540), (1, 543), (2, 360), (3, 540)], minimum=700) detected.\n\nAmbiguousBarcodes(sequences=[(3, 1.639344262295082)], maximum=1) detected.\n\nLevel 1 completed.\n" \
  -- --barcodes --marker MATK --query fasta:"$d/bar.fas"
expect "barcodes, no marker" 0 "$bar${stops}Level 1 completed.\n" -- --barcodes --marker=none --query fasta:"$d/bar.fas"
expect "barcodes under the vertebrate code" 0 "$bar$(printf '%s' "$stops" | sed 's/=5/=2/')Level 1 completed.\n" \
  -- --barcodes --genetic-code 2 --marker none --query fasta:"$d/bar.fas"
expect "barcodes with nothing to report" 0 "File $d/clean.fas:\nLevel 3 completed.\n" \
  -- --barcodes --marker none --level 3 --query fasta:"$d/clean.fas"
expect "barcodes skip a missing file at level 1" 0 "File $d/none.fas:\nFileNotFound() detected.\n\nLevel 1 completed.\n" \
  -- --barcodes --query fasta:"$d/none.fas"
"$prog" --format tsv --barcodes --query fasta:"$d/bar.fas" >"$dir/out" 2>"$dir/stderr" || fail "tsv barcodes: exit status $?"
for want in "StopCodons	true	genetic_code	5" "StopCodons	true	sequences	[[1,0,1]]" \
  "ShortBarcodes	true	minimum	500" "AmbiguousBarcodes	true	sequences	[[3,1.639344262295082]]"; do
  grep -qF "$want" "$dir/out" || fail "tsv barcodes lack $want: $(cat "$dir/out")"
done
for code in 0 7 8 17 20 34 -1 2x ''; do
  usage_error "genetic code '$code'" -- --barcodes --genetic-code "$code" --query fasta:"$d/bar.fas"
done
usage_error "unknown marker" -- --barcodes --marker COI --query fasta:"$d/bar.fas"
usage_error "genetic code without --barcodes" -- --genetic-code 2 --query fasta:"$d/bar.fas"
usage_error "marker without --barcodes" -- --marker rbcL --query fasta:"$d/bar.fas"

# JSON: one document, also when an error ends the run.
"$prog" --format json --aligned --query fasta:"$d/q.fas" --reference tab:"$d/r.tsv" >"$dir/out" 2>"$dir/stderr" ||
  fail "json: exit status $?"
for want in '"level": 1' '"completed": true' '"error": null' '"role": "query"' '"role": "reference"' \
  '"kind": "NonAlignedSequences"' '"finding": true' '"sequences": [' '"text": "SequenceCount(count=3)"' \
  "\"path\": \"$d/r.tsv\""; do
  grep -qF "$want" "$dir/out" || fail "json lacks $want: $(cat "$dir/out")"
done
"$prog" --format json --level 2 --query fasta:"$d/none.fas" >"$dir/out" 2>"$dir/stderr"
[ $? -eq 1 ] || fail "json error: exit status"
grep -qF '"completed": false' "$dir/out" || fail "json error: $(cat "$dir/out")"
grep -qF "\"error\": \"$d/none.fas: No such file or directory\"" "$dir/out" || fail "json error: $(cat "$dir/out")"

# TSV: the column line, one line per message field, a message without fields on one line; fields quoted as the
# summary table's.
tsv_head='role\tpath\tkind\tfinding\tfield\tvalue\n'
expect "tsv, level 1" 0 "${tsv_head}query\t$d/q.fas\tSequenceCount\tfalse\tcount\t3\nquery\t$d/q.fas\tNonAlignedSequences\ttrue\tsequences\t[2]\nreference\t$d/r.tsv\tSequenceCount\tfalse\tcount\t1\n" \
  -- --format tsv --aligned --query fasta:"$d/q.fas" --reference tab:"$d/r.tsv"
expect "tsv, message without fields" 0 "${tsv_head}query\t$d/none.fas\tFileNotFound\ttrue\t\t\n" \
  -- --format=tsv --query fasta:"$d/none.fas"
expect "tsv, a list of texts quoted" 0 "${tsv_head}query\t$d/q.fas\tInvalidColumns\ttrue\tcolumns\t\"[\"\"a\"\"]\"\nquery\t$d/q.fas\tSequenceCount\tfalse\tcount\t5\n" \
  -- --format tsv --query tab:"$d/q.fas"
expect "tsv, a type by its name" 0 "${tsv_head}query\t$d/prose.fas\tInvalidFileType\ttrue\tfiletype\tFasta\n" \
  -- --format tsv --query fasta:"$d/prose.fas"
printf '>a"b\tc\nAC*T\n>d\nA\n' >"$dir/odd.fas"
"$prog" --format tsv --level 2 --query fasta:"$d/odd.fas" >"$dir/out" 2>"$dir/stderr" || fail "tsv level 2: exit status $?"
for want in "query\t$d/odd.fas\tSequenceLenghtsBetween\tfalse\tmin\t1" \
  "query\t$d/odd.fas\tSequenceLenghtsBetween\tfalse\tmax\t4" \
  "query\t$d/odd.fas\tComputedStatistic\tfalse\tvalue\t2.5" \
  "query\t$d/odd.fas\tWrongCharacters\ttrue\tsequence\t\"a\"\"b\tc\"" \
  "query\t$d/odd.fas\tWrongCharacters\ttrue\twrong_characters\t\"[[\"\"*\"\",2]]\""; do
  grep -qxF "$(printf "$want")" "$dir/out" || fail "tsv level 2 lacks $want: $(cat "$dir/out")"
done
[ "$(head -n 1 "$dir/out")" = "$(printf "$tsv_head")" ] || fail "tsv level 2: column line: $(head -1 "$dir/out")"
"$prog" --format tsv --level 2 --query fasta:"$d/none.fas" >"$dir/out" 2>"$dir/stderr"
[ $? -eq 1 ] || fail "tsv error: exit status"
[ "$(cat "$dir/out")" = "$(printf "$tsv_head")" ] || fail "tsv error: $(cat "$dir/out")"
grep -qxF "pelvane-check: $d/none.fas: No such file or directory" "$dir/stderr" || fail "tsv error: $(cat "$dir/stderr")"

# Control characters of a path are escaped in the "File" line; the trace shows them escaped too.
name=$(printf 'e\033[2J.fas')
printf '>a\n\033]0;X\007\033[2J\n' >"$dir/$name"
expect "escaped path and trace" 0 "File $d/e\\\\x1b[2J.fas:\nInvalidFileType(filetype=<FileType.Fasta: 1>) detected.\n\nLevel 1 completed.\n" \
  -- --query fasta:"$d/$name"
grep -qxF "pelvane-check: $d/e\\x1b[2J.fas: line 2: \\x1b]0;X\\x07\\x1b[2J" "$dir/stderr" || fail "escaped trace: $(cat -v "$dir/stderr")"
if grep -q "$(printf '\033')" "$dir/out" "$dir/stderr"; then fail "raw escape byte written"; fi

# A byte-order mark at the start of a file loses no sequence.
printf '\357\273\277>s1\nAAAAAAAAAA\n>s2\nACGT\n' >"$dir/bom.fas"
"$prog" --level 2 --query fasta:"$d/bom.fas" >"$dir/out" 2>"$dir/stderr" || fail "bom: exit status $?"
grep -qx "SequenceLenghtsBetween(min=4, max=10) detected." "$dir/out" || fail "bom: $(cat "$dir/out")"

# A reader's error names the file, the record and the line where the record begins.
record='LOCUS       X 4 bp\nDEFINITION  d\nACCESSION   X1\nREFERENCE   1\n  AUTHORS   A.\n  TITLE     T\n  JOURNAL   J\nFEATURES             Location/Qualifiers\n     source          1..4\nORIGIN\n        1 acgt\n//\n'
: >"$dir/broken.gb"
for i in 1 2 3 4 5 6 7 8 9 10 11; do printf "$record" >>"$dir/broken.gb"; done
printf 'LOCUS       Y 4 bp\nDEFINITION  d\nFEATURES             Location/Qualifiers\n' >>"$dir/broken.gb"
expect "reader error" 1 "File $d/broken.gb:\n" -- --level 2 --query genbank:"$d/broken.gb"
grep -qx "pelvane-check: $d/broken.gb: record 11 (line 133): The Genbank file is missing a FEATURES field" "$dir/stderr" ||
  fail "reader error text: $(cat "$dir/stderr")"

# At level 1 a path whose status cannot be read for lack of permission is an error, not FileNotFound. Root reads
# everything, so the case runs as nobody where it can.
mkdir "$dir/closed"
cp "$dir/q.fas" "$dir/closed/q.fas"
chmod 000 "$dir/closed"
chmod 755 "$dir"
as_other=""
if [ "$(id -u)" = 0 ]; then
  command -v setpriv >/dev/null && as_other="setpriv --reuid=65534 --regid=65534 --clear-groups"
fi
if [ "$(id -u)" != 0 ] || [ -n "$as_other" ]; then
  $as_other "$prog" --query fasta:"$d/closed/q.fas" >"$dir/out" 2>"$dir/stderr"
  [ $? -eq 1 ] || fail "permission: exit status, output $(cat "$dir/out")"
  grep -q "^pelvane-check: $d/closed/q.fas: Permission denied" "$dir/stderr" || fail "permission: $(cat "$dir/stderr")"
else
  echo "skipped: the permission case needs setpriv when run as root"
fi
chmod 700 "$dir/closed"

# Every thread budget gives the same output, on a FASTA file of several pieces; a budget the system cannot grant
# (threads refused for lack of address space) means fewer threads, not a failed run.
awk 'BEGIN { for (i = 0; i < 40000; i++) printf(">s%d\n%s\n", i % 30000, substr("ACGTNACGT-ACGTXACGTACGT", 1 + i % 9, 60 + i % 50)) }' \
  >"$dir/many.fas"
"$prog" --level 2 -j 1 --query fasta:"$dir/many.fas" >"$dir/j1" 2>&1 || fail "-j 1: exit status $?"
for jobs in 2 5 1000; do
  "$prog" --level 2 --jobs "$jobs" --query fasta:"$dir/many.fas" >"$dir/jn" 2>&1 || fail "-j $jobs: exit status $?"
  cmp -s "$dir/j1" "$dir/jn" || fail "-j $jobs gives another output"
done
if address_sanitized "$prog"; then
  echo "skipped: -j 1000 with little address space (AddressSanitizer build)"
else
  (ulimit -v 400000 && "$prog" --level 2 -j 1000 --query fasta:"$dir/many.fas") >"$dir/jn" 2>&1 ||
    fail "-j 1000 with little address space: $(tail -n 2 "$dir/jn")"
  cmp -s "$dir/j1" "$dir/jn" || fail "-j 1000 with little address space gives another output"
fi
usage_error "-j 0" -- -j 0 --query fasta:"$dir/many.fas"
usage_error "-j not a number" -- --jobs=two --query fasta:"$dir/many.fas"

"$prog" --help >"$dir/out" 2>&1 || fail "--help exit status $?"
grep -q "^usage: pelvane-check " "$dir/out" || fail "--help shows no usage"
grep -q -- "--reference TYPE:PATH" "$dir/out" || fail "--help does not explain --reference"
grep -q -- "-j, --jobs N" "$dir/out" || fail "--help does not explain -j"

if [ "$failures" -ne 0 ]; then
  echo "$failures failed" >&2
  exit 1
fi
echo "pelvane-check: all cases passed"
