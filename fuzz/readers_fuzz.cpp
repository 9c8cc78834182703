// Every reader through named_sequences, GenBank strictly and leniently: only the errors the readers name, and what
// they hand out is well formed (the alignment readers' sequences hold no white space); a PHYLIP, NEXUS or Clustal
// matrix read to its end has its notes, their problems bounded and on lines of the file.
// The GenBank sequence reader, whose fast paths take many lines at once, against its definition.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "pelvane/library/decompress.h"
#include "pelvane/library/filetypes.h"
#include "pelvane/library/genbank.h"
#include "pelvane/library/record.h"
#include "pelvane/library/sequence_source.h"
#include "pelvane/library/text.h"
#include "pelvane/tests/sequence_definition.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  // A compressed file reads as its content, which the references here do not model: decompress_fuzz takes those.
  if (pelvane::compression_of(bytes)) return 0;
  const auto& path = fuzz::scratch_file(bytes);
  // The GenBank records also read leniently and named by accession, as the summary reads them: a record that
  // lacks a key is then no error.
  const pelvane::SequenceReading lenient{pelvane::FileType::Genbank, pelvane::GenbankReading::Lenient,
                                         pelvane::RecordName::Accession};
  for (const pelvane::SequenceReading reading :
       {pelvane::SequenceReading(pelvane::FileType::Tab), pelvane::SequenceReading(pelvane::FileType::Fasta),
        pelvane::SequenceReading(pelvane::FileType::Genbank), lenient,
        pelvane::SequenceReading(pelvane::FileType::Phylip), pelvane::SequenceReading(pelvane::FileType::Nexus),
        pelvane::SequenceReading(pelvane::FileType::Clustal), pelvane::SequenceReading(pelvane::FileType::Fastq)}) {
    const pelvane::FileType type = reading.type;
    const bool alignment =
        type != pelvane::FileType::Tab && type != pelvane::FileType::Fasta && type != pelvane::FileType::Genbank;
    pelvane::SequenceSource source = pelvane::named_sequences(reading, path);
    std::size_t total = 0;
    bool whole = false;
    try {
      while (const pelvane::NamedSequence* s = source.next()) {
        total += s->seqid.size() + s->sequence.size();
        if (type == pelvane::FileType::Fasta || alignment) {
          FUZZ_CHECK(s->sequence.find('\n') == std::string::npos);
          FUZZ_CHECK(s->seqid.find('\n') == std::string::npos);
        }
        // The alignment readers leave out the white space between a sequence's characters.
        if (alignment)
          for (const char c : s->sequence) FUZZ_CHECK(!pelvane::is_ascii_space(static_cast<unsigned char>(c)));
      }
      whole = true;
    } catch (const pelvane::FormatError&) {
      FUZZ_CHECK(type == pelvane::FileType::Genbank || alignment);
    } catch (const pelvane::MissingEntry&) {
      FUZZ_CHECK(type == pelvane::FileType::Genbank && reading.records == pelvane::GenbankReading::Strict);
    }
    // Readers hand out characters of the file only. A table column can give both the seqid and the sequence, a NEXUS
    // MATCHCHAR one of the first taxon's, and an undecodable byte is held in three bytes: six times the input at the
    // most.
    FUZZ_CHECK(total <= 6 * bytes.size());
    const pelvane::MatrixNotes* notes = source.matrix_notes();
    FUZZ_CHECK((notes != nullptr) == (whole && pelvane::has_matrix_notes(type)));
    if (notes != nullptr) {
      FUZZ_CHECK(notes->problems.size() <= pelvane::MatrixNotes::MAX_PROBLEMS);
      for (const auto& [line, text] : notes->problems) FUZZ_CHECK(line >= 1 && line <= bytes.size() + 1);
    }
  }

  std::vector<std::string> logical;
  {
    pelvane::InputText in = pelvane::InputText::from_bytes(std::string(bytes));
    pelvane::LogicalLines lines(in);
    while (const auto line = lines.next()) logical.emplace_back(*line);
  }
  // From the start, and after a first line that stands for ORIGIN, so that the lines after it lie ahead as text.
  for (std::size_t skipped : {0, 1}) {
    pelvane::InputText in = pelvane::InputText::from_bytes(std::string(bytes));
    pelvane::LogicalLines lines(in);
    if (skipped == 1) lines.next();
    FUZZ_CHECK(pelvane::sequence_read(lines) == pelvane::sequence_by_definition(logical, skipped));
  }
  return 0;
}
