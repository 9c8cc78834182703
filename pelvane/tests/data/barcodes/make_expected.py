#!/usr/bin/python3
# Writes the barcode test data from Biopython (python3-biopython, whose codon tables are NCBI's), run once by hand:
#   pelvane/tests/data/barcodes/make_expected.py CORPUS.fasta
# - genetic_codes.tsv: each NCBI table's number, its stop codons as Biopython lists them, and the amino acid of each
#   codon in NCBI's order (TTT, TTC, ... GGG), "*" for a codon that is only a stop;
# - coi_sample.fasta: chosen records of CORPUS.fasta (COI of amphibians and reptiles), as they stand;
# - coi_sample_code2.tsv: their figures under table 2 (vertebrate mitochondrial), each frame translated codon by
#   codon with Bio.Seq.translate.
import re
import sys

from Bio import SeqIO
from Bio.Data import CodonTable
from Bio.Seq import Seq

with open("genetic_codes.tsv", "w") as out:
    for number, table in sorted(CodonTable.unambiguous_dna_by_id.items()):
        codons = [a + b + c for a in "TCAG" for b in "TCAG" for c in "TCAG"]
        amino_acids = "".join(table.forward_table.get(codon, "*") for codon in codons)
        out.write(f"{number}\t{','.join(sorted(table.stop_codons))}\t{amino_acids}\n")


def figures(text, table):
    found = re.search(r"[ACGTacgt](.*[ACGTacgt])?", text, re.S)
    if found is None:
        return None
    start, end = found.span()
    span = text[start:end]
    bases = sum(c in "ACGTacgt" for c in span)
    stops_by_frame = []
    for frame in range(3):
        codons = [span[k:k + 3] for k in range(frame, len(span) - 2, 3)][:-1]  # the last complete codon left out
        stops = [start + frame + 3 * k for k, codon in enumerate(codons)
                 if re.fullmatch("[ACGTacgt]{3}", codon) and str(Seq(codon.upper()).translate(table=table)) == "*"]
        stops_by_frame.append(stops)
    frame = min(range(3), key=lambda f: (len(stops_by_frame[f]), f))
    return start, len(span), bases, frame, stops_by_frame[frame]


records = list(SeqIO.parse(sys.argv[1], "fasta"))
found = [figures(str(record.seq), 2) for record in records]
# The first records, then those with stops, a frame other than 0, or characters other than A, C, G, T.
chosen = set(range(4))
for wanted in (lambda f: f[4], lambda f: f[3] != 0, lambda f: f[1] != f[2]):
    chosen |= set([i for i in range(4, len(records)) if found[i] and wanted(found[i]) and i not in chosen][:4])
chosen = sorted(chosen)
SeqIO.write([records[i] for i in chosen], "coi_sample.fasta", "fasta-2line")
with open("coi_sample_code2.tsv", "w") as out:
    for position, i in enumerate(chosen):
        start, span, bases, frame, stops = found[i]
        out.write(f"{position}\t{start}\t{span}\t{bases}\t{frame}\t{','.join(map(str, stops))}\n")
