// Named sequences held in memory, handed out the way a file's sequence source hands them out.
#pragma once

#include <cstddef>
#include <vector>

#include "pelvane/library/filetypes.h"
#include "pelvane/library/sequence_source.h"

namespace pelvane {

class MemorySource {
 public:
  // `requests`, when given, counts the calls of next().
  explicit MemorySource(const std::vector<NamedSequence>& sequences, std::size_t* requests = nullptr)
      : sequences_(&sequences), requests_(requests) {}

  const NamedSequence* next() {
    if (requests_ != nullptr) ++*requests_;
    return position_ < sequences_->size() ? &(*sequences_)[position_++] : nullptr;
  }

 private:
  const std::vector<NamedSequence>* sequences_;
  std::size_t* requests_;
  std::size_t position_ = 0;
};

}  // namespace pelvane
