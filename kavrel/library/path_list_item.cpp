#include "kavrel/library/path_list_item.h"

#include <QFile>

#include "kavrel/library/summary.h"

namespace kavrel {

namespace fs = std::filesystem;

fs::path to_path(const QString& path) { return fs::path(QFile::encodeName(path).toStdString()); }

QString to_qstring(const fs::path& path) { return QFile::decodeName(QByteArray::fromStdString(path.native())); }

PathListItem::PathListItem(const QString& path, QListWidget* parent)
    : QListWidgetItem(to_qstring(to_path(path).filename()), parent, TYPE), path_(path) {}

std::vector<fs::path> PathListItem::paths() const {
  const fs::path path = to_path(path_);
  const fs::file_status status = fs::status(path);  // a missing path is no error: it has gone since it was listed
  if (fs::is_regular_file(status)) return {path};
  if (fs::is_directory(status)) return regular_files_in(path);
  return {};
}

}  // namespace kavrel
