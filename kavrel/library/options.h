// The options of the summary window's check boxes. Each member's name is also the object name of its box.
#pragma once

#include <array>
#include <map>
#include <string>
#include <string_view>

namespace kavrel {

// `ListEmtpy` is spelled so in the window form as well.
enum class Option {
  CountSequences = 1,
  MeanMinMax = 2,
  ACGTpercent = 3,
  MissingPercent = 4,
  CountEmpty = 5,
  ListMissingOnly = 6,
  ListUnaligned = 7,
  ListEmtpy = 8,
  Detailed = 9,
  Sites = 10,
  Taxa = 11,
  ListNames = 12,
  ListIdentical = 13,
  Records = 14,
  ChartsReport = 15,
};

// The nine options of the option map line, in declaration order.
inline constexpr std::array<Option, 9> OPTIONS{
    Option::CountSequences,  Option::MeanMinMax,    Option::ACGTpercent, Option::MissingPercent, Option::CountEmpty,
    Option::ListMissingOnly, Option::ListUnaligned, Option::ListEmtpy,   Option::Detailed,
};

// The options added after them, in declaration order: each has a box, a flag and a file, but no place in the option
// map line. Every option is in OPTIONS or here.
inline constexpr std::array<Option, 6> ADDED_OPTIONS{Option::Sites,         Option::Taxa,    Option::ListNames,
                                                     Option::ListIdentical, Option::Records, Option::ChartsReport};

// The member's name: "CountSequences", …, "ListEmtpy", "Detailed", "Sites", "Taxa", "ListNames", "ListIdentical",
// "Records".
std::string_view name(Option option);

// The option map as one line without its line break: "{<Option.CountSequences: 1>: False, …}", the entries of
// OPTIONS in the map's order, which is declaration order; ADDED_OPTIONS are left out.
std::string options_line(const std::map<Option, bool>& options);

}  // namespace kavrel
