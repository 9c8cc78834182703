// Writes the benchmark's sequence files, the same bytes on every run: a FASTA file of single-line records, a FASTA
// file of long records wrapped at 60, a tab table holding the sequences of the first, and random bytes (COUNT blocks
// of LENGTH bytes), a file of another kind taken for FASTA; and alignments: one FASTA file of COUNT taxa by LENGTH
// sites wrapped at 60, or a folder of COUNT locus files of 100 taxa (of 120) by LENGTH sites, each taxon a copy of
// its locus's reference with a few changes and gaps. The alignment formats write the same matrix as `alignment`:
// PHYLIP and NEXUS sequential (each taxon's sites wrapped at 60), interleaved (blocks of 60 sites), and Clustal.
//
//   bench_gen_data single    FILE COUNT LENGTH
//   bench_gen_data wrapped   FILE COUNT LENGTH
//   bench_gen_data table     FILE COUNT LENGTH
//   bench_gen_data random    FILE COUNT LENGTH
//   bench_gen_data alignment FILE COUNT LENGTH
//   bench_gen_data loci      DIR  COUNT LENGTH
//   bench_gen_data phylip|phylip-interleaved|nexus|nexus-interleaved|clustal FILE COUNT LENGTH
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

namespace {

// A fixed-seed generator, so the data never changes between runs or machines.
struct Random {
  std::uint64_t state = 0x9E3779B97F4A7C15ULL;
  std::uint32_t next() {
    state = state * 6364136223846793005ULL + 1442695040888963407ULL;
    return std::uint32_t(state >> 33);
  }
};

std::string sequence(Random& random, std::size_t length) {
  static constexpr std::string_view BASES = "ACGTACGTACGTACGTACGTACGTACGTACGN";  // a little missing data
  std::string s(length, 'A');
  for (char& c : s) c = BASES[random.next() % BASES.size()];
  return s;
}

// A taxon of an alignment: about one site in 16 changed or a gap.
std::string taxon(Random& random, const std::string& reference) {
  static constexpr std::string_view CHANGES = "ACGT-N";
  std::string s = reference;
  for (char& c : s) {
    const std::uint32_t r = random.next();
    if (r % 16 == 0) c = CHANGES[(r >> 8) % CHANGES.size()];
  }
  return s;
}

// TAXA taxa, named by their place among all taxa; with `skip` above 0 the taxa whose place plus `offset` is a
// multiple of `skip` are lacking.
void write_alignment(std::FILE* out, Random& random, long taxa, std::size_t length, long skip, long offset) {
  const std::string reference = sequence(random, length);
  for (long i = 0, written = 0; written < taxa; ++i) {
    if (skip > 0 && (i + offset) % skip == 0) continue;
    ++written;
    const std::string s = taxon(random, reference);
    std::fprintf(out, ">taxon%ld\n", i);
    for (std::size_t pos = 0; pos < s.size(); pos += 60) std::fprintf(out, "%.60s\n", s.c_str() + pos);
  }
}

// The taxa of `write_alignment(out, random, taxa, length, 0, 0)` a piece at a time: each taxon keeps the generator
// state it starts from, so an interleaved file is written without the matrix in memory.
class AlignmentTaxa {
 public:
  AlignmentTaxa(long taxa, std::size_t length) : reference_(sequence(random_, length)) {
    for (long i = 0; i < taxa; ++i) {
      states_.push_back(random_);
      for (std::size_t site = 0; site < length; ++site) random_.next();
    }
  }

  // The next `count` sites of taxon `i`, from `site` on (which follows the sites asked for before).
  std::string piece(std::size_t i, std::size_t site, std::size_t count) {
    static constexpr std::string_view CHANGES = "ACGT-N";
    std::string s = reference_.substr(site, count);
    for (char& c : s) {
      const std::uint32_t r = states_[i].next();
      if (r % 16 == 0) c = CHANGES[(r >> 8) % CHANGES.size()];
    }
    return s;
  }

