// What the checks that read sequences take instead of a file: an operation that starts a fresh source of named
// sequences each time it is called, so that every pass reads from the start. For a file it asks named_sequences;
// tests hand in sequences held in memory.
#pragma once

#include <concepts>
#include <type_traits>

#include "pelvane/library/filetypes.h"
#include "pelvane/library/sequence_source.h"

namespace pelvane {

// Anything that hands out named sequences like SequenceSource: a pointer valid until the next call, null at the end.
// A pointer to a mutable sequence lets the caller take its texts.
template <class S>
concept NamedSequenceStream = requires(S& source) {
  { source.next() } -> std::convertible_to<const NamedSequence*>;
};

template <class F>
concept SourceFactory = std::invocable<F&> && NamedSequenceStream<std::invoke_result_t<F&>>;

}  // namespace pelvane
