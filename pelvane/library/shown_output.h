// A run's text for a window that can show only so much of it. Every piece is kept whole in a temporary file, to be
// saved; the head, up to a limit that keeps a text widget responsive, is kept to be shown at once, each part with
// the tag it was written under.
//
//   ShownOutput out(2 << 20);
//   out.write("File q.fas:\n", "file");
//   insert(out.head());       // at the end of the run
//   if (out.cut()) ...        // the head is not the whole text
//   out.save("all.txt");      // the whole text, as bytes
#pragma once

#include <cstddef>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace pelvane {

struct TaggedText {
  std::string text;
  std::string tag;  // empty: no tag
};

// A size as the note on a text shown in part gives it: "4.2 MB".
std::string megabytes(std::size_t bytes);

class ShownOutput {
 public:
  // Keeps the text in an unnamed file in the folder for temporary files (TMPDIR, else /tmp). Throws
  // std::system_error, naming that folder, when no temporary file can be made there.
  explicit ShownOutput(std::size_t shown_limit);

  // Engine text (text.h). Throws std::system_error, naming the temporary folder, when the file cannot take it.
  void write(std::string_view text, std::string_view tag = {});

  // The first bytes written, at most the limit, cut between two characters; consecutive writes under one tag make
  // one part.
  const std::vector<TaggedText>& head() const { return head_; }
  // Bytes of engine text written, and of those in the head.
  std::size_t size() const { return size_; }
  std::size_t head_size() const { return head_size_; }
  bool cut() const { return cut_; }

  // Writes the whole text to `path` as the bytes it was read from (encode_raw), as pelvane-check prints it.
  // Throws std::system_error.
  void save(const std::filesystem::path& path) const;

 private:
  std::size_t limit_;
  std::unique_ptr<std::FILE, int (*)(std::FILE*)> spool_;
  std::filesystem::path folder_;  // where spool_ is
  std::vector<TaggedText> head_;
  std::size_t size_ = 0;
  std::size_t head_size_ = 0;
  bool cut_ = false;
};

}  // namespace pelvane
