#include "pelvane/library/diagnostic_json.h"

#include <nlohmann/json.hpp>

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
    const char32_t c = next_char(text, pos);
    if (c >= 0xDC80 && c <= 0xDCFF)
      out += "\xEF\xBF\xBD";
    else
      out.append(text.data() + start, pos - start);
  }
  return out;
}

json texts(const std::vector<std::string>& list) {
  json out = json::array();
  for (const std::string& text : list) out.push_back(utf8(text));
  return out;
}

json number(const Number& n) { return n.is_whole() ? json(n.as_whole()) : json(n.as_real()); }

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

}  // namespace

struct DiagnosticJson::Impl {
  json document;
};

DiagnosticJson::DiagnosticJson(Level level) : impl_(std::make_unique<Impl>()) {
  impl_->document = {
      {"level", static_cast<int>(level)}, {"files", json::array()}, {"completed", false}, {"error", nullptr}};
}

DiagnosticJson::~DiagnosticJson() = default;

void DiagnosticJson::file_started(FileRole role, FileType filetype, const std::filesystem::path& path) {
  std::string decoded;
  append_decoded(decoded, path.native());
  impl_->document["files"].push_back({{"role", role == FileRole::Query ? "query" : "reference"},
                                      {"type", name(filetype)},
                                      {"path", utf8(decoded)},
                                      {"messages", json::array()}});
}

void DiagnosticJson::message(const Message& message) {
  impl_->document["files"].back()["messages"].push_back(
      {{"kind", kind_name(message)},
       {"finding", is_finding(message)},
       {"fields", std::visit([](const auto& kind) { return fields(kind); }, message)},
       {"text", utf8(render(message))}});
}

void DiagnosticJson::completed(Level) { impl_->document["completed"] = true; }

std::string DiagnosticJson::document(const std::string& error) const {
  json document = impl_->document;
  if (!error.empty()) document["error"] = error;
  // Replacement as a last guard: an error's text may carry a path's raw bytes.
  return document.dump(2, ' ', false, json::error_handler_t::replace) + "\n";
}

}  // namespace pelvane
