#!/usr/bin/env python3
"""Sums the sequence lengths of a GenBank file with Biopython's parser: the reference for bench_readers."""
import sys

from Bio import SeqIO

count = length = 0
with open(sys.argv[1]) as handle:
    for record in SeqIO.parse(handle, "genbank"):
        count += 1
        length += len(record.seq)
print(f"{count} sequences, {length} bytes")
