#!/bin/sh
# The terminal summary program: its table, its folder expansion, its errors and exit statuses.
prog=$1
. "$(dirname "$0")/../../common/tests/shell_test.sh"

# expect NAME STATUS EXPECTED_STDOUT -- ARGS...
expect() {
  name=$1 status=$2 want=$3
  shift 4
  out=$("$prog" "$@" 2>"$dir/stderr")
  got=$?
  [ "$got" -eq "$status" ] || fail "$name: exit status $got, wanted $status ($(cat "$dir/stderr"))"
  [ "$out" = "$want" ] || fail "$name: output
$out
wanted
$want"
}

header="File	File type	N sequences"
mkdir "$dir/in" "$dir/in/sub"
printf '>a\nACGT\n>b\nAC\n' > "$dir/in/b.fas"
printf 'seqid\tsequence\ns1\tACGT\n' > "$dir/in/a.txt"
printf 'not fasta at all\n' > "$dir/in/Z.fas"
printf '>x\n' > "$dir/in/sub/inner.fas"
printf '>h\n' > "$dir/in/.hidden.fas"
ln -s "$dir/in/b.fas" "$dir/in/link.fas"
ln -s "$dir/nowhere" "$dir/in/dangling.fas"
mkfifo "$dir/in/fifo.fas"

expect "no paths" 0 "$header" --
expect "folder in byte order, no descent, links followed" 0 "$header
.hidden.fas	Fasta	1
Z.fas		0
a.txt	Tab	1
b.fas	Fasta	2
link.fas	Fasta	2" -- "$dir/in"
expect "missing path contributes nothing" 0 "$header
b.fas	Fasta	2
b.fas	Fasta	2" -- "$dir/in/b.fas" "$dir/missing" "$dir/in/b.fas"
grep -qx "kavrel-summary: $dir/missing: no such file or folder; skipped" "$dir/stderr" ||
  fail "missing path not noted: $(cat "$dir/stderr")"

# The FASTA trace goes to standard error, never into the table: one line naming the file and the line.
"$prog" "$dir/in/Z.fas" >"$dir/out" 2>"$dir/err"
grep -qx "kavrel-summary: $dir/in/Z.fas: line 1: not fasta at all" "$dir/err" || fail "trace: $(cat "$dir/err")"
grep -q "not fasta" "$dir/out" && fail "trace on standard output"

# Control characters of the offending line and of its path are escaped; a long line is cut.
esc=$(printf '\033')
printf '>a\n\033]0;X\007\033[2J\n' >"$dir/e$esc.fas"
"$prog" "$dir/e$esc.fas" >"$dir/out" 2>"$dir/err"
grep -qxF "kavrel-summary: $dir/e\\x1b.fas: line 2: \\x1b]0;X\\x07\\x1b[2J" "$dir/err" || fail "escaped trace: $(cat -v "$dir/err")"
grep -q "$esc" "$dir/err" && fail "raw escape byte on standard error"
head -c 3000000 /dev/zero | tr '\0' 'x' >"$dir/long.fas"
"$prog" "$dir/long.fas" >"$dir/out" 2>"$dir/err"
[ "$(wc -c <"$dir/err")" -lt 1000 ] || fail "long trace not cut: $(wc -c <"$dir/err") bytes"
grep -q "x\{200\} \[cut after 200 characters\]$" "$dir/err" || fail "no cut mark: $(cut -c 1-300 "$dir/err")"

# A byte-order mark at the start loses nothing.
printf '\357\273\277>s1\nAAAA\n>s2\nACGT\n' >"$dir/bom.fas"
expect "byte-order mark" 0 "$header
bom.fas	Fasta	2" -- "$dir/bom.fas"

# A file read as a table that begins like FASTA or GenBank gets a note; the table is unchanged.
printf '\n>a\nACGT\n' >"$dir/looks.txt"
printf 'LOCUS       X\n' >"$dir/looks.gb"
expect "type hints" 0 "$header
looks.txt	Tab	1
looks.gb	Tab	0" -- "$dir/looks.txt" "$dir/looks.gb"
grep -qx "kavrel-summary: $dir/looks.txt: looks like FASTA; read as a table: only .fas is read as FASTA unless types are told from content (--detect-types)" "$dir/stderr" ||
  fail "FASTA hint: $(cat "$dir/stderr")"
grep -qx "kavrel-summary: $dir/looks.gb: looks like GenBank; read as a table: only .fas is read as FASTA unless types are told from content (--detect-types)" "$dir/stderr" ||
  fail "GenBank hint: $(cat "$dir/stderr")"

# --strict: status 3 when a file got the empty type, after the whole table.
expect "strict with an unfit file" 3 "$header
Z.fas		0
a.txt	Tab	1" -- --strict "$dir/in/Z.fas" "$dir/in/a.txt"
expect "strict, all fit" 0 "$header
a.txt	Tab	1" -- "$dir/in/a.txt" --strict

expect "strict, a skipped path" 3 "$header
a.txt	Tab	1" -- --strict "$dir/in/a.txt" "$dir/missing"
expect "a skipped path without strict" 0 "$header
a.txt	Tab	1" -- "$dir/in/a.txt" "$dir/missing"

