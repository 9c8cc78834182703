// A tab-separated file as the preview's table: its first row as headings, numbers sorted as numbers, and in
// summary.txt the rows of files that do not fit their type shaded.
#pragma once

#include <QAbstractTableModel>
#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

namespace kavrel {

// The preview's table shows at most this many rows below its headings, and a note when there are more: a view of
// millions of rows takes long to fill and much memory.
inline constexpr int TABLE_ROW_LIMIT = 100'000;

// The rows of a tab-separated file, fields quoted as summary.txt quotes them.
struct PreviewTable {
  QStringList headings;
  std::vector<QStringList> rows;
  bool cut = false;  // the file has more rows than were read
};

// The file at `path` as a table of up to `row_limit` rows below its headings, read in the system encoding (bytes
// that are not show as replacement characters), or nothing when it is no table: fewer than two fields in its first
// line, a line of another number of fields, or an unterminated quote. A file with "\r\n" line ends is read as with
// "\n". Throws PreviewError when it cannot be read.
std::optional<PreviewTable> read_table(const QString& path, int row_limit = TABLE_ROW_LIMIT);

// The order of a sorted column: numbers before other text and by value, other text by its characters ignoring case,
// then as they are.
bool cell_less(const QString& a, const QString& b);

// A table for a QTableView, sorted by a click on a heading. When `flagged_column` is given, a row whose field there
// is empty is shaded amber.
class PreviewTableModel : public QAbstractTableModel {
 public:
  explicit PreviewTableModel(PreviewTable table, std::optional<int> flagged_column = std::nullopt,
                             QObject* parent = nullptr);

  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
  // A stable sort, so that sorting by one column and then another keeps the first order among equal fields; empty
  // fields go last in either order.
  void sort(int column, Qt::SortOrder order = Qt::AscendingOrder) override;

  bool cut() const { return table_.cut; }

 private:
  PreviewTable table_;
  std::optional<int> flagged_column_;
};

// The amber that marks a file that does not fit its type, in the table and the status bar's notes.
inline constexpr const char* AMBER_BACKGROUND = "#ffe8b0";

}  // namespace kavrel
