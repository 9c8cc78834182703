/*
 * Reads tab-separated text into a table and offers it to Qt views through a model that can sort
 * it. The file is decoded piece by piece and fed to a parser that keeps its state between pieces,
 * so a field may span two reads. The parser ends the reading early once a row breaks the table's
 * shape or the row limit is passed. An unreadable file throws, while text that is no table gives
 * an empty optional. The model takes over the finished table and reorders its rows itself,
 * comparing cells with cell_less.
 */
#include "kavrel/library/preview_table.h"

#include <QBrush>
#include <QColor>
#include <QFile>
#include <QStringDecoder>
#include <algorithm>
#include <numeric>

#include "kavrel/library/gui.h"

namespace kavrel {
namespace {

// Fields and rows of tab-separated text fed piece by piece; a quoted field may hold tabs and line breaks.
class TableParser {
 public:
  explicit TableParser(int row_limit) : row_limit_(row_limit) {}

  // Takes the next piece; says whether more is wanted.
  bool feed(QStringView text) {
    for (const QChar c : text) {
      if (done_) return false;
      if (quoted_) {
        // Only the character after a quote settles what the quote was, and it may come with the
        // next piece: "a""b" reads as a"b, while a quote followed by a tab closes the field.
        if (quote_pending_) {
          quote_pending_ = false;
          if (c == u'"') {
            field_ += c;
            continue;
          }
          quoted_ = false;  // the closing quote; this character is read as outside quotes
        } else {
          if (c == u'"')
            quote_pending_ = true;
          else
            field_ += c;
          continue;
        }
      }
      // A quote opens a quoted field only as its first character; in 5"x it is plain text.
      if (c == u'"' && !field_started_) {
        quoted_ = was_quoted_ = true;
        field_started_ = true;
      } else if (c == u'\t') {
        end_field();
      } else if (c == u'\n') {
        if (!was_quoted_ && field_.endsWith(u'\r')) field_.chop(1);
        end_row();
      } else {
        field_ += c;
        field_started_ = true;
      }
    }
    return !done_;
  }

  // The table once the text has ended, or nothing when it is no table.
  std::optional<PreviewTable> finish() {
    if (!done_) {
      // Text that ends inside an open quote is no table; a quote still pending here was the
      // closing one.
      if (quoted_ && !quote_pending_) return std::nullopt;
      // Keeps a last line that has no line break. After a final line break both conditions are
      // false, so no empty row is added.
      if (field_started_ || !fields_.isEmpty()) end_row();
    }
    if (failed_ || table_.headings.size() < 2) return std::nullopt;
    return std::move(table_);
  }

 private:
  void end_field() {
    fields_ << field_;
    field_.clear();
    field_started_ = false;
    quoted_ = was_quoted_ = false;
    quote_pending_ = false;
  }

  void end_row() {
    end_field();
    if (table_.headings.isEmpty()) {
      table_.headings = std::move(fields_);
      if (table_.headings.size() < 2) failed_ = done_ = true;
    } else if (fields_.size() != table_.headings.size()) {
      // A blank line fails here too: it counts as one empty field, and a table has at least two
      // headings.
      failed_ = done_ = true;
    } else if (static_cast<int>(table_.rows.size()) == row_limit_) {
      // Set only when one more row has been read, so a file of exactly row_limit_ rows is not
      // marked as cut. The extra row is dropped.
      table_.cut = true;
      done_ = true;
    } else {
      table_.rows.push_back(std::move(fields_));
    }
    fields_ = {};
  }

