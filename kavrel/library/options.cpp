/*
 * Turns options into text; the map line takes its names from the same function that callers use,
 * so both spell an option alike.
 */
#include "kavrel/library/options.h"

#include <algorithm>

namespace kavrel {

std::string_view name(Option option) {
  switch (option) {
    case Option::CountSequences: return "CountSequences";
    case Option::MeanMinMax: return "MeanMinMax";
    case Option::ACGTpercent: return "ACGTpercent";
    case Option::MissingPercent: return "MissingPercent";
    case Option::CountEmpty: return "CountEmpty";
    case Option::ListMissingOnly: return "ListMissingOnly";
    case Option::ListUnaligned: return "ListUnaligned";
    case Option::ListEmtpy: return "ListEmtpy";
    case Option::Detailed: return "Detailed";
    case Option::Sites: return "Sites";
    case Option::Taxa: return "Taxa";
    case Option::ListNames: return "ListNames";
    case Option::ListIdentical: return "ListIdentical";
    case Option::Records: return "Records";
    case Option::ChartsReport: return "ChartsReport";
  }
  // Reached only by a value that matches no enumerator, for instance one cast from an integer.
  return "";
}

std::string options_line(const std::map<Option, bool>& options) {
  std::string line = "{";
  for (const auto& [option, ticked] : options) {
    if (std::ranges::find(OPTIONS, option) == OPTIONS.end()) continue;
    // More than the opening brace means that an entry already stands, so skipped options leave no
    // stray comma: a map of Detailed (false) and Sites (true) gives "{<Option.Detailed: 9>:
    // False}", an empty one "{}".
    if (line.size() > 1) line += ", ";
    line += "<Option.";
    line += name(option);
    line += ": " + std::to_string(static_cast<int>(option)) + ">: ";
    line += ticked ? "True" : "False";
  }
  return line + "}";
}

}  // namespace kavrel
