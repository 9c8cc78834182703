// One entry of the summary window's path list: a file or folder the user chose.
#pragma once

#include <QListWidgetItem>
#include <QString>
#include <filesystem>
#include <vector>

class QListWidget;

namespace kavrel {

// Local paths between Qt's text and the file system's bytes, in the encoding Qt uses for file names.
std::filesystem::path to_path(const QString& path);
QString to_qstring(const std::filesystem::path& path);

class PathListItem : public QListWidgetItem {
 public:
  static constexpr int TYPE = QListWidgetItem::UserType + 1;

  // Shows the final component of `path` (nothing for a root directory), the whole path as its tooltip; appended to
  // `parent` when given. Marked as show_found does.
  explicit PathListItem(const QString& path, QListWidget* parent = nullptr);

  // Looks whether the path exists (links followed): when it does not, the entry shows greyed and its tooltip says
  // "not found" under the path; else it shows as usual. Returns whether it exists.
  bool show_found();

  // The path as the dialog returned it.
  const QString& path() const { return path_; }

  // What the path is when asked, links followed: a folder gives the regular files directly inside it (hidden ones
  // too) in listing order, a path that does not exist nothing, anything else itself, so that a FIFO or a device
  // that the user listed is refused with a clear error when it is read. Throws pelvane::FileError, naming the path,
  // when the path or the folder cannot be read.
  std::vector<std::filesystem::path> paths() const;

 private:
  QString path_;
};

}  // namespace kavrel