# A path that cannot be read: a message, status 1, nothing on standard output.
expect "unreadable path" 1 "" -- "$dir/in/b.fas" "$dir/in/fifo.fas"
grep -q "^kavrel-summary: .*fifo.fas: not a regular file$" "$dir/stderr" || fail "error text: $(cat "$dir/stderr")"

# With -o the table goes to the file, which is replaced only by a whole table: an error leaves it as it was.
a_table="$header
a.txt	Tab	1"
expect "-o" 0 "" -- -o "$dir/table.tsv" "$dir/in/a.txt"
[ "$(cat "$dir/table.tsv")" = "$a_table" ] || fail "-o content: $(cat "$dir/table.tsv")"
expect "--output=" 0 "" -- --output="$dir/table2.tsv" "$dir/in/a.txt"
cmp -s "$dir/table.tsv" "$dir/table2.tsv" || fail "--output= differs"
expect "-oFILE" 0 "" -- "-o$dir/table3.tsv" "$dir/in/a.txt"
cmp -s "$dir/table.tsv" "$dir/table3.tsv" || fail "-oFILE differs"
expect "-o with error" 1 "" -- -o "$dir/table.tsv" "$dir/in/b.fas" "$dir/in/fifo.fas"
[ "$(cat "$dir/table.tsv")" = "$a_table" ] || fail "-o file changed by a failed run: $(cat "$dir/table.tsv")"
expect "-o into a missing folder" 1 "" -- -o "$dir/no/such/table.tsv" "$dir/in/a.txt"
chmod 640 "$dir/table.tsv"
expect "-o keeps the permissions of the file it replaces" 0 "" -- -o "$dir/table.tsv" "$dir/in/b.fas"
[ "$(stat -c %a "$dir/table.tsv")" = 640 ] || fail "mode $(stat -c %a "$dir/table.tsv")"

# An input as the output is refused before anything is read, through a link too.
mkdir "$dir/guard"
cp "$dir/in/b.fas" "$dir/guard/s.fas"
ln -s "$dir/guard/s.fas" "$dir/guard/link.tsv"
for out in "$dir/guard/s.fas" "$dir/guard/link.tsv"; do
  expect "input as output" 2 "" -- -o "$out" "$dir/guard/s.fas"
  expect "input of a folder as output" 2 "" -- -o "$out" "$dir/guard"
  cmp -s "$dir/guard/s.fas" "$dir/in/b.fas" || fail "input destroyed by -o $out"