 private:
  Random random_;
  std::string reference_;
  std::vector<Random> states_;
};

constexpr std::size_t LINE = 60;

void write_sequential(std::FILE* out, std::string_view kind, long taxa, std::size_t length) {
  AlignmentTaxa matrix(taxa, length);
  for (long i = 0; i < taxa; ++i) {
    std::fprintf(out, kind == "phylip" ? "taxon%ld " : "taxon%ld\n", i);
    for (std::size_t site = 0; site < length; site += LINE)
      std::fprintf(out, "%s\n", matrix.piece(std::size_t(i), site, LINE).c_str());
  }
}

// Blocks of 60 sites: PHYLIP names the taxa in the first block only, NEXUS and Clustal in every block; Clustal
// ends each block with its line of '*' under the columns where all taxa agree.
void write_interleaved(std::FILE* out, std::string_view kind, long taxa, std::size_t length) {
  AlignmentTaxa matrix(taxa, length);
  std::vector<std::string> block(std::size_t(taxa), "");
  for (std::size_t site = 0; site < length; site += LINE) {
    for (long i = 0; i < taxa; ++i) block[std::size_t(i)] = matrix.piece(std::size_t(i), site, LINE);
    if (site > 0) std::fputs("\n", out);
    for (long i = 0; i < taxa; ++i) {
      if (kind == "clustal") {
        std::fprintf(out, "taxon%-11ld %s\n", i, block[std::size_t(i)].c_str());
      } else if (kind == "nexus-interleaved" || site == 0) {
        std::fprintf(out, "taxon%ld %s\n", i, block[std::size_t(i)].c_str());
      } else {
        std::fprintf(out, "%s\n", block[std::size_t(i)].c_str());
      }
    }
    if (kind != "clustal") continue;
    std::string agree(block[0].size(), '*');
    for (std::size_t column = 0; column < agree.size(); ++column)
      for (const std::string& piece : block)
        if (piece[column] != block[0][column]) agree[column] = ' ';
    std::fprintf(out, "%16s %s\n", "", agree.c_str());
  }
}

// The matrix of `write_alignment(out, random, taxa, length, 0, 0)` in an alignment format, `kind`.
void write_alignment_as(std::FILE* out, std::string_view kind, long taxa, std::size_t length) {
  const bool interleaved = kind.ends_with("-interleaved") || kind == "clustal";
  if (kind.starts_with("phylip")) std::fprintf(out, "%ld %zu\n", taxa, length);
  if (kind.starts_with("nexus"))
    std::fprintf(out,
                 "#NEXUS\nBEGIN DATA;\n  DIMENSIONS NTAX=%ld NCHAR=%zu;\n  FORMAT DATATYPE=DNA MISSING=? GAP=-%s;\n"
                 "MATRIX\n",
                 taxa, length, interleaved ? " INTERLEAVE" : "");
  if (kind == "clustal") std::fputs("CLUSTAL W (1.83) multiple sequence alignment\n\n", out);
  if (interleaved) {
    write_interleaved(out, kind, taxa, length);
  } else {
    write_sequential(out, kind, taxa, length);
  }
  if (kind.starts_with("nexus")) std::fputs(";\nEND;\n", out);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 5) {
    std::fprintf(stderr,
                 "usage: bench_gen_data single|wrapped|table|random|alignment|loci|phylip|phylip-interleaved|nexus|"
                 "nexus-interleaved|clustal FILE COUNT LENGTH\n");
    return 2;
  }
  const std::string_view kind = argv[1];
  if (kind == "loci") {
    Random random;
    for (long i = 0; i < std::atol(argv[3]); ++i) {
      char name[64];
      std::snprintf(name, sizeof name, "/locus%05ld.fas", i);
      std::FILE* out = std::fopen((std::string(argv[2]) + name).c_str(), "wb");
      if (out == nullptr) {
        std::perror(argv[2]);
        return 1;
      }
      // Each locus lacks every sixth taxon, another sixth in the next locus, so that occupancy varies.
      write_alignment(out, random, 100, std::size_t(std::atol(argv[4])), 6, i % 6);
      if (std::fclose(out) != 0) return 1;
    }
    return 0;
  }
  std::FILE* out = std::fopen(argv[2], "wb");
  if (out == nullptr) {
    std::perror(argv[2]);
    return 1;
  }
  const long count = std::atol(argv[3]);
  const std::size_t length = std::size_t(std::atol(argv[4]));
  Random random;
  if (kind == "alignment") {
    write_alignment(out, random, count, length, 0, 0);
    return std::fclose(out) == 0 ? 0 : 1;
  }
  if (kind.starts_with("phylip") || kind.starts_with("nexus") || kind == "clustal") {
    write_alignment_as(out, kind, count, length);
    return std::fclose(out) == 0 ? 0 : 1;
  }
  if (kind == "table") std::fputs("seqid\tspecies\tsequence\n", out);
  std::string block(kind == "random" ? length : 0, '\0');
  for (long i = 0; i < count; ++i) {
    if (kind == "random") {
      for (char& c : block) c = char(random.next() >> 24);
      std::fwrite(block.data(), 1, block.size(), out);
      continue;
    }
    const std::string s = sequence(random, length);
    if (kind == "table") {
      std::fprintf(out, "seq%ld\tSpecies %ld\t%s\n", i, i % 997, s.c_str());
    } else {
      std::fprintf(out, ">seq%ld Species %ld\n", i, i % 997);
      if (kind == "single") {
        std::fprintf(out, "%s\n", s.c_str());
      } else {
        for (std::size_t pos = 0; pos < s.size(); pos += 60) std::fprintf(out, "%.60s\n", s.c_str() + pos);
      }
    }
  }
  return std::fclose(out) == 0 ? 0 : 1;
}
