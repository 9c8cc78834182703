/*
 * Turns the messages of a diagnostic run into named fields and writes them as the run reports
 * them, either as one indented JSON document or as a tab-separated table. Both writers get the
 * fields from the same overload set `fields`, picked by std::visit, so their names and order
 * agree. The JSON writer puts brackets and commas down by hand, guided by flags for what is
 * already open, and lets nlohmann format only single values. It needs `file_started` before a
 * file's messages and one `finish` at the end, which closes the document.
 */
#include "pelvane/library/diagnostic_json.h"

#include <algorithm>
#include <nlohmann/json.hpp>
#include <string>

#include "pelvane/library/text.h"

namespace pelvane {
namespace {

// Keys in the order written: the level first, the files in run order, a message kind before its fields.
using json = nlohmann::ordered_json;

// Engine text as JSON's UTF-8: a character that stands for an undecodable byte becomes U+FFFD.
std::string utf8(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t pos = 0; pos < text.size();) {
    const std::size_t start = pos;
    // `next_char` moves `pos` past the character it reads, so the bytes from `start` to `pos` are
    // that character and are copied unchanged. An undecodable byte becomes the three bytes of
    // U+FFFD, so the result can outgrow the reserved size.
    const char32_t c = next_char(text, pos);
    if (is_undecodable(c))
      out += "\xEF\xBF\xBD";
    else
      out.append(text.data() + start, pos - start);
  }
  return out;
}

json texts(const std::vector<std::string>& list) {
  // Starts as an array and not as a default value, which is null: an empty list must come out as
  // [].
  json out = json::array();
  for (const std::string& text : list) out.push_back(utf8(text));
  return out;
}

// Keeps whole and real values apart, since nlohmann writes an integer 3 as 3 but a double 3 as
// 3.0.
json number(const Number& n) { return n.is_whole() ? json(n.as_whole()) : json(n.as_real()); }

// One overload for each message kind; the generic lambdas given to std::visit below need one for
// every alternative of `Message`, or they do not compile. The order of the keys here is the order
// in both outputs. A kind without fields gives an empty object, which the table writer tests for.
json fields(const FileNotFound&) { return json::object(); }
json fields(const InvalidFileType& m) { return {{"filetype", name(m.filetype)}}; }
json fields(const MissingColumns& m) { return {{"columns", texts(m.columns)}}; }
json fields(const InvalidColumns& m) { return {{"columns", texts(m.columns)}}; }
json fields(const SequenceCount& m) { return {{"count", m.count}}; }
json fields(const UniformSequenceLength& m) { return {{"length", m.length}}; }
json fields(const NonAlignedSequences& m) { return {{"sequences", m.sequences}}; }
json fields(const NoAlignment&) { return json::object(); }
json fields(const SequencesHaveSameLength& m) { return {{"length", m.length}}; }
json fields(const SequenceLenghtsBetween& m) { return {{"min", m.min}, {"max", m.max}}; }
json fields(const ComputedStatistic& m) {
  return {{"property", name(m.property)}, {"statistic", name(m.statistic)}, {"value", number(m.value)}};
}
json fields(const NoMissingDataOnlySequences&) { return json::object(); }
json fields(const MissingDataOnlySequences& m) { return {{"count", m.count}}; }
json fields(const WrongCharacters& m) {
  json characters = json::array();
  for (std::size_t i = 0; i < m.wrong_characters.size(); ++i)
    characters.push_back({utf8(m.wrong_characters.text(i)), m.wrong_characters.position(i)});
  return {{"sequence", utf8(m.sequence)}, {"line", m.line}, {"wrong_characters", std::move(characters)}};
}
json fields(const AverageNucleotideProportion& m) { return {{"nucleotide", m.nucleotide}, {"value", m.value}}; }
json fields(const DuplicateSeqids& m) { return {{"lines", m.lines}}; }
json fields(const UnsafeSeqids& m) {
  json seqids = json::array();
  for (const auto& [position, seqid] : m.seqids) seqids.push_back({position, utf8(seqid)});
  return {{"seqids", std::move(seqids)}};
}
json fields(const EmptySeqids& m) { return {{"lines", m.lines}}; }
json fields(const SeqidCollisions& m) { return {{"rule", m.rule}, {"lines", m.lines}}; }
json fields(const IdenticalSequences& m) { return {{"lines", m.lines}}; }
json pairs(const std::vector<std::pair<std::size_t, std::size_t>>& list) {
  json out = json::array();
  // The inner braces make a two-element array, so the pairs (3, 7) and (4, 9) become
  // [[3,7],[4,9]].
  for (const auto& [a, b] : list) out.push_back({a, b});
  return out;
}
json fields(const ReverseComplementSequences& m) { return {{"pairs", pairs(m.pairs)}}; }
json fields(const LengthOutliers& m) { return {{"sequences", pairs(m.sequences)}, {"median", m.median}}; }
json fields(const StopCodons& m) {
  json sequences = json::array();
  for (const auto& [position, frame, count] : m.sequences) sequences.push_back({position, frame, count});
  return {{"genetic_code", m.genetic_code}, {"sequences", std::move(sequences)}};
}
json fields(const ShortBarcodes& m) { return {{"sequences", pairs(m.sequences)}, {"minimum", m.minimum}}; }
json fields(const AmbiguousBarcodes& m) {
  json sequences = json::array();
  for (const auto& [position, percent] : m.sequences) sequences.push_back({position, percent});
  return {{"sequences", std::move(sequences)}, {"maximum", m.maximum}};
}
json fields(const DeclaredDimensionsDiffer& m) {
  return {{"declared_taxa", m.declared_taxa},
          {"taxa", m.taxa},
          {"declared_sites", m.declared_sites},
          {"sites", m.sites}};
}
json fields(const FormatProblems& m) {
  json problems = json::array();
  for (const auto& [line, text] : m.problems) problems.push_back({line, utf8(text)});
  return {{"problems", std::move(problems)}};
}

}  // namespace

