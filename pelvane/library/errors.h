// The errors the engine throws, at the bottom of its layers so that every layer can throw them. Each carries its
// whole text from where it is thrown.
#pragma once

#include <cstddef>
#include <filesystem>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <system_error>

namespace pelvane {

// Thrown when a file cannot be opened or read; what() names the path and the reason.
class FileError : public std::runtime_error {
 public:
  FileError(const std::filesystem::path& path, std::error_code code);
  FileError(const std::filesystem::path& path, const std::string& reason);
  const std::error_code& code() const noexcept { return code_; }

 private:
  std::error_code code_;
};

// Thrown when a file turns out to have changed between the readings of one check, so that no verdict mixes two
// states of a file.
class FileChanged : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// An error of a reader. what() is the reader's own text; where it happened is added by the sequence source or the
// test that reads the file, once it is known.
class ReaderError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;

  struct Place {
    std::filesystem::path path;
    std::size_t record;               // the record being read, counted from 0 as every output counts them
    std::optional<std::size_t> line;  // 1-based: the line where that record begins, when known
  };
  // Shared, so that copying the error cannot throw.
  const Place* place() const noexcept { return place_.get(); }
  void set_place(Place place) { place_ = std::make_shared<const Place>(std::move(place)); }

 private:
  std::shared_ptr<const Place> place_;
};

// Malformed input met by a reader, or a Record built without its required fields. what() is a fixed sentence.
class FormatError : public ReaderError {
 public:
  using ReaderError::ReaderError;
};

// A key that a record or a header lacks. what() is "missing entry 'KEY'".
class MissingEntry : public ReaderError {
 public:
  explicit MissingEntry(std::string key);
  const std::string& key() const noexcept { return key_; }

 private:
  std::string key_;
};

// Thrown when the sequences of a file are asked for whose type holds none (Newick).
class NotSequenceFileType : public std::logic_error {
 public:
  NotSequenceFileType() : std::logic_error("NotSequenceFileType: the file type holds no sequences") {}
};

}  // namespace pelvane
