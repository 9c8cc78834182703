#include "pelvane/library/counted_sequences.h"

#include <algorithm>
#include <cstring>
#include <exception>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "pelvane/library/fasta.h"
#include "pelvane/library/input_text.h"
#include "pelvane/library/large_buffer.h"
#include "pelvane/library/sequence_source.h"
#include "pelvane/library/text.h"

namespace pelvane {
namespace {

// Large enough that the threads seldom meet, small enough that a piece stays in the cache of the core that reads it
// while it is counted.
constexpr std::size_t PIECE_SIZE = std::size_t{1} << 20;

// The bytes of one piece, in storage that is used again for piece after piece: fresh megabytes for each would cost
// more page faults than the counting costs time. One byte of room stays after the bytes, for a line end.
struct PieceBytes {
  LargeBuffer storage;
  std::size_t size = 0;

  std::span<char> bytes() const { return {storage.data(), size}; }
  // Room for at least `more` bytes after those held, and the spare byte.
  void make_room(std::size_t more) {
    if (storage.size() < size + more + 1) storage.resize(std::max(2 * storage.size(), size + more + 1));
  }
};

// The bytes of a FASTA file in pieces that end where an identifier line begins, or at the end of input. Every piece
// but the first begins with an identifier line, and each reads as its records read in the whole file: a line never
// spans two pieces, and the first piece keeps what comes before the first identifier line. A record longer than a
// piece makes a piece of its own. The file is read in one sequential stream straight into the pieces.
class FastaPieces {
 public:
  explicit FastaPieces(ByteSource source) : source_(std::move(source)) {}

  // Puts the next piece into `piece`, whose storage is used again; empty at the end.
  void next(PieceBytes& piece) {
    piece.size = 0;
    piece.make_room(rest_.size());
    if (!rest_.empty()) std::memcpy(piece.storage.data(), rest_.data(), rest_.size());
    piece.size = rest_.size();
    rest_.clear();
    std::size_t looked = 1;  // no cut lies before this
    while (!done_) {
      if (piece.size >= PIECE_SIZE) {
        if (const std::size_t cut = last_cut(piece.bytes(), looked)) {
          rest_.assign(piece.storage.data() + cut, piece.storage.data() + piece.size);
          piece.size = cut;
          return;
        }
        // A record longer than a piece may run on to the end of the file: room for all of it is taken once, so
        // that it is never held twice while it grows (pages never written take no memory).
        if (looked == 1) piece.make_room(source_.bytes_left());
        looked = piece.size;
      }
      piece.make_room(READ_SIZE);
      const std::size_t n =
          source_.read_into({piece.storage.data() + piece.size, piece.storage.size() - piece.size - 1});
      if (n == 0) {
        done_ = true;
        break;
      }
      piece.size += n;
    }
  }

  bool done() const { return done_ && rest_.empty(); }

 private:
  static constexpr std::size_t READ_SIZE = std::size_t{256} << 10;

  // The last position at or after `from` where an identifier line begins: a ">" after a line end. 0 when none.
  static std::size_t last_cut(std::span<const char> bytes, std::size_t from) {
    const char* const data = bytes.data();
    for (std::size_t end = bytes.size(); end > from;) {
      const void* found = memrchr(data + from, '>', end - from);
      if (!found) return 0;
      const std::size_t at = std::size_t(static_cast<const char*>(found) - data);
      if (data[at - 1] == '\n' || data[at - 1] == '\r') return at;
      end = at;
    }
    return 0;
  }

  ByteSource source_;
  std::vector<char> rest_;  // what followed the last cut
  bool done_ = false;
};

// The characters of a part of a sequence, counted as SequenceCounts counts its length.
std::size_t characters_in(std::string_view part) { return is_ascii(part) ? part.size() : char_count(part); }

// The sequences of one piece: their identifiers one after another in one text, and their counts. Identifiers held
// one by one would cost a memory allocation each on the thread that counts and a release on the one that uses them.
struct PieceSequences {
  std::string seqids;
  std::vector<std::size_t> seqid_ends;
  std::vector<std::uint32_t> seqid_hashes;
  std::vector<SequenceCounts> counts;
  std::string prepared;  // what SideWork::each_sequence appended, sequence after sequence
  std::vector<std::size_t> prepared_ends;

  void clear() {
    seqids.clear();
    seqid_ends.clear();
    seqid_hashes.clear();
    counts.clear();
    prepared.clear();
    prepared_ends.clear();
  }

