/*
 * Pins the names, numbers and order of the options and the text that options_line makes of their
 * states. OPTIONS and ADDED_OPTIONS are read as one list, the second continuing the numbering of
 * the first. Only the options in OPTIONS reach the text.
 */
#include "kavrel/library/options.h"

#include <gtest/gtest.h>

namespace kavrel {
namespace {

TEST(Option, NamesAndValuesInDeclarationOrder) {
  const struct {
    Option option;
    std::string_view name;
    int value;
  } cases[] = {
      {Option::CountSequences, "CountSequences", 1},
      {Option::MeanMinMax, "MeanMinMax", 2},
      {Option::ACGTpercent, "ACGTpercent", 3},
      {Option::MissingPercent, "MissingPercent", 4},
      {Option::CountEmpty, "CountEmpty", 5},
      {Option::ListMissingOnly, "ListMissingOnly", 6},
      {Option::ListUnaligned, "ListUnaligned", 7},
      {Option::ListEmtpy, "ListEmtpy", 8},
      {Option::Detailed, "Detailed", 9},
      {Option::Sites, "Sites", 10},
      {Option::Taxa, "Taxa", 11},
      {Option::ListNames, "ListNames", 12},
      {Option::ListIdentical, "ListIdentical", 13},
      {Option::Records, "Records", 14},
      {Option::ChartsReport, "ChartsReport", 15},
  };
  // Stops here on a mismatch, because the loop below indexes both arrays by the length of this
  // table.
  ASSERT_EQ(std::size(cases), OPTIONS.size() + ADDED_OPTIONS.size());
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(cases[i].name);
    // OPTIONS has nine entries, so i = 8 reads OPTIONS[8], Detailed, and i = 9 reads
    // ADDED_OPTIONS[0], Sites.
    EXPECT_EQ(i < OPTIONS.size() ? OPTIONS[i] : ADDED_OPTIONS[i - OPTIONS.size()], cases[i].option);
    EXPECT_EQ(name(cases[i].option), cases[i].name);
    EXPECT_EQ(static_cast<int>(cases[i].option), cases[i].value);
  }
}

TEST(OptionsLine, ListsEveryOptionWithItsState) {
  std::map<Option, bool> options;
  for (const Option option : OPTIONS) options[option] = false;
  // The text has the form in which Python prints a dict with enum keys, so spacing, brackets and
  // capitalised True and False all count.
  EXPECT_EQ(options_line(options),
            "{<Option.CountSequences: 1>: False, <Option.MeanMinMax: 2>: False, <Option.ACGTpercent: 3>: False, "
            "<Option.MissingPercent: 4>: False, <Option.CountEmpty: 5>: False, <Option.ListMissingOnly: 6>: False, "
            "<Option.ListUnaligned: 7>: False, <Option.ListEmtpy: 8>: False, <Option.Detailed: 9>: False}");

  // Set in reverse order on purpose of the check: the map is sorted by option, so the order of
  // assignment cannot show in the text.
  options[Option::ListEmtpy] = true;
  options[Option::CountSequences] = true;
  EXPECT_EQ(options_line(options),
            "{<Option.CountSequences: 1>: True, <Option.MeanMinMax: 2>: False, <Option.ACGTpercent: 3>: False, "
            "<Option.MissingPercent: 4>: False, <Option.CountEmpty: 5>: False, <Option.ListMissingOnly: 6>: False, "
            "<Option.ListUnaligned: 7>: False, <Option.ListEmtpy: 8>: True, <Option.Detailed: 9>: False}");
}

// The added options are switched on, not off, in the larger map, so the two texts agree only if
// those entries are skipped whatever their state.
TEST(OptionsLine, LeavesOutTheAddedOptions) {
  std::map<Option, bool> nine;
  std::map<Option, bool> all;
  for (const Option option : OPTIONS) nine[option] = all[option] = true;
  for (const Option option : ADDED_OPTIONS) all[option] = true;
  EXPECT_EQ(options_line(all), options_line(nine));
}

}  // namespace
}  // namespace kavrel
