#include "pelvane/library/counted_sequences.h"

#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <exception>
#include <map>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "pelvane/library/fasta.h"
#include "pelvane/library/input_text.h"
#include "pelvane/library/level2.h"
#include "pelvane/library/sequence_source.h"

namespace pelvane {
namespace {

// Large enough that the threads seldom meet, small enough that a piece stays in the cache of the core that reads it
// while it is counted.
constexpr std::size_t PIECE_SIZE = std::size_t{1} << 20;

// The bytes of a FASTA file in pieces that end where an identifier line begins, or at the end of input. Every piece
// but the first begins with an identifier line, and each reads as its records read in the whole file: a line never
// spans two pieces, and the first piece keeps what comes before the first identifier line. A record longer than a
// piece makes a piece of its own.
class FastaPieces {
 public:
  explicit FastaPieces(ByteSource source) : source_(std::move(source)) {}

  // Puts the next piece into `piece`, whose storage is used again; empty at the end.
  void next(std::vector<char>& piece) {
    piece.clear();
    piece.swap(rest_);
    std::size_t looked = 1;  // no cut lies before this
    while (!done_) {
      if (piece.size() >= PIECE_SIZE) {
        if (const std::size_t cut = last_cut(piece, looked)) {
          rest_.assign(piece.begin() + std::ptrdiff_t(cut), piece.end());
          piece.resize(cut);
          return;
        }
        looked = piece.size();
      }
      const std::span<char> block = source_.next_block();
      if (block.empty()) {
        done_ = true;
        break;
      }
      piece.insert(piece.end(), block.begin(), block.end());
    }
  }

  bool done() const { return done_ && rest_.empty(); }

 private:
  // The last position at or after `from` where an identifier line begins: a ">" after a line end. 0 when none.
  static std::size_t last_cut(const std::vector<char>& bytes, std::size_t from) {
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
void count_piece(std::span<char> piece, PieceSequences& sequences, const SideWork& side, SequenceWork* work) {
  sequences.clear();
  if (side.each_piece) side.each_piece(piece);
  InputText in(ByteSource::from_piece(piece));
  FastaLines lines(in);
  std::optional<std::string_view> line = lines.next();
  while (line) {
    const std::size_t seqid_begin = sequences.seqids.size();
    sequences.seqids.append(line->substr(1));
    sequences.seqid_ends.push_back(sequences.seqids.size());
    sequences.seqid_hashes.push_back(text_hash(line->substr(1)));
    SequenceCounts& counts = sequences.counts.emplace_back();
    while ((line = lines.next()) && line->front() != '>') {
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
                            const SideWork& side) {
  FastaPieces pieces(ByteSource::open(path));
  std::vector<char> first;
  pieces.next(first);
  if (pieces.done()) {  // a file of one piece, as most are, is counted here without starting a thread
    PieceSequences sequences;
    count_piece(first, sequences, side, side.sequence_work ? &side.sequence_work() : nullptr);
    sequences.use_each(use);
    return;
  }

  struct Result {
    PieceSequences sequences;
    std::exception_ptr error;
    bool last = false;  // the end of input: nothing follows
  };
  const std::size_t workers = std::max(2u, std::thread::hardware_concurrency());
  const std::size_t ahead = 2 * workers;  // pieces read but not yet used, at most
  std::mutex mutex;
  std::condition_variable changed;
  std::map<std::size_t, Result> results;
  std::vector<PieceSequences> spare;  // lists the calling thread is done with, to be filled again
  std::size_t taken = 1;              // pieces read so far, the first among them
  std::size_t used = 0;               // results the calling thread has used
  bool input_ended = false;
  bool stop = false;

  // Each worker reads a piece, one worker at a time, then counts it beside the others. Pieces and lists are used
  // again rather than made anew: fresh megabytes cost more page faults than the counting costs time.
  const auto work = [&](std::vector<char> piece, std::size_t index) {
    SequenceWork* sequence_work = nullptr;
    if (side.sequence_work) {
      std::lock_guard lock(mutex);
      sequence_work = &side.sequence_work();
    }
    for (;;) {
      Result result;
      {
        std::lock_guard lock(mutex);
        if (!spare.empty()) {
          result.sequences = std::move(spare.back());
          spare.pop_back();
        }
      }
      if (piece.empty()) {
        result.last = true;
      } else {
        try {
          count_piece(piece, result.sequences, side, sequence_work);
        } catch (...) {
          result.error = std::current_exception();
        }
      }
      std::unique_lock lock(mutex);
      results.emplace(index, std::move(result));
      changed.notify_all();
      changed.wait(lock, [&] { return stop || input_ended || taken - used < ahead; });
      if (stop || input_ended) return;
      index = taken++;
      try {
        pieces.next(piece);
      } catch (...) {
        results.emplace(index, Result{{}, std::current_exception(), true});
        input_ended = true;
        changed.notify_all();
        return;
      }
      if (piece.empty()) input_ended = true;
    }
  };

  std::vector<std::jthread> threads;
  const auto stop_all = [&] {
    {
      std::lock_guard lock(mutex);
      stop = true;
    }
    changed.notify_all();
    threads.clear();  // joins them
  };
  try {
    threads.emplace_back(work, std::move(first), 0);
    for (std::size_t i = 1; i < workers; ++i) {
      std::vector<char> piece;
      std::size_t index;
      {
        std::lock_guard lock(mutex);
        if (input_ended) break;
        index = taken++;
        pieces.next(piece);
        if (piece.empty()) input_ended = true;
      }
      threads.emplace_back(work, std::move(piece), index);
    }
    for (std::size_t index = 0;; ++index) {
      Result result;
      {
        std::unique_lock lock(mutex);
        changed.wait(lock, [&] { return results.contains(index); });
        result = std::move(results.extract(index).mapped());
      }
      if (result.error) std::rethrow_exception(result.error);
      if (result.last) break;
      result.sequences.use_each(use);
      result.sequences.clear();
      {
        std::lock_guard lock(mutex);
        ++used;
        spare.push_back(std::move(result.sequences));
      }
      changed.notify_all();
    }
  } catch (...) {
    stop_all();
    throw;
  }
  stop_all();
}

}  // namespace

void for_each_counted(FileType type, const std::filesystem::path& path,
                      const std::function<void(CountedSequence&)>& use, const SideWork& side) {
  if (type == FileType::Fasta) return for_each_counted_fasta(path, use, side);
  SequenceSource source = named_sequences(type, path);
  CountedSequence counted;
  std::string prepared;
  SequenceWork* work = side.sequence_work ? &side.sequence_work() : nullptr;
  read_ahead(
      [&](NamedSequence& into) {
        NamedSequence* named = source.next();
        if (!named) return false;
        into.seqid.swap(named->seqid);
        into.sequence.swap(named->sequence);
        return true;
      },
      [&](const NamedSequence& named) {
        counted.seqid = named.seqid;
        counted.counts = count_sequence(named.sequence);
        counted.seqid_hash = text_hash(named.seqid);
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
