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
  ListNames = 12,
  ListIdentical = 13,
};

// The nine described options in declaration order: the option map that options_line prints holds these.
inline constexpr std::array<Option, 9> OPTIONS{
    Option::CountSequences,  Option::MeanMinMax,    Option::ACGTpercent, Option::MissingPercent, Option::CountEmpty,
    Option::ListMissingOnly, Option::ListUnaligned, Option::ListEmtpy,   Option::Detailed,
};

// The options added after them, in declaration order. Whatever should see every option (flags, --all, the
// window's boxes, ticked) goes over OPTIONS and then ADDED_OPTIONS.
inline constexpr std::array<Option, 2> ADDED_OPTIONS{Option::ListNames, Option::ListIdentical};

// The member's name: "CountSequences", …, "ListEmtpy", "Detailed", "ListNames", "ListIdentical".
std::string_view name(Option option);

// The option map as one line without its line break: "{<Option.CountSequences: 1>: False, …}", the entries in
// the map's order, which is declaration order. Only the options of OPTIONS are written.
std::string options_line(const std::map<Option, bool>& options);

}  // namespace kavrel
