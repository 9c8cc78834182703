// Streams a sequence file through named_sequences and prints the number of sequences and the sum of their lengths
// in bytes, the work that the benchmark compares with other readers.
//
//   bench_readers Tab|Fasta|Genbank FILE
#include <cstdio>
#include <exception>

#include "pelvane/library/filetypes.h"
#include "pelvane/library/sequence_source.h"

int main(int argc, char** argv) {
  const auto type = argc == 3 ? pelvane::file_type_named(argv[1]) : std::nullopt;
  if (!type) {
    std::fprintf(stderr, "usage: bench_readers Tab|Fasta|Genbank FILE\n");
    return 2;
  }
  try {
    pelvane::SequenceSource source = pelvane::named_sequences(*type, argv[2]);
    std::size_t count = 0;
    std::size_t length = 0;
    while (const pelvane::NamedSequence* sequence = source.next()) {
      ++count;
      length += sequence->sequence.size();
    }
    std::printf("%zu sequences, %zu bytes\n", count, length);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "bench_readers: %s\n", e.what());
    return 1;
  }
}
