/*
 * Each write goes whole to a spool file and, until a piece first has to be cut, to the tagged head
 * as well; save later copies the spool. The spool holds encoded bytes, while the sizes count
 * engine text.
 */
#include "pelvane/library/shown_output.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <system_error>

#include "pelvane/library/input_text.h"
#include "pelvane/library/text.h"

namespace pelvane {
namespace {

[[noreturn]] void fail(const std::string& what) { throw std::system_error(errno, std::generic_category(), what); }

// The longest head of `text` of at most `size` bytes that ends between two characters.
std::string_view head_of(std::string_view text, std::size_t size) {
  // Past this line text[size] exists. Stepping back over UTF-8 continuation bytes keeps characters
  // whole: a two-byte character with size 1 gives an empty head.
  if (size >= text.size()) return text;
  while (size > 0 && (static_cast<unsigned char>(text[size]) & 0xC0) == 0x80) --size;
  return text.substr(0, size);
}

// An unnamed file in the folder for temporary files (std::tmpfile takes /tmp whatever TMPDIR says).
std::FILE* spool_file() {
  const std::filesystem::path folder = temporary_folder();
  std::string pattern = (folder / "pelvane-output-XXXXXX").string();
  // mkostemp writes the real name into pattern, which unlink then needs; the unlinked file
  // disappears once its stream is closed.
  const int fd = ::mkostemp(pattern.data(), O_CLOEXEC);
  if (fd < 0) fail("cannot make a temporary file for the output in " + folder.string());
  ::unlink(pattern.c_str());
  std::FILE* file = ::fdopen(fd, "w+b");
  if (file == nullptr) {
    // Saved first, since close may overwrite errno.
    const int error = errno;
    ::close(fd);
    throw std::system_error(error, std::generic_category(), "cannot open a temporary file for the output");
  }
  return file;
}

}  // namespace

std::string megabytes(std::size_t bytes) {
  char text[32];
  std::snprintf(text, sizeof text, "%.1f MB", static_cast<double>(bytes) / 1e6);
  return text;
}

ShownOutput::ShownOutput(std::size_t shown_limit)
    : limit_(shown_limit), spool_(spool_file(), &std::fclose), folder_(temporary_folder()) {}

void ShownOutput::write(std::string_view text, std::string_view tag) {
  const std::string bytes = is_ascii(text) ? std::string() : encode_raw(text);
  const std::string_view raw = is_ascii(text) ? text : std::string_view(bytes);
  if (std::fwrite(raw.data(), 1, raw.size(), spool_.get()) != raw.size())
    fail("cannot keep the output in a temporary file in " + folder_.string());
  size_ += text.size();
  // After a cut, later pieces are skipped even if they would fit the room left, so the head stays
  // an unbroken beginning of the text.
  if (cut_) return;
  // No part exceeds the room left, so this subtraction cannot wrap. A head filled exactly is not
  // cut until more text comes.
  const std::string_view part = head_of(text, limit_ - head_size_);
  cut_ = part.size() < text.size();
  if (part.empty()) return;
  if (!head_.empty() && head_.back().tag == tag)
    head_.back().text += part;
  else
    head_.push_back({std::string(part), std::string(tag)});
  head_size_ += part.size();
}

void ShownOutput::save(const std::filesystem::path& path) const {
  // Flushed here so that a failed write is reported, as rewind returns no error.
  if (std::fflush(spool_.get()) != 0) fail("cannot keep the output in a temporary file in " + folder_.string());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  if (!out) fail("cannot write " + path.string());
  std::rewind(spool_.get());
  std::vector<char> buffer(1 << 16);
  while (const std::size_t n = std::fread(buffer.data(), 1, buffer.size(), spool_.get()))
    out.write(buffer.data(), static_cast<std::streamsize>(n));
  // Back to the end, so that a later write appends.
  std::fseek(spool_.get(), 0, SEEK_END);
  // A failed out.write leaves the stream failed, so this test covers the loop too.
  if (!out.flush()) fail("cannot write " + path.string());
}

}  // namespace pelvane
