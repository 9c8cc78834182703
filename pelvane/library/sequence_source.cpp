// named_sequences: a source that opens its file at the first request and hands the stream to the reader of the
// file's type.
#include "pelvane/library/sequence_source.h"

#include <optional>
#include <stdexcept>
#include <utility>
#include <variant>

#include "pelvane/library/clustal.h"
#include "pelvane/library/fasta.h"
#include "pelvane/library/fastq.h"
#include "pelvane/library/filetypes.h"
#include "pelvane/library/genbank.h"
#include "pelvane/library/input_text.h"
#include "pelvane/library/nexus.h"
#include "pelvane/library/phylip.h"
#include "pelvane/library/record.h"
#include "pelvane/library/tab.h"

namespace pelvane {

class SequenceSource::Impl {
 public:
  Impl(SequenceReading reading, std::filesystem::path path) : reading_(reading), path_(std::move(path)) {}

  NamedSequence* next() {
    if (finished_) return nullptr;
    try {
      if (!in_) start();
      NamedSequence* sequence = std::visit([](auto& reader) { return reader.next(); }, *reader_);
      if (!sequence) {
        // Only a matrix read to its end has notes to compare with it.
        std::visit(
            [&](auto& reader) {
              if constexpr (requires { reader.notes(); }) matrix_notes_ = std::move(reader.notes());
            },
            *reader_);
        finish();
      }
      ++handed_out_;
      return sequence;
    } catch (ReaderError& error) {
      finish();
      if (!error.place()) {
        const std::size_t record = handed_out_;
        error.set_place(
            {path_, record, reading_.type == FileType::Genbank ? genbank_record_line(path_, record) : std::nullopt});
      }
      throw;
    } catch (...) {
      // The file is closed before the error reaches the caller.
      finish();
      throw;
    }
  }

  const MatrixNotes* matrix_notes() const { return matrix_notes_ ? &*matrix_notes_ : nullptr; }

 private:
  void start() {
    // Opened before the type is looked at, so a missing Newick file reports the open error.
    in_.emplace(InputText::open(path_));
    switch (reading_.type) {
      case FileType::Tab: reader_.emplace(std::in_place_type<TabSequences>, *in_); return;
      case FileType::Fasta: reader_.emplace(std::in_place_type<FastaSequences>, *in_); return;
      case FileType::Genbank:
        reader_.emplace(std::in_place_type<GenbankSequences>, *in_, reading_.records, reading_.names);
        return;
      case FileType::Newick: throw NotSequenceFileType();
      case FileType::Phylip: reader_.emplace(std::in_place_type<PhylipSequences>, *in_); return;
      case FileType::Nexus: reader_.emplace(std::in_place_type<NexusSequences>, *in_); return;
      case FileType::Clustal: reader_.emplace(std::in_place_type<ClustalSequences>, *in_); return;
      case FileType::Fastq: reader_.emplace(std::in_place_type<FastqSequences>, *in_); return;
    }
    throw std::invalid_argument("not a FileType");
  }

  void finish() {
    finished_ = true;
    reader_.reset();
    in_.reset();
  }

  SequenceReading reading_;
  std::filesystem::path path_;
  std::optional<InputText> in_;  // lives at a fixed place inside the Impl, as the reader refers to it
  std::optional<std::variant<TabSequences, FastaSequences, GenbankSequences, PhylipSequences, NexusSequences,
                             ClustalSequences, FastqSequences>>
      reader_;
  bool finished_ = false;
  std::size_t handed_out_ = 0;
  std::optional<MatrixNotes> matrix_notes_;
};

SequenceSource::SequenceSource(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
SequenceSource::SequenceSource(SequenceSource&&) noexcept = default;
SequenceSource& SequenceSource::operator=(SequenceSource&&) noexcept = default;
SequenceSource::~SequenceSource() = default;

NamedSequence* SequenceSource::next() { return impl_->next(); }

const MatrixNotes* SequenceSource::matrix_notes() const { return impl_->matrix_notes(); }

bool has_matrix_notes(FileType type) {
  return type == FileType::Phylip || type == FileType::Nexus || type == FileType::Clustal;
}

SequenceSource named_sequences(SequenceReading reading, const std::filesystem::path& path) {
  return SequenceSource(std::make_unique<SequenceSource::Impl>(reading, path));
}

}  // namespace pelvane