  int row_limit_;
  PreviewTable table_;
  QStringList fields_;
  QString field_;
  bool field_started_ = false;
  bool quoted_ = false;
  bool was_quoted_ = false;  // the field began with a quote
  bool quote_pending_ = false;  // a quote inside a quoted field: its end, or the first of a doubled pair
  bool done_ = false;
  bool failed_ = false;
};

bool as_number(const QString& text, double& value) {
  bool ok = false;
  value = text.toDouble(&ok);  // the C locale's full stop, as the analysis writes figures
  return ok;
}

}  // namespace

std::optional<PreviewTable> read_table(const QString& path, int row_limit) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) {
    throw PreviewError("cannot read " + path.toStdString() + ": " + file.errorString().toStdString());
  }
  // One decoder serves the whole loop because it keeps the bytes of a character split between two
  // reads.
  QStringDecoder decode(QStringConverter::System);
  TableParser parser(row_limit);
  while (true) {
    const QByteArray bytes = file.read(qint64{1} << 16);
    // Checked before the empty test, since a failed read also returns no bytes and would pass for
    // the end of the file.
    if (file.error() != QFileDevice::NoError) {
      throw PreviewError("cannot read " + path.toStdString() + ": " + file.errorString().toStdString());
    }
    if (bytes.isEmpty()) break;
    const QString text = decode(bytes);
    if (!parser.feed(text)) break;
  }
  return parser.finish();
}

// Numbers come before text and by value: 2, 10, abc. Equal numbers such as 1 and 1.0 fall through
// to the text comparison, where case matters only between texts that are otherwise equal.
bool cell_less(const QString& a, const QString& b) {
  double x = 0;
  double y = 0;
  const bool a_number = as_number(a, x);
  const bool b_number = as_number(b, y);
  if (a_number != b_number) return a_number;
  if (a_number && x != y) return x < y;
  const int folded = a.compare(b, Qt::CaseInsensitive);
  if (folded != 0) return folded < 0;
  return a < b;
}

PreviewTableModel::PreviewTableModel(PreviewTable table, std::optional<int> flagged_column, QObject* parent)
    : QAbstractTableModel(parent), table_(std::move(table)), flagged_column_(flagged_column) {}

int PreviewTableModel::rowCount(const QModelIndex& parent) const {
  // A valid parent is a cell, and cells of a flat table have no children.
  return parent.isValid() ? 0 : static_cast<int>(table_.rows.size());
}

int PreviewTableModel::columnCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : static_cast<int>(table_.headings.size());
}

QVariant PreviewTableModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid()) return {};
  const QStringList& row = table_.rows[static_cast<std::size_t>(index.row())];
  switch (role) {
    case Qt::DisplayRole:
    case Qt::ToolTipRole:
      return row[index.column()];
    case Qt::TextAlignmentRole: {
      double ignored = 0;
      return as_number(row[index.column()], ignored) ? QVariant(Qt::AlignRight | Qt::AlignVCenter) : QVariant();
    }
    case Qt::BackgroundRole:
      // Tests the flagged column whichever cell is asked for, so the whole row is shaded.
      if (flagged_column_ && row[*flagged_column_].isEmpty()) return QBrush(QColor(AMBER_BACKGROUND));
      return {};
    default:
      return {};
  }
}

QVariant PreviewTableModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (role != Qt::DisplayRole) return {};
  if (orientation == Qt::Horizontal) return table_.headings.value(section);
  // Counts positions from 1, so the numbers stay in sequence when the rows are sorted.
  return section + 1;
}

void PreviewTableModel::sort(int column, Qt::SortOrder order) {
  if (column < 0 || column >= table_.headings.size()) return;
  emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
  std::vector<std::size_t> order_of(table_.rows.size());
  std::iota(order_of.begin(), order_of.end(), std::size_t{0});
  const auto less = [&](std::size_t i, std::size_t j) {
    const QString& a = table_.rows[i][column];
    const QString& b = table_.rows[j][column];
    // Descending order swaps the arguments instead of negating the result, which would call equal
    // cells less than each other; ties keep their previous order.
    return order == Qt::AscendingOrder ? cell_less(a, b) : cell_less(b, a);
  };
  // Empty cells last in either order, as having no value.
  const auto filled = std::ranges::stable_partition(order_of, [&](std::size_t i) { return !table_.rows[i][column].isEmpty(); });
  // The partition returns the tail of empty cells, so its beginning is where the part to sort
  // ends.
  std::ranges::stable_sort(order_of.begin(), filled.begin(), less);
  std::vector<QStringList> sorted;
  sorted.reserve(table_.rows.size());
  for (const std::size_t i : order_of) sorted.push_back(std::move(table_.rows[i]));
  table_.rows = std::move(sorted);
  changePersistentIndexList(persistentIndexList(), persistentIndexList());
  emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
}

}  // namespace kavrel
