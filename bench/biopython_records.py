#!/usr/bin/env python3
"""Writes the records table of GenBank files with Biopython's parser and the csv module: the reference for
bench/records.sh. The columns are those of records.tsv: file, record, the 62 fields, then latitude, longitude,
collection_date_iso, country_name and locality.

    biopython_records.py OUT.tsv FILE...
"""
import csv
import os
import re
import sys
from datetime import datetime

from Bio import SeqIO

OPTIONAL = (
    "organism mol_type altitude bio_material cell_line cell_type chromosome citation clone clone_lib collected_by "
    "collection_date country cultivar culture_collection db_xref dev_stage ecotype environmental_sample focus "
    "germline haplogroup haplotype host identified_by isolate isolation_source lab_host lat_lon macronuclear map "
    "mating_type metagenome_source note organelle PCR_primers plasmid pop_variant product proviral rearranged "
    "segment serotype serovar sex specimen_voucher strain sub_clone submitter_seqid sub_species sub_strain "
    "tissue_lib tissue_type transgenic type_material variety"
).split()
FIELDS = (
    "seqid organism accession specimen_voucher strain isolate country sequence authors title journal mol_type "
    "altitude bio_material cell_line cell_type chromosome citation clone clone_lib collected_by collection_date "
    "cultivar culture_collection db_xref dev_stage ecotype environmental_sample focus germline haplogroup haplotype "
    "host identified_by isolation_source lab_host lat_lon macronuclear map mating_type metagenome_source note "
    "organelle PCR_primers plasmid pop_variant product proviral rearranged segment serotype serovar sex sub_clone "
    "submitter_seqid sub_species sub_strain tissue_lib tissue_type transgenic type_material variety"
).split()
LAT_LON = re.compile(r"(\d+(?:\.\d+)?) ([NS]) (\d+(?:\.\d+)?) ([EW])")


def degrees(lat_lon):
    m = LAT_LON.fullmatch(lat_lon.strip())
    if not m or float(m[1]) > 90 or float(m[3]) > 180:
        return "", ""
    return ("-" if m[2] == "S" else "") + m[1], ("-" if m[4] == "W" else "") + m[3]


def iso(date):
    for form, out in (("%d-%b-%Y", "%Y-%m-%d"), ("%b-%Y", "%Y-%m"), ("%Y", "%Y"), ("%Y-%m-%d", "%Y-%m-%d"),
                      ("%Y-%m", "%Y-%m")):
        try:
            return datetime.strptime(date, form).strftime(out)
        except ValueError:
            pass
    return ""


def iso_date(value):
    parts = value.strip().split("/")
    dates = [iso(p) for p in parts]
    return "/".join(dates) if len(parts) <= 2 and all(dates) else ""


def row(name, index, record):
    fields = dict.fromkeys(FIELDS, "")
    fields["seqid"] = record.description
    fields["accession"] = " ".join(record.annotations.get("accessions", []))
    fields["sequence"] = str(record.seq)
    references = record.annotations.get("references", [])
    if references:
        fields["authors"], fields["title"], fields["journal"] = (
            references[0].authors, references[0].title, references[0].journal)
    for feature in record.features:
        if feature.type == "source":
            for key in OPTIONAL:
                if key in feature.qualifiers:
                    fields[key] = feature.qualifiers[key][0]
            break
    if not fields["product"]:
        for feature in record.features:
            if "product" in feature.qualifiers:
                fields["product"] = feature.qualifiers["product"][0]
                break
    latitude, longitude = degrees(fields["lat_lon"])
    country, _, locality = fields["country"].partition(":")
    return ([name, index] + [fields[f] for f in FIELDS] +
            [latitude, longitude, iso_date(fields["collection_date"]), country.strip(), locality.strip()])


with open(sys.argv[1], "w", newline="") as out:
    table = csv.writer(out, delimiter="\t", lineterminator="\n")
    table.writerow(["File", "Record"] + FIELDS + ["latitude", "longitude", "collection_date_iso", "country_name",
                                                 "locality"])
    for path in sys.argv[2:]:
        with open(path) as handle:
            for index, record in enumerate(SeqIO.parse(handle, "genbank")):
                table.writerow(row(os.path.basename(path), index, record))