DiagnosticJson::DiagnosticJson(Level level, DiagnosticOutput& output) : output_(&output), level_(level) {}

void DiagnosticJson::begin() {
  // Called by both `file_started` and `finish`, so a run without files still gets a start. The
  // bracket after "files" is left out here, because only the next call knows whether the list is
  // empty.
  if (begun_) return;
  begun_ = true;
  output_->write("{\n  \"level\": " + std::to_string(static_cast<int>(level_)) + ",\n  \"files\": ");
}

namespace {

// A value as it stands at `depth` levels of the document: each of its lines after the first indented to match.
std::string dumped(const json& value, std::size_t depth) {
  // Replacement as a last guard: an error's text may carry a path's raw bytes.
  const std::string text = value.dump(2, ' ', false, json::error_handler_t::replace);
  const std::string indent(2 * depth, ' ');
  std::string out;
  out.reserve(text.size() + text.size() / 8);
  // Each line end in `text` belongs to the layout, as JSON escapes those inside strings, so
  // indenting after it cannot change a value. At depth 4 every line but the first gets 8 more
  // spaces; the first gets none, as the caller has already placed it.
  for (std::size_t start = 0; start < text.size();) {
    const std::size_t end = std::min(text.find('\n', start), text.size());
    if (start > 0) out += indent;
    out.append(text, start, end - start);
    if (end < text.size()) out += '\n';
    start = end + 1;
  }
  return out;
}

}  // namespace

void DiagnosticJson::file_started(FileRole role, FileType filetype, const std::filesystem::path& path) {
  begin();
  // No event tells that a file is done, so the start of the next one closes the entry before it;
  // `finish` closes the last.
  end_file();
  std::string decoded;
  append_decoded(decoded, path.native());
  output_->write(any_file_ ? ",\n    {\n" : "[\n    {\n");
  output_->write("      \"role\": " + dumped(role == FileRole::Query ? "query" : "reference", 3) + ",\n");
  output_->write("      \"type\": " + dumped(name(filetype), 3) + ",\n");
  output_->write("      \"path\": " + dumped(utf8(decoded), 3) + ",\n");
  output_->write("      \"messages\": ");
  any_file_ = true;
  file_open_ = true;
  any_message_ = false;
}

void DiagnosticJson::message(const Message& message) {
  const json entry{{"kind", kind_name(message)},
                   {"finding", is_finding(message)},
                   {"fields", std::visit([](const auto& kind) { return fields(kind); }, message)},
                   {"text", utf8(render(message))}};
  // The bracket opens with the first message; a file without one gets its [] from `end_file`.
  output_->write(any_message_ ? ",\n        " : "[\n        ");
  output_->write(dumped(entry, 4));
  any_message_ = true;
}

// Only remembered here, since the key comes after the list of files, which `finish` has yet to
// close.
void DiagnosticJson::completed(Level) { completed_ = true; }

void DiagnosticJson::end_file() {
  if (!file_open_) return;
  output_->write(any_message_ ? "\n      ]\n    }" : "[]\n    }");
  file_open_ = false;
}

void DiagnosticJson::finish(const std::string& error) {
  begin();
  end_file();
  // Without files no bracket was opened, so the whole list is written here. A run that stopped
  // before its first file thus ends with an empty "files", "completed" false and the error's text,
  // or null if that is empty.
  output_->write(any_file_ ? "\n  ],\n" : "[],\n");
  output_->write(completed_ ? "  \"completed\": true,\n" : "  \"completed\": false,\n");
  output_->write("  \"error\": " + (error.empty() ? std::string("null") : dumped(error, 1)) + "\n}\n");
}

DiagnosticTsv::DiagnosticTsv(DiagnosticOutput& output) : output_(&output) {
  output_->write("role\tpath\tkind\tfinding\tfield\tvalue\n");
}

void DiagnosticTsv::file_started(FileRole role, FileType, const std::filesystem::path& path) {
  std::string decoded;
  append_decoded(decoded, path.native());
  // Kept as the ready start of each line of this file: its role, its quoted path and their tabs.
  file_ = role == FileRole::Query ? "query\t" : "reference\t";
  append_tsv_field(file_, utf8(decoded));
  file_ += '\t';
}

void DiagnosticTsv::message(const Message& message) {
  std::string start = file_;
  append_tsv_field(start, kind_name(message));
  start += is_finding(message) ? "\ttrue\t" : "\tfalse\t";
  const json values = std::visit([](const auto& kind) { return fields(kind); }, message);
  std::string text;
  // `start` already ends in a tab, so one more tab separates the empty field from the empty value.
  // The loop below then adds nothing.
  if (values.empty()) text = start + "\t\n";
  for (const auto& [field, value] : values.items()) {
    text += start;
    append_tsv_field(text, field);
    text += '\t';
    // A string is taken as it is, because a dump would put it in JSON quotes. Other values are
    // dumped without line breaks: a count of 3 gives the value 3 in a line for "count", a list of
    // pairs gives [[3,7]].
    append_tsv_field(text, value.is_string() ? value.get_ref<const std::string&>()
                                             : value.dump(-1, ' ', false, json::error_handler_t::replace));
    text += '\n';
  }
  output_->write(text);
}

}  // namespace pelvane