done
# A link to another file: the link stays, the file it leads to takes the table.
ln -s "$dir/table.tsv" "$dir/guard/out-link.tsv"
expect "-o through a link" 0 "" -- -o "$dir/guard/out-link.tsv" "$dir/in/a.txt"
[ -L "$dir/guard/out-link.tsv" ] && [ "$(cat "$dir/table.tsv")" = "$a_table" ] || fail "-o through a link"
rm "$dir/guard/out-link.tsv" "$dir/guard/link.tsv"
# The output in a listed folder: neither it nor its temporary file becomes a row.
expect "output in the listed folder" 0 "" -- -o "$dir/guard/table.tsv" "$dir/guard"
[ "$(cat "$dir/guard/table.tsv")" = "$header
s.fas	Fasta	2" ] || fail "output in the listed folder: $(cat "$dir/guard/table.tsv")"
[ "$(ls -A "$dir/guard" | wc -l)" -eq 2 ] || fail "files left in the folder: $(ls -A "$dir/guard")"

# A full file system: the old file stays whole and no temporary file is left. A file size limit (which needs no
# privileges) stands in for it everywhere; a small tmpfs shows the real thing where it can be mounted.
mkdir "$dir/many"
i=0
while [ $i -lt 3000 ]; do printf '>a\nACGT\n' >"$dir/many/file-with-a-long-name-$i.fas"; i=$((i + 1)); done
cp "$dir/table.tsv" "$dir/old.tsv"
(trap '' XFSZ; ulimit -f 16; "$prog" -o "$dir/table.tsv" "$dir/many" >/dev/null 2>"$dir/stderr")
[ $? -eq 1 ] || fail "file size limit: exit status"
cmp -s "$dir/table.tsv" "$dir/old.tsv" || fail "file size limit: the output changed"
[ "$(ls -A "$dir" | grep -c '^\.table\.tsv')" -eq 0 ] || fail "file size limit: temporary file left"
grep -q "^kavrel-summary: .*table.tsv: File too large$" "$dir/stderr" || fail "file size limit: $(cat "$dir/stderr")"
mkdir "$dir/small"
if mount -t tmpfs -o size=64k tmpfs "$dir/small" 2>/dev/null; then
  printf 'old table\n' >"$dir/small/out.tsv"
  "$prog" -o "$dir/small/out.tsv" "$dir/many" >/dev/null 2>"$dir/stderr"
  [ $? -eq 1 ] || fail "full disk: exit status"
  [ "$(cat "$dir/small/out.tsv")" = "old table" ] || fail "full disk: the output changed"
  [ "$(ls -A "$dir/small")" = "out.tsv" ] || fail "full disk: files left: $(ls -A "$dir/small")"
  grep -q "No space left on device" "$dir/stderr" || fail "full disk: $(cat "$dir/stderr")"
  umount "$dir/small"
else
  echo "skipped: the full tmpfs case needs mount rights"
fi

# -j: the same table from any number of threads.
cp -r "$dir/in" "$dir/mixed"
cp "$dir/looks.txt" "$dir/e$esc.fas" "$dir/bom.fas" "$dir/mixed/" 2>/dev/null
rm -f "$dir/mixed/fifo.fas"
"$prog" -j 1 "$dir/many" "$dir/mixed" >"$dir/j1.tsv" 2>/dev/null || fail "-j 1: exit status $?"
for jobs in 2 4 16; do
  "$prog" -j $jobs "$dir/many" "$dir/mixed" >"$dir/jn.tsv" 2>/dev/null || fail "-j $jobs: exit status $?"
  cmp -s "$dir/j1.tsv" "$dir/jn.tsv" || fail "-j $jobs: another table than -j 1"
done
"$prog" --jobs=3 "$dir/many" "$dir/mixed" >"$dir/jn.tsv" 2>/dev/null && cmp -s "$dir/j1.tsv" "$dir/jn.tsv" || fail "--jobs=3"
# Threads the system refuses for lack of address space mean fewer threads, not a failed run.
if address_sanitized "$prog"; then
  echo "skipped: -j 1000 with little address space (AddressSanitizer build)"
else
  (ulimit -v 400000 && "$prog" -j 1000 "$dir/many" "$dir/mixed") >"$dir/jn.tsv" 2>/dev/null &&
    cmp -s "$dir/j1.tsv" "$dir/jn.tsv" || fail "-j 1000 with little address space"
fi
expect "-j 0" 2 "" -- -j 0 "$dir/in/a.txt"
expect "-j x" 2 "" -- -j x "$dir/in/a.txt"

# A signal while the program works: the output is the old file or the whole new table, never a part, and the
# temporary file is gone. A background job of a script ignores SIGINT unless told otherwise.
"$prog" "$dir/many" >"$dir/full.tsv" 2>/dev/null
for delay in 0.01 0.03 0.05 0.1 0.15 0.2 0.3; do
  cp "$dir/old.tsv" "$dir/table.tsv"
  env --default-signal=INT "$prog" -o "$dir/table.tsv" "$dir/many" 2>/dev/null &
  pid=$!
  sleep $delay
  kill -INT $pid 2>/dev/null
  wait $pid
  cmp -s "$dir/table.tsv" "$dir/old.tsv" || cmp -s "$dir/table.tsv" "$dir/full.tsv" ||
    fail "SIGINT after $delay s: a partial output"
  [ "$(ls -A "$dir" | grep -c '^\.table\.tsv')" -eq 0 ] || fail "SIGINT after $delay s: temporary file left"
done

# --out-dir: the table still on standard output, summary.txt and each asked option's file in DIR (made when missing).
mkdir "$dir/opt"
printf '>s1\nACGT\n>s2\nACGN\n>s3\nNN\n' >"$dir/opt/a.fas"
printf 'seqid\tsequence\nt1\tAC\nt2\t\n' >"$dir/opt/t.txt"
expect "--out-dir keeps standard output" 0 "$header
a.fas	Fasta	3
t.txt	Tab	2" -- --out-dir "$dir/od/new" --lengths --count "$dir/opt"
[ "$(ls "$dir/od/new" | tr '\n' ' ')" = "statistics.tsv summary.txt " ] || fail "--out-dir files: $(ls "$dir/od/new")"
[ "$(cat "$dir/od/new/summary.txt")" = "$("$prog" "$dir/opt")" ] || fail "--out-dir summary.txt differs"
[ "$(cat "$dir/od/new/statistics.tsv")" = "File	File type	N sequences	Mean length	Min length	Max length
a.fas	Fasta	3	3.33	2	4
t.txt	Tab	2	1.00	0	2" ] || fail "statistics.tsv: $(cat "$dir/od/new/statistics.tsv")"
expect "--all" 0 "" -- -o "$dir/od/table.tsv" -d "$dir/od/all" --all "$dir/opt"
[ "$(ls "$dir/od/all" | tr '\n' ' ')" = "completeness.tsv empty.tsv identical.tsv lengths.svg missing-only.tsv missing.svg names.tsv occupancy.svg occupancy.tsv records.fas records.svg records.tsv records.txt report.html sequences.tsv sites.tsv statistics.tsv summary.txt taxa.tsv unaligned.tsv " ] ||
  fail "--all files: $(ls "$dir/od/all")"
[ "$(cut -f 1-5 "$dir/od/all/sites.tsv")" = "File	File type	Taxa	Alignment length	Matrix cells
a.fas	Fasta	3		
t.txt	Tab	2		" ] || fail "sites.tsv: $(cat "$dir/od/all/sites.tsv")"
[ "$(cat "$dir/od/all/taxa.tsv")" = "Taxon	Files	Characters	Missing %
s1	1	4	0.00
s2	1	3	25.00
s3	1	0	100.00
t1	1	2	0.00
t2	1	0	100.00" ] || fail "taxa.tsv: $(cat "$dir/od/all/taxa.tsv")"
cmp -s "$dir/od/table.tsv" "$dir/od/all/summary.txt" || fail "-o and --out-dir tables differ"
[ "$(cat "$dir/od/all/missing-only.tsv")" = "File	Position	Sequence
a.fas	2	s3" ] || fail "missing-only.tsv: $(cat "$dir/od/all/missing-only.tsv")"
[ "$(cat "$dir/od/all/empty.tsv")" = "File	Position	Sequence
t.txt	1	t2" ] || fail "empty.tsv: $(cat "$dir/od/all/empty.tsv")"
# The name problems and the groups of identical sequences and reverse complements.
mkdir "$dir/l3"
printf '>alpha\nACGTA\n>alpha (again)\nTACGT\n>\nAC-GTA\n' >"$dir/l3/n.fas"
expect "--list-names --list-identical" 0 "" -- -o "$dir/od/l3.tsv" -d "$dir/od/l3" --list-names --list-identical "$dir/l3"
[ "$(ls "$dir/od/l3" | tr '\n' ' ')" = "identical.tsv names.tsv summary.txt " ] || fail "level-3 files: $(ls "$dir/od/l3")"
[ "$(cat "$dir/od/l3/names.tsv")" = "$(printf 'File\tPosition\tSequence\tProblem\tDetail\nn.fas\t1\talpha (again)\tUnsafe characters\t()\nn.fas\t2\t\tEmpty identifier\t\nn.fas\t0\talpha\tSame first word\talpha\nn.fas\t1\talpha (again)\tSame first word\talpha')" ] ||
  fail "names.tsv: $(cat "$dir/od/l3/names.tsv")"
[ "$(cat "$dir/od/l3/identical.tsv")" = "$(printf 'File\tGroup\tPosition\tSequence\tReverse complement\nn.fas\t1\t0\talpha\tno\nn.fas\t1\t1\talpha (again)\tyes\nn.fas\t1\t2\t\tno')" ] ||
  fail "identical.tsv: $(cat "$dir/od/l3/identical.tsv")"
# A failed run replaces none of the files.
cp -r "$dir/od/all" "$dir/od/before"
expect "--out-dir with error" 1 "" -- -d "$dir/od/all" --all "$dir/opt" "$dir/in/fifo.fas"
diff -r "$dir/od/before" "$dir/od/all" >/dev/null || fail "a failed run changed --out-dir"
[ -z "$(ls -A "$dir/od/all" | grep '^\.')" ] || fail "temporary files left in --out-dir"
expect "--out-dir to be made, with error" 1 "" -- -d "$dir/od/fresh" --all "$dir/opt" "$dir/in/fifo.fas"
[ ! -e "$dir/od/fresh" ] || fail "a failed run left the --out-dir it made"
# More input files than the process may have open descriptors: the sequences.tsv lines of all of them share one
# temporary file.
mkdir "$dir/fds"
for i in $(seq 1 150); do printf '>s%s\nACGT\n' "$i" >"$dir/fds/f$i.fas"; done
(ulimit -n 64 && "$prog" -j 2 -d "$dir/od/many" --detailed "$dir/fds" >/dev/null 2>"$dir/stderr") ||
  fail "--detailed on 150 files under 64 descriptors: $(cat "$dir/stderr")"
[ "$(wc -l <"$dir/od/many/sequences.tsv")" -eq 151 ] || fail "sequences.tsv of 150 files: $(wc -l <"$dir/od/many/sequences.tsv") lines"
# --records: the records of files whose content is GenBank, compressed or not, whatever their names; an untidy record
# is written with a note on standard error, which --strict turns into status 3.
mkdir "$dir/gb"
printf 'LOCUS       A1 4 bp DNA\nDEFINITION  first.\nACCESSION   A1\nREFERENCE   1\n  AUTHORS   D.\n  TITLE     T\n  JOURNAL   J\nFEATURES             Location/Qualifiers\n     source          1..4\n                     /organism="Aus bus"\nORIGIN\n        1 acgt\n//\n' |
  gzip >"$dir/gb/a.dat"
printf 'LOCUS       B1 2 bp DNA\nDEFINITION  second.\nACCESSION   B1\nFEATURES             Location/Qualifiers\n     source          1..2\nORIGIN\n        1 gg\n//\n' >"$dir/gb/b.gb"
cp "$dir/opt/a.fas" "$dir/gb/c.fas"
expect "--records" 0 "$header
a.dat	Tab	12
b.gb	Tab	7
c.fas	Fasta	3" -- -d "$dir/od/gb" --records "$dir/gb"
[ "$(ls "$dir/od/gb" | tr '\n' ' ')" = "records.fas records.tsv records.txt summary.txt " ] || fail "--records files: $(ls "$dir/od/gb")"
[ "$(cat "$dir/od/gb/records.fas")" = ">A1 first.
acgt
>B1 second.
gg" ] || fail "records.fas: $(cat "$dir/od/gb/records.fas")"
[ "$(cat "$dir/od/gb/records.txt")" = "seqid	organism	specimen_voucher	sequence
A1	Aus bus		acgt
B1			gg" ] || fail "records.txt: $(cat "$dir/od/gb/records.txt")"
[ "$(cut -f 1-4 "$dir/od/gb/records.tsv")" = "File	Record	seqid	organism
a.dat	0	first.	Aus bus
b.gb	0	second.	" ] || fail "records.tsv: $(cut -f 1-4 "$dir/od/gb/records.tsv")"
grep -qx "kavrel-summary: $dir/gb/b.gb: record 0 (line 1): no AUTHORS, TITLE, JOURNAL; written with their fields empty" \
  "$dir/stderr" || fail "--records note: $(cat "$dir/stderr")"
"$prog" -d "$dir/od/gb" --records --strict "$dir/gb" >/dev/null 2>&1
[ $? -eq 3 ] || fail "--strict with a record note: status not 3"
"$prog" -d "$dir/od/gb" --records --strict "$dir/gb/a.dat" >/dev/null 2>&1 || fail "--strict, tidy records: status $?"
expect "option without --out-dir" 2 "" -- --detailed "$dir/opt"
grep -q "need --out-dir" "$dir/stderr" || fail "option without --out-dir: $(cat "$dir/stderr")"
printf 'seqid\tsequence\n' >"$dir/opt/statistics.tsv"
expect "input as an output file" 2 "" -- -d "$dir/opt" --all "$dir/opt/statistics.tsv"
grep -q "is also an input" "$dir/stderr" || fail "input as output: $(cat "$dir/stderr")"

# An output that is not a regular file is written into, never replaced: a FIFO stays a FIFO and its reader gets the
# table; /dev/stdout leads to a pipe.
"$prog" "$dir/opt" >"$dir/opt.tsv" 2>/dev/null
mkfifo "$dir/out.fifo"
timeout 20 cat "$dir/out.fifo" >"$dir/from-fifo.tsv" &
reader=$!
"$prog" -o "$dir/out.fifo" "$dir/opt" 2>"$dir/stderr" || fail "-o FIFO: exit status $? ($(cat "$dir/stderr"))"
wait $reader
[ -p "$dir/out.fifo" ] || fail "-o FIFO: the FIFO was replaced"
cmp -s "$dir/from-fifo.tsv" "$dir/opt.tsv" || fail "-o FIFO: its reader got $(cat "$dir/from-fifo.tsv")"
{ "$prog" -o /dev/stdout "$dir/opt" 2>"$dir/stderr"; echo $? >"$dir/status"; } | cat >"$dir/piped.tsv"
[ "$(cat "$dir/status")" -eq 0 ] || fail "-o /dev/stdout into a pipe: exit status $(cat "$dir/status") ($(cat "$dir/stderr"))"
cmp -s "$dir/piped.tsv" "$dir/opt.tsv" || fail "-o /dev/stdout into a pipe: $(cat "$dir/piped.tsv")"

# A link standing at an output name in --out-dir is replaced, not written through.
mkdir "$dir/od/linked"
printf 'keep me\n' >"$dir/precious.txt"
ln -s "$dir/precious.txt" "$dir/od/linked/summary.txt"
ln -s "$dir/precious.txt" "$dir/od/linked/statistics.tsv"
"$prog" -d "$dir/od/linked" --count "$dir/opt" >/dev/null 2>"$dir/stderr" || fail "--out-dir over links: exit status"
[ "$(cat "$dir/precious.txt")" = "keep me" ] || fail "--out-dir wrote through a link: $(cat "$dir/precious.txt")"
[ -f "$dir/od/linked/summary.txt" ] && [ ! -L "$dir/od/linked/summary.txt" ] || fail "--out-dir kept the link"
cmp -s "$dir/od/linked/summary.txt" "$dir/opt.tsv" || fail "--out-dir over a link: another summary.txt"

# A failure after the files are complete, writing the table to standard output, leaves DIR as it was (its links
# too), and takes away every folder that the run made.
ln -s "$dir/precious.txt" "$dir/od/all/link.tsv"
ln -sf "$dir/precious.txt" "$dir/od/all/empty.tsv"
listing() { (cd "$1" && for f in $(ls -A); do printf '%s ' "$f"; if [ -L "$f" ]; then readlink "$f"; else cksum <"$f"; fi; done); }
listing "$dir/od/all" >"$dir/listing.before"
"$prog" -d "$dir/od/all" --all "$dir/opt" >/dev/full 2>"$dir/stderr"
[ $? -eq 1 ] || fail "standard output full: exit status"
grep -q "cannot write to standard output" "$dir/stderr" || fail "standard output full: $(cat "$dir/stderr")"
listing "$dir/od/all" >"$dir/listing.after"
cmp -s "$dir/listing.before" "$dir/listing.after" || fail "standard output full: --out-dir changed:
$(diff "$dir/listing.before" "$dir/listing.after")"
"$prog" -d "$dir/od/made/for/it" --all "$dir/opt" >/dev/full 2>/dev/null
[ $? -eq 1 ] && [ ! -e "$dir/od/made" ] || fail "standard output full: the folders the run made stay"
expect "--out-dir and parents to be made, with error" 1 "" -- -d "$dir/od/p/q" --all "$dir/opt" "$dir/in/fifo.fas"
[ ! -e "$dir/od/p" ] || fail "a failed run left the parent folder it made for --out-dir"

# --detect-types: the type from the content, compressed files too; GenBank files get a row type and figures.
mkdir "$dir/dt"
printf '>a\nACGT\n>b\nAC\n' >"$dir/dt/a.fasta"
record='LOCUS       X 4 bp\nDEFINITION  d\nACCESSION   X1\nREFERENCE   1\n  AUTHORS   A.\n  TITLE     T\n  JOURNAL   J\nFEATURES             Location/Qualifiers\n     source          1..4\nORIGIN\n        1 acgt\n//\n'
printf "$record$record" >"$dir/dt/g.gb"
printf "$record" | gzip >"$dir/dt/h.txt.gz"
printf 'seqid\tsequence\ns1\tACGT\n' >"$dir/dt/t.fas"
expect "--detect-types" 0 "$header
a.fasta	Fasta	2
g.gb	Genbank	2
h.txt.gz	Genbank	1
t.fas	Tab	1" -- --detect-types "$dir/dt"
[ ! -s "$dir/stderr" ] || fail "--detect-types notes: $(cat "$dir/stderr")"
expect "by name, as before" 0 "$header
a.fasta	Tab	3
g.gb	Tab	23
h.txt.gz	Tab	11
t.fas		0" -- "$dir/dt"
grep -qx "kavrel-summary: $dir/dt/g.gb: looks like GenBank; read as a table: only .fas is read as FASTA unless types are told from content (--detect-types)" "$dir/stderr" ||
  fail "note names the option: $(cat "$dir/stderr")"
expect "--detect-types figures" 0 "" -- --detect-types -o "$dir/dt.out" -d "$dir/dt.dir" --count --lengths "$dir/dt/g.gb" "$dir/dt/h.txt.gz"
[ "$(cat "$dir/dt.dir/statistics.tsv")" = "File	File type	N sequences	Mean length	Min length	Max length
g.gb	Genbank	2	4.00	4	4
h.txt.gz	Genbank	1	4.00	4	4" ] || fail "--detect-types statistics.tsv: $(cat "$dir/dt.dir/statistics.tsv")"
# The lists name a GenBank record by its accession, as records.tsv does, not by its DEFINITION.
expect "--detect-types lists" 0 "" -- --detect-types -o "$dir/dt.out" -d "$dir/dt.lists" --list-identical --detailed \
  "$dir/dt/g.gb"
[ "$(cut -f 1-3 "$dir/dt.lists/identical.tsv")" = "File	Group	Position
g.gb	1	0
g.gb	1	1" ] && [ "$(cut -f 4 "$dir/dt.lists/identical.tsv")" = "Sequence
X1
X1" ] || fail "--detect-types identical.tsv: $(cat "$dir/dt.lists/identical.tsv")"
[ "$(cut -f 3 "$dir/dt.lists/sequences.tsv" | tr '\n' ' ')" = "Sequence X1 X1 " ] ||
  fail "--detect-types sequences.tsv: $(cat "$dir/dt.lists/sequences.tsv")"
# The alignment formats by their first lines; a file of another kind gets no count, and a line that says why.
mkdir "$dir/dt2"
printf ' 2 4\na ACGT\nb AC-T\n' >"$dir/dt2/m.phy.txt"
printf '#nexus\nbegin data; dimensions ntax=2 nchar=4; matrix\na ACGT\nb AC-T\n;\nend;\n' | gzip >"$dir/dt2/m.nex.gz"
printf 'CLUSTAL W\n\na ACGT\nb AC-T\n' >"$dir/dt2/m.aln"
printf '@a\nACGT\n+\nIIII\n' >"$dir/dt2/m.fq"
printf '%%PDF-1.4\n' >"$dir/dt2/paper.pdf"
printf '(a,(b,c));\n' >"$dir/dt2/tree.nwk"
printf '#NEXUS\nbegin trees; tree t = (a,b); end;\n' >"$dir/dt2/trees.nex"
expect "--detect-types, alignment formats" 3 "$header
m.aln	Clustal	2
m.fq	Fastq	1
m.nex.gz	Nexus	2
m.phy.txt	Phylip	2
paper.pdf		0
tree.nwk		0
trees.nex		0" -- --detect-types --strict "$dir/dt2"
[ "$(cat "$dir/stderr")" = "kavrel-summary: $dir/dt2/paper.pdf: looks like a PDF document; not read as a table or sequences
kavrel-summary: $dir/dt2/tree.nwk: looks like a tree (Newick); not read as a table or sequences
kavrel-summary: $dir/dt2/trees.nex: not read as NEXUS: The NEXUS file has no DATA or CHARACTERS block" ] ||
  fail "--detect-types, reasons: $(cat "$dir/stderr")"
# Level-1 findings of a matrix told by content: a line each, and --strict fails.
mkdir "$dir/dt3"
printf ' 3 4\na ACGT\nb AC-T\n' >"$dir/dt3/short.phy"
expect "--detect-types, a matrix finding" 0 "$header
short.phy	Phylip	2" -- --detect-types "$dir/dt3"
[ "$(cat "$dir/stderr")" = "kavrel-summary: $dir/dt3/short.phy: level-1 findings: DeclaredDimensionsDiffer(declared_taxa=3, taxa=2, declared_sites=4, sites=4)" ] ||
  fail "--detect-types, matrix finding: $(cat "$dir/stderr")"
expect "--detect-types --strict, a matrix finding" 3 "$header
short.phy	Phylip	2" -- --detect-types --strict "$dir/dt3"
expect "by name, with notes" 0 "" -- -o "$dir/dt2.out" "$dir/dt2/m.aln" "$dir/dt2/paper.pdf"
[ "$(cat "$dir/stderr")" = "kavrel-summary: $dir/dt2/m.aln: looks like Clustal; read as a table: only .fas is read as FASTA unless types are told from content (--detect-types)
kavrel-summary: $dir/dt2/paper.pdf: looks like a PDF document; read as a table: only .fas is read as FASTA unless types are told from content (--detect-types)" ] ||
  fail "by name, notes: $(cat "$dir/stderr")"

# --keep-going: a file that fails gets an empty row and a line in errors.tsv; the others are analysed; status 1.
mkdir "$dir/kg"
printf '>a\nACGT\n' >"$dir/kg/a.fas"
head -c 100000 /dev/urandom | od -An -tx1 | sed 's/^/>/' | gzip >"$dir/kg/cut.fas.gz"
size=$(wc -c <"$dir/kg/cut.fas.gz")
head -c $((size / 2)) "$dir/kg/cut.fas.gz" >"$dir/kg/cut.tmp" && mv "$dir/kg/cut.tmp" "$dir/kg/cut.fas.gz"
cut_size=$((size / 2))
printf '>b\nAC\n' >"$dir/kg/b.fas"
expect "without --keep-going the first error ends the run" 1 "" -- "$dir/kg" "$dir/kg/missing.fas"
expect "--keep-going" 1 "$header
a.fas	Fasta	1
b.fas	Fasta	1
cut.fas.gz		0" -- --keep-going -d "$dir/kg.out" --count "$dir/kg" "$dir/kg/missing.fas"
grep -qx "kavrel-summary: $dir/kg/cut.fas.gz: truncated gzip data at byte $cut_size" "$dir/stderr" ||
  fail "--keep-going error: $(cat "$dir/stderr")"
grep -qx "kavrel-summary: $dir/kg/missing.fas: no such file or folder; skipped" "$dir/stderr" ||
  fail "--keep-going skipped path: $(cat "$dir/stderr")"
[ "$(cat "$dir/kg.out/errors.tsv")" = "File	Path	Error
cut.fas.gz	$dir/kg/cut.fas.gz	$dir/kg/cut.fas.gz: truncated gzip data at byte $cut_size" ] ||
  fail "errors.tsv: $(cat "$dir/kg.out/errors.tsv")"
[ "$(ls "$dir/kg.out" | tr '\n' ' ')" = "errors.tsv statistics.tsv summary.txt " ] || fail "--keep-going files: $(ls "$dir/kg.out")"
expect "--keep-going, nothing fails" 0 "$header
a.fas	Fasta	1" -- --keep-going -d "$dir/kg.out" "$dir/kg/a.fas"
[ "$(cat "$dir/kg.out/errors.tsv")" = "File	Path	Error" ] || fail "empty errors.tsv: $(cat "$dir/kg.out/errors.tsv")"
expect "--keep-going wins over --strict" 1 "$header
a.fas	Fasta	1
cut.fas.gz		0" -- --keep-going --strict "$dir/kg/a.fas" "$dir/kg/cut.fas.gz"
if [ "$(id -u)" -ne 0 ]; then
  mkdir "$dir/kg/closed" && chmod 000 "$dir/kg/closed"
  expect "an unlistable folder" 1 "" -- "$dir/kg/closed"
  grep -qx "kavrel-summary: $dir/kg/closed: Permission denied" "$dir/stderr" || fail "unlistable folder: $(cat "$dir/stderr")"
  expect "an unlistable folder, keep going" 1 "$header
closed		0" -- --keep-going "$dir/kg/closed"
  chmod 700 "$dir/kg/closed"
else
  echo "skipped: the unlistable folder checks (root lists any folder)"
fi

# GenBank downloads told by content, keeping going: every record of every file whose records are whole is written,
# a release file's among them; the file cut off in its first record gets an empty row and a line that says why.
corpus=$(cd "$(dirname "$0")/../../pelvane/tests/data/corpus/genbank" && pwd)
expect "GenBank corpus by content" 0 "$header
EU851978.gbk	Genbank	1
NC_005816.gb	Genbank	1
arab1.gb	Genbank	1
blank_seq.gb	Genbank	1
cor6_6.gb	Genbank	6
gbvrl1_start.seq	Genbank	3
iro.gb	Genbank	1
no_end_marker.gb		0
noref.gb	Genbank	1
origin_line.gb	Genbank	1
pri1.gb	Genbank	1
tsa_acropora.gb	Genbank	1" -- --detect-types --keep-going -d "$dir/gb.out" --records "$corpus"
for file in "$corpus"/*; do
  name=${file##*/}
  [ "$name" = no_end_marker.gb ] && continue
  want=$(grep -c '^LOCUS' "$file")
  got=$(awk -F '\t' -v n="$name" '$1 == n' "$dir/gb.out/records.tsv" | wc -l)
  [ "$got" -eq "$want" ] || fail "records of $name: $got, wanted $want"
done
[ "$(cat "$dir/gb.out/errors.tsv")" = "File	Path	Error" ] || fail "GenBank corpus errors: $(cat "$dir/gb.out/errors.tsv")"
grep -qx "kavrel-summary: $corpus/no_end_marker.gb: not read as GenBank: record 0 (line 1): The Genbank file has an incomplete sequence" \
  "$dir/stderr" || fail "unfit GenBank file: $(cat "$dir/stderr")"
grep -qx "kavrel-summary: $corpus/tsa_acropora.gb: record 0 (line 1): no ORIGIN but a TSA line; written with an empty sequence" \
  "$dir/stderr" || fail "master record note: $(cat "$dir/stderr")"
# A record cut off after eleven whole ones: the error names file, record and line, with and without --keep-going,
# and the records before it are written.
mkdir "$dir/gbcut"
for i in 1 2 3 4 5 6 7 8 9 10 11; do cat "$corpus/EU851978.gbk"; done >"$dir/gbcut/late.gb"
head -c 3000 "$corpus/EU851978.gbk" >>"$dir/gbcut/late.gb"
cut_line=$(grep -n '^LOCUS' "$dir/gbcut/late.gb" | tail -n 1 | cut -d: -f1)
cut_error="$dir/gbcut/late.gb: record 11 (line $cut_line): The Genbank file has an incomplete sequence"
expect "a late cut-off record" 1 "" -- --detect-types -d "$dir/gbcut.out" --records --count "$dir/gbcut/late.gb"
grep -qx "kavrel-summary: $cut_error" "$dir/stderr" || fail "late cut-off error: $(cat "$dir/stderr")"
expect "a late cut-off record, keep going" 1 "$header
late.gb		0" -- --detect-types --keep-going -d "$dir/gbcut.out" --records "$dir/gbcut/late.gb"
grep -qx "kavrel-summary: $cut_error" "$dir/stderr" || fail "late cut-off error, keep going: $(cat "$dir/stderr")"
[ "$(($(wc -l <"$dir/gbcut.out/records.tsv") - 1))" -eq 11 ] || fail "records before the cut: $(wc -l <"$dir/gbcut.out/records.tsv")"

# Usage errors.
expect "unknown option" 2 "" -- --frobnicate
grep -q "^usage: kavrel-summary" "$dir/stderr" || fail "no usage line"
# --barcodes: barcodes.tsv beside summary.txt, one line per sequence; not part of --all.
mkdir -p "$dir/bar"
units=$(printf 'AAAATAAAT%.0s' $(seq 30))  # no stop in frame 0, one in each other frame per unit
printf '>ok\n%s%s\n>stop\n%sTAG%s\n>short\nGCCGCC\n' "$units" "$units" "$units" "$units" >"$dir/bar/b.fas"
expect "--barcodes" 0 "$header
b.fas	Fasta	3" -- -d "$dir/bar/out" --barcodes --genetic-code 2 "$dir/bar/b.fas"
printf 'File\tPosition\tSequence\tStart\tSpan\tBases\tAmbiguous %%\tGenetic code\tFrame\tStop codons\tStop positions\tVerdict\tProblems
b.fas\t0\tok\t0\t540\t540\t0.00\t2\t0\t0\t\tpass\t
b.fas\t1\tstop\t0\t543\t543\t0.00\t2\t0\t1\t270\tfail\tstop codons
b.fas\t2\tshort\t0\t6\t6\t0.00\t2\t0\t0\t\tfail\tshort
' >"$dir/bar/want"
cmp -s "$dir/bar/out/barcodes.tsv" "$dir/bar/want" || fail "barcodes.tsv: $(cat "$dir/bar/out/barcodes.tsv")"
expect "--all writes no barcodes.tsv" 0 "$header
b.fas	Fasta	3" -- -d "$dir/bar/all" --all "$dir/bar/b.fas"
[ ! -e "$dir/bar/all/barcodes.tsv" ] || fail "--all wrote barcodes.tsv"
expect "--barcodes needs --out-dir" 2 "" -- --barcodes "$dir/bar/b.fas"
expect "unknown genetic code" 2 "" -- -d "$dir/bar/out" --barcodes --genetic-code 19 "$dir/bar/b.fas"
grep -q "unknown genetic code '19'" "$dir/stderr" || fail "genetic code 19: $(cat "$dir/stderr")"
expect "unknown marker" 2 "" -- -d "$dir/bar/out" --barcodes --marker its2 "$dir/bar/b.fas"
expect "--marker without --barcodes" 2 "" -- -d "$dir/bar/out" --marker rbcL "$dir/bar/b.fas"

expect "-o without FILE" 2 "" -- -o
expect "standard input" 2 "" -- -
grep -q "^kavrel-summary: standard input" "$dir/stderr" || fail "'-': $(cat "$dir/stderr")"
expect "-- ends the options" 0 "$header" -- -- --strict
grep -qx "kavrel-summary: --strict: no such file or folder; skipped" "$dir/stderr" || fail "--: $(cat "$dir/stderr")"
out=$("$prog" --version) || fail "--version status"
case $out in "kavrel-summary "[0-9]*) ;; *) fail "--version text: $out" ;; esac
out=$("$prog" --help) || fail "--help status"
case $out in "usage: kavrel-summary"*) ;; *) fail "--help text" ;; esac

[ "$failures" -eq 0 ] && echo "all kavrel-summary checks passed"
exit "$failures"
