#include "kavrel/library/path_list_item.h"

#include <QFile>

#include "kavrel/library/summary.h"

namespace kavrel {

namespace fs = std::filesystem;

fs::path to_path(const QString& path) { return fs::path(QFile::encodeName(path).toStdString()); }

QString to_qstring(const fs::path& path) { return QFile::decodeName(QByteArray::fromStdString(path.native())); }

PathListItem::PathListItem(const QString& path, QListWidget* parent)
    : QListWidgetItem(to_qstring(to_path(path).filename()), parent, TYPE), path_(path) {
  setToolTip(path);  // the shown name alone does not tell two folders of one name apart
}

std::vector<fs::path> PathListItem::paths() const { return files_of(to_path(path_)); }

}  // namespace kavrel
