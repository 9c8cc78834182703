// Every reader through named_sequences: only the errors the readers name, and what they hand out is well formed.
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz/fuzz_support.h"
#include "pelvane/library/filetypes.h"
#include "pelvane/library/record.h"
#include "pelvane/library/text.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const auto& path = fuzz::scratch_file(bytes);
  for (pelvane::FileType type : {pelvane::FileType::Tab, pelvane::FileType::Fasta, pelvane::FileType::Genbank}) {
    pelvane::SequenceSource source = pelvane::named_sequences(type, path);
    std::size_t total = 0;
    try {
      while (const pelvane::NamedSequence* s = source.next()) {
        total += s->seqid.size() + s->sequence.size();
        if (type == pelvane::FileType::Fasta) {
          FUZZ_CHECK(s->sequence.find('\n') == std::string::npos);
          FUZZ_CHECK(s->seqid.find('\n') == std::string::npos);
        }
      }
    } catch (const pelvane::FormatError&) {
      FUZZ_CHECK(type == pelvane::FileType::Genbank);
    } catch (const pelvane::MissingEntry&) {
      FUZZ_CHECK(type == pelvane::FileType::Genbank);
    }
    // Readers hand out characters of the file only. A table column can give both the seqid and the sequence, and
    // an undecodable byte is held in three bytes: six times the input at the most.
    FUZZ_CHECK(total <= 6 * bytes.size());
  }
  return 0;
}
