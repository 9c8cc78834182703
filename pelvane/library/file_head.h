// What a file's first lines show it to hold, read once per file: the sequence format they begin as, or else what the
// file looks like where that can be told. It decides no check by itself: it serves the type told from content and
// the notes on files that are read as something they do not look like.
//
//   const FileHead head = read_file_head("in/vert12S.txt");
//   if (head.type == FileType::Nexus) …                 // "#NEXUS" begins it
//   if (!head.looks_like.empty()) note(head.looks_like);  // "a PDF document"
#pragma once

#include <filesystem>
#include <optional>
#include <string_view>

#include "pelvane/library/filetypes.h"

namespace pelvane {

struct FileHead {
  // Told by the first line that is not blank (a byte-order mark is no part of it):
  //   ">"                                   Fasta
  //   "#NEXUS", in any case                 Nexus
  //   "CLUSTAL", "MUSCLE" or "PROBCONS"     Clustal
  //   two whole numbers, then perhaps words of letters (PHYLIP's options)   Phylip
  //   "@", then a line of sequence letters and a line that begins with "+"  Fastq
  // or Genbank when a line among the first 100 begins with "LOCUS" (the first, or one after a release header of
  // GenBank; those after the first are looked for only in its first 64 KB, so that a table of long lines is not read
  // far). Nothing else.
  std::optional<FileType> type;
  // When no type is told, what the file looks like where its bytes tell it: "an empty file" (nothing but white
  // space), "binary data" (a NUL byte, or many control characters), "a PDF document", "a spreadsheet (XLSX or ODS)",
  // "a ZIP archive", "an Office document (XLS or DOC)", "a tree (Newick)", "a Stockholm alignment" (which no reader
  // of this tool reads yet); empty when it may be a table.
  std::string_view looks_like;
};

// The head of the file at `path`, a compressed file's of its content. Throws FileError.
FileHead read_file_head(const std::filesystem::path& path);

// The name a note gives a format: "FASTA", "GenBank", "PHYLIP", "NEXUS", "Clustal", "FASTQ", "Newick", "table".
std::string_view format_name(FileType type);

}  // namespace pelvane
