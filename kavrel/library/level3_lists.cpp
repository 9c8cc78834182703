/*
 * Turns one file's level-3 figures into tab-separated lines for two lists, one of identifier
 * problems and one of identical or reverse-complement sequences. The figures mostly hold
 * positions, so both lists collect the positions they need and fetch the identifiers in a single
 * walk over the fold. The class feeds that fold: prepare hooks the hashing into the counting, send
 * passes on each counted sequence, and finish closes the fold and appends the lines. They must run
 * in that order, and without a requested list all three do nothing.
 */
#include "kavrel/library/level3_lists.h"

#include <algorithm>
#include <map>
#include <set>
#include <utility>
#include <vector>

#include "kavrel/library/in_order.h"
#include "kavrel/library/summary.h"
#include "pelvane/library/text.h"

namespace kavrel {
namespace {

// The identifiers at `positions`: one walk over the fold's identifiers, keeping only those asked for.
std::map<std::size_t, std::string> seqids_at(const std::vector<std::size_t>& positions,
                                             const pelvane::Level3Fold& fold) {
  std::map<std::size_t, std::string> seqids;
  // Seeding the map with empty strings marks which positions are wanted and merges repeated ones.
  // A position the walk doesn't reach keeps its empty string, so a later at() on a requested
  // position cannot throw.
  for (const std::size_t position : positions) seqids.emplace(position, std::string());
  if (seqids.empty()) return seqids;
  fold.for_each_seqid([&](std::size_t position, std::string_view seqid) {
    if (const auto it = seqids.find(position); it != seqids.end()) it->second = seqid;
  });
  return seqids;
}

void append_line(std::string& out, std::initializer_list<std::string_view> fields) {
  bool first = true;
  for (const std::string_view field : fields) {
    if (!first) out += '\t';
    first = false;
    append_field(out, field);
  }
  out += '\n';
}

// The unsafe characters of an identifier, each once, in order of first appearance.
std::string unsafe_characters(std::string_view seqid) {
  std::string out;
  for (std::size_t pos = 0; pos < seqid.size();) {
    const std::size_t start = pos;
    pelvane::next_char(seqid, pos);
    const std::string_view character = seqid.substr(start, pos - start);
    // The search compares whole characters as next_char delimits them, so one of several bytes is
    // kept or dropped as a unit.
    if (pelvane::is_unsafe_seqid(character) && out.find(character) == std::string::npos) out += character;
  }
  return out;
}

}  // namespace

std::string names_lines(std::string_view name, const pelvane::Level3Info& info, const pelvane::Level3Fold& fold) {
  std::vector<std::size_t> positions = info.empty_seqids;
  // The list holds pointers so that the two vectors of groups are not copied.
  for (const auto& groups : {&info.first_word_collisions, &info.cut_collisions})
    for (const auto& group : *groups) positions.insert(positions.end(), group.begin(), group.end());
  const std::map<std::size_t, std::string> seqids = seqids_at(positions, fold);

  std::string out;
  for (const auto& [position, seqid] : info.unsafe_seqids)
    append_line(out, {name, std::to_string(position), seqid, "Unsafe characters", unsafe_characters(seqid)});
  for (const std::size_t position : info.empty_seqids)
    append_line(out, {name, std::to_string(position), "", "Empty identifier", ""});
  // An identifier that collides in both ways gets a line under each problem. The view returned by
  // cut is used while seqids still holds the string.
  const auto collisions = [&](const std::vector<std::vector<std::size_t>>& groups, std::string_view problem,
                              std::string_view (*cut)(std::string_view)) {
    for (const auto& group : groups) {
      for (const std::size_t position : group) {
        const std::string& seqid = seqids.at(position);
        append_line(out, {name, std::to_string(position), seqid, problem, cut(seqid)});
      }
    }
  };
  collisions(info.first_word_collisions, "Same first word", pelvane::first_word);
  collisions(info.cut_collisions, "Same first 10 characters", pelvane::cut_seqid);
  return out;
}

std::string identical_lines(std::string_view name, const pelvane::Level3Info& info, const pelvane::Level3Fold& fold) {
  // The sets of identical sequences by first position; a sequence that is no copy is a set of its own.
  std::map<std::size_t, std::vector<std::size_t>> sets;
  // A set is keyed by the front of its group, and the pairs in reverse_complements are looked up
  // by that same key.
  for (const auto& group : info.identical_sequences) sets.emplace(group.front(), group);
  const auto set_of = [&](std::size_t first) {
    const auto it = sets.find(first);
    return it != sets.end() ? it->second : std::vector<std::size_t>{first};
  };
  // Each group: its members with their reverse-complement mark, by first position.
  std::map<std::size_t, std::vector<std::pair<std::size_t, bool>>> groups;
  // With an identical set {2, 5} and the pair (2, 3), group 2 takes 2 and 5 unmarked and 3 marked,
  // as 3 has no set and stands alone. Sorting gives 2 no, 3 yes, 5 no, which is file order.
  for (const auto& [i, j] : info.reverse_complements) {
    auto& members = groups[i];
    for (const std::size_t k : set_of(i)) members.emplace_back(k, false);
    for (const std::size_t k : set_of(j)) members.emplace_back(k, true);
    std::ranges::sort(members);
  }
  std::set<std::size_t> complements;  // the second sets of the pairs, which are in their first set's group
  for (const auto& [i, j] : info.reverse_complements) complements.insert(j);
  for (const auto& [first, members] : sets) {
    // Sets already placed through a pair, on either side, are skipped; otherwise their members
    // would be listed twice.
    if (groups.contains(first) || complements.contains(first)) continue;
    auto& group = groups[first];
    for (const std::size_t k : members) group.emplace_back(k, false);
  }

  std::vector<std::size_t> positions;
  for (const auto& [first, members] : groups)
    for (const auto& [position, reverse] : members) positions.push_back(position);
  const std::map<std::size_t, std::string> seqids = seqids_at(positions, fold);

  std::string out;
  std::size_t number = 0;
  for (const auto& [first, members] : groups) {
    const std::string group = std::to_string(++number);
    for (const auto& [position, reverse] : members)
      append_line(out, {name, group, std::to_string(position), seqids.at(position), reverse ? "yes" : "no"});
  }
  return out;
}

Level3Lists::Level3Lists(bool names, bool identical) : names_(names), identical_(identical) {
  // An empty reading_ is the sign that neither list was asked for, and the other methods test it
  // first.
  if (names || identical) reading_.emplace();
}

void Level3Lists::Both::characters(std::string_view part) {
  first_->characters(part);
  second_->characters(part);
}

// The order matters here: the second work is the hashing, and send expects its bytes at the end of
// the text.
void Level3Lists::Both::sequence_end(std::string_view seqid, const pelvane::SequenceCounts& counts,
                                     std::string& text) {
  first_->sequence_end(seqid, counts, text);
  second_->sequence_end(seqid, counts, text);
}

void Level3Lists::prepare(pelvane::SideWork& side) {
  if (!reading_) return;
  std::function<pelvane::SequenceWork&()> hashing = reading_->sequence_work();
  if (!side.sequence_work) {
    side.sequence_work = std::move(hashing);
    return;
  }
  // Asked once per thread, one call at a time, as each of the two expects.
  side.sequence_work = [this, first = std::move(side.sequence_work),
                        hashing = std::move(hashing)]() -> pelvane::SequenceWork& {
    pelvane::SequenceWork& other = first();
    // A deque doesn't move its elements when it grows at the end, so references handed to earlier
    // threads stay valid. The callback captures this, so the object must stay in place while the
    // side work is in use.
    return both_.emplace_back(other, hashing());
  };
}

void Level3Lists::send(pelvane::CountedSequence& counted) {
  if (reading_) reading_->send(counted);
}

void Level3Lists::finish(pelvane::SequenceReading file, const std::filesystem::path& path, std::string_view name,
                         std::string& names, std::string& identical, const std::atomic<bool>* cancel,
                         pelvane::ThreadBudget& threads) {
  if (!reading_) return;
  const pelvane::SequencePass pass = pelvane::reread_file(file, path);
  // Wraps the pass so that the flag is tested before each sequence is handed on. Cancelled then
  // leaves through the fold's finish before either output string has been touched.
  const auto reread = [&](const std::function<void(const pelvane::NamedSequence&)>& each) {
    pass([&](const pelvane::NamedSequence& named) {
      if (cancel != nullptr && cancel->load()) throw Cancelled();
      each(named);
    });
  };
  const pelvane::Level3Info info = reading_->fold().finish(reread, threads);
  // Lines are appended, so the caller can gather several files in the same strings.
  if (names_) names += names_lines(name, info, reading_->fold());
  if (identical_) identical += identical_lines(name, info, reading_->fold());
}

}  // namespace kavrel