  void use_each(const std::function<void(CountedSequence&)>& use) {
    CountedSequence sequence;
    const bool has_prepared = !prepared_ends.empty();
    for (std::size_t i = 0, begin = 0, prepared_begin = 0; i < counts.size(); begin = seqid_ends[i++]) {
      sequence.seqid = std::string_view(seqids).substr(begin, seqid_ends[i] - begin);
      sequence.counts = std::move(counts[i]);
      sequence.seqid_hash = seqid_hashes[i];
      if (has_prepared) {
        sequence.prepared = std::string_view(prepared).substr(prepared_begin, prepared_ends[i] - prepared_begin);
        prepared_begin = prepared_ends[i];
      }
      use(sequence);
    }
  }
};

// Puts the sequences of one piece with their counts, and the side work on them, into `sequences`. `work` is the
// counting thread's SequenceWork, or null.
void count_piece(PieceBytes& piece, PieceSequences& sequences, const SideWork& side, SequenceWork* work) {
  sequences.clear();
  if (side.each_piece) side.each_piece(piece.bytes());
  // A last line without a line end gets one in the spare byte: the lines are then read where they lie, never
  // copied, however long (a FASTA line reads the same with a line end or without).
  std::span<char> text = piece.bytes();
  if (!text.empty() && text.back() != '\n' && text.back() != '\r') {
    piece.storage.data()[piece.size] = '\n';
    text = {text.data(), text.size() + 1};
  }
  InputText in(ByteSource::from_piece(text));
  FastaLines lines(in);
  std::optional<std::string_view> line = lines.next();
  while (line) {
    const std::size_t seqid_begin = sequences.seqids.size();
    sequences.seqids.append(line->substr(1));
    sequences.seqid_ends.push_back(sequences.seqids.size());
    sequences.seqid_hashes.push_back(side.lengths_only ? 0 : text_hash(line->substr(1)));
    SequenceCounts& counts = sequences.counts.emplace_back();
    while ((line = lines.next()) && line->front() != '>') {
      if (side.lengths_only)
        counts.length += characters_in(*line);
      else
        counts.add(*line);
      if (work != nullptr) work->characters(*line);
    }
    counts.finish();
    const std::string_view seqid = std::string_view(sequences.seqids).substr(seqid_begin);
    if (side.each_sequence) side.each_sequence(seqid, counts, sequences.prepared);
    if (work != nullptr) work->sequence_end(seqid, counts, sequences.prepared);
    if (side.each_sequence || work != nullptr) sequences.prepared_ends.push_back(sequences.prepared.size());
  }
}

void for_each_counted_fasta(const std::filesystem::path& path, const std::function<void(CountedSequence&)>& use,
                            const SideWork& side, ThreadBudget& threads) {
  FastaPieces pieces(ByteSource::open(path));
  struct Piece {
    PieceBytes bytes;
    PieceSequences sequences;
  };
  Piece first;
  pieces.next(first.bytes);
  if (pieces.done()) {  // a file of one piece, as most are, is counted here without starting a thread
    count_piece(first.bytes, first.sequences, side, side.sequence_work ? &side.sequence_work() : nullptr);
    first.sequences.use_each(use);
    return;
  }

  std::mutex asking;  // SequenceWork is asked for one call at a time
  std::vector<SequenceWork*> works(threads.threads(), nullptr);
  bool first_given = false;
  ordered_pipeline<Piece>(
      threads,
      [&](Piece& piece) {
        if (!first_given) {
          first_given = true;
          std::swap(piece, first);
        } else {
          pieces.next(piece.bytes);
        }
        return piece.bytes.size > 0;
      },
      [&](Piece& piece, unsigned thread) {
        SequenceWork* work = nullptr;
        if (side.sequence_work) {
          const std::lock_guard lock(asking);
          if (works[thread] == nullptr) works[thread] = &side.sequence_work();
          work = works[thread];
        }
        count_piece(piece.bytes, piece.sequences, side, work);
      },
      [&](Piece& piece) { piece.sequences.use_each(use); },
      {.thread_limit = core_count()});  // the counting keeps the cores busy: more threads would only hold more pieces
}

}  // namespace

void for_each_counted(SequenceReading reading, const std::filesystem::path& path,
                      const std::function<void(CountedSequence&)>& use, const SideWork& side, ThreadBudget& threads) {
  if (reading.type == FileType::Fasta) return for_each_counted_fasta(path, use, side, threads);
  SequenceSource source = named_sequences(reading, path);
  CountedSequence counted;
  std::string prepared;
  SequenceWork* work = side.sequence_work ? &side.sequence_work() : nullptr;
  read_ahead(
      threads,
      [&](NamedSequence& into) {
        NamedSequence* named = source.next();
        if (!named) return false;
        into.seqid.swap(named->seqid);
        into.sequence.swap(named->sequence);
        return true;
      },
      [&](const NamedSequence& named) {
        counted.seqid = named.seqid;
        if (side.lengths_only) {
          counted.counts = {};
          counted.counts.length = characters_in(named.sequence);
        } else {
          counted.counts = count_sequence(named.sequence);
        }
        counted.seqid_hash = side.lengths_only ? 0 : text_hash(named.seqid);
        if (side.each_sequence || work != nullptr) {
          prepared.clear();
          if (side.each_sequence) side.each_sequence(named.seqid, counted.counts, prepared);
          if (work != nullptr) {
            work->characters(named.sequence);
            work->sequence_end(named.seqid, counted.counts, prepared);
          }
          counted.prepared = prepared;
        }
        use(counted);
      });
}

}  // namespace pelvane
