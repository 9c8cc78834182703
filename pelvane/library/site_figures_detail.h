// The ways SiteStates adds the states of a sequence's bytes to its column masks, each by itself: the portable loop,
// and every variant this processor can run, for the tests that hold them side by side. Not for other callers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace pelvane::detail {

// Updates the masks of columns masks[0], masks[1], … with the bytes one to one, up to the first byte above 0x7F or
// the end; returns the number of bytes taken. The vector forms do 16 or 32 columns at a time.
using AddStates = std::size_t (*)(std::uint8_t* masks, const char* bytes, std::size_t size);

std::size_t add_states_portable(std::uint8_t* masks, const char* bytes, std::size_t size);

// Every way of doing it that this processor can run, the portable one first and the one in use last.
const std::vector<AddStates>& add_states_variants();

}  // namespace pelvane::detail
