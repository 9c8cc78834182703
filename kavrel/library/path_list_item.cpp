#include "kavrel/library/path_list_item.h"

#include <QBrush>
#include <QFile>
#include <QPalette>

#include "kavrel/library/summary.h"

namespace kavrel {

namespace fs = std::filesystem;

fs::path to_path(const QString& path) { return fs::path(QFile::encodeName(path).toStdString()); }

QString to_qstring(const fs::path& path) { return QFile::decodeName(QByteArray::fromStdString(path.native())); }

PathListItem::PathListItem(const QString& path, QListWidget* parent)
    : QListWidgetItem(to_qstring(to_path(path).filename()), parent, TYPE), path_(path) {
  show_found();
}

bool PathListItem::show_found() {
  // A path whose status cannot be read for another reason is there; reading it will say what is wrong.
  std::error_code error;
  const bool found = fs::exists(fs::status(to_path(path_), error)) ||
                     (error && error != std::errc::no_such_file_or_directory && error != std::errc::not_a_directory);
  // The shown name alone does not tell two folders of one name apart: the tooltip shows the whole path.
  setToolTip(found ? path_ : path_ + QStringLiteral("\nnot found"));
  setForeground(found ? QBrush() : QBrush(QPalette().color(QPalette::Disabled, QPalette::Text)));
  return found;
}

std::vector<fs::path> PathListItem::paths() const { return files_of(to_path(path_)); }

}  // namespace kavrel
