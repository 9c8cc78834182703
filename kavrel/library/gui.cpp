#include "kavrel/library/gui.h"

#include <fcntl.h>
#include <unistd.h>

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QFileSystemWatcher>
#include <QGraphicsOpacityEffect>
#include <QHeaderView>
#include <QIcon>
#include <QImage>
#include <QItemSelectionModel>
#include <QKeySequence>
#include <QLabel>
#include <QListView>
#include <QListWidget>
#include <QMessageBox>
#include <QMimeData>
#include <QPainter>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QShortcut>
#include <QSocketNotifier>
#include <QStackedWidget>
#include <QStatusBar>
#include <QStringDecoder>
#include <QSvgRenderer>
#include <QTableView>
#include <QTemporaryDir>
#include <QTextBrowser>
#include <QTextDocument>
#include <QThread>
#include <QToolButton>
#include <QUrl>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <optional>
#include <system_error>

#include "common/resources/resources.h"
#include "kavrel/library/preview_table.h"
#include "kavrel/library/reports.h"
#include "kavrel/library/summary.h"
#include "pelvane/library/barcodes.h"
#include "pelvane/library/error_description.h"
#include "pelvane/library/shown_output.h"
#include "pelvane/library/text.h"

namespace kavrel {

namespace fs = std::filesystem;
namespace resources = melvorin::common::resources;

QStringList QtDialogs::open_file_names(QWidget* parent) {
  return QFileDialog::getOpenFileNames(
      parent, QStringLiteral("Add sequence files"), {},
      QStringLiteral("Sequence files (*.fas *.fasta *.fa *.fna *.txt *.tab *.tsv *.gb *.gbk);;All files (*)"));
}

QString QtDialogs::existing_directory(const QString& caption) {
  return QFileDialog::getExistingDirectory(nullptr, caption);
}

QString QtDialogs::save_file_name(const QString& suggested) {
  return QFileDialog::getSaveFileName(nullptr, QStringLiteral("Save the file as"), suggested);
}

bool QtDialogs::confirm_replace(const QString& folder, const QStringList& names) {
  const QString text = QStringLiteral("%1 already holds %2. Replace %3?")
                           .arg(folder, names.join(QStringLiteral(", ")),
                                names.size() == 1 ? QStringLiteral("it") : QStringLiteral("them"));
  return QMessageBox::question(nullptr, QStringLiteral("Replace files?"), text) == QMessageBox::Yes;
}

namespace {

QString resource(std::string_view path) { return QFile::decodeName(QByteArray::fromStdString(resources::get(path))); }

// The file as text, "\r\n" and a lone "\r" read as "\n"; of a file larger than PREVIEW_LIMIT, its whole lines within
// the limit and a note. Decoding is strict, except for the files the analysis writes: a file name that is not UTF-8
// in them shows with replacement characters.
QString read_text(const QString& path) {
  if (QFileInfo(path).isDir()) throw PreviewError("cannot show " + path.toStdString() + ": it is a folder");
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) {
    throw PreviewError("cannot read " + path.toStdString() + ": " + file.errorString().toStdString());
  }
  QByteArray bytes = file.read(PREVIEW_LIMIT + 1);
  if (file.error() != QFileDevice::NoError) {
    throw PreviewError("cannot read " + path.toStdString() + ": " + file.errorString().toStdString());
  }
  const bool cut = bytes.size() > PREVIEW_LIMIT;
  if (cut) {
    bytes.truncate(PREVIEW_LIMIT);
    const qsizetype line_end = bytes.lastIndexOf('\n');
    if (line_end >= 0) bytes.truncate(line_end + 1);
  }
  // A stateful decoder holds back a character that the cut split, rather than calling it an error.
  QStringDecoder decode(QStringConverter::System);
  QString text = decode(bytes);
  const std::string name = QFileInfo(path).fileName().toStdString();
  const bool ours = name == SUMMARY_FILE_NAME || name == ERRORS_FILE_NAME ||
                    std::ranges::find(REPORT_FILE_NAMES, name) != REPORT_FILE_NAMES.end();
  if (decode.hasError() && !ours) {
    throw PreviewError("cannot show " + path.toStdString() + ": it is not text in the system's encoding");
  }
  text.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(u'\r', u'\n');
  if (cut) {
    text += QStringLiteral("\n\u2026 The file is %1; its first %2 show here. Save and Save all copy all of it.")
                .arg(QString::fromStdString(pelvane::megabytes(std::size_t(file.size()))),
                     QString::fromStdString(pelvane::megabytes(std::size_t(bytes.size()))));
  }
  return text;
}

// Contents and permission bits, replacing a file at `to`.
void copy_with_permissions(const fs::path& from, const fs::path& to) {
  std::error_code ec;
  if (fs::equivalent(from, to, ec)) {
    throw SaveError("cannot copy " + from.string() + " onto itself");
  }
  fs::copy_file(from, to, fs::copy_options::overwrite_existing, ec);
  if (!ec) fs::permissions(to, fs::status(from).permissions(), ec);
  if (ec) throw SaveError("cannot copy " + from.string() + " to " + to.string() + ": " + ec.message());
}

// An SVG drawn at its own size on white, at most `max_width` wide and no side above 6,000 pixels, sharp on a screen
// of `pixel_ratio`; a null image when it is no SVG.
QImage svg_image(QSvgRenderer& renderer, qreal pixel_ratio, qreal max_width = 6000) {
  if (!renderer.isValid()) return {};
  QSizeF size = renderer.defaultSize();
  if (size.isEmpty()) return {};
  const qreal width = std::clamp(max_width, 200.0, 6000.0);
  size.scale(std::min(size.width(), width), std::min(size.height(), 6000.0), Qt::KeepAspectRatio);
  QImage image((size * pixel_ratio).toSize(), QImage::Format_ARGB32_Premultiplied);
  image.setDevicePixelRatio(pixel_ratio);
  image.fill(Qt::white);
  QPainter painter(&image);
  renderer.render(&painter, QRectF(QPointF(0, 0), size));
  return image;
}

// Read at most this much of a page to render it: report.html of 10,000 files stays well below.
constexpr qint64 PAGE_LIMIT = qint64{64} << 20;

// The rows of each table of a page that the report box shows: a text document lays out a table of 20,000 rows in
// more than a minute, and the window would not answer meanwhile.
constexpr int PAGE_TABLE_ROWS = 200;

QString more_rows_note(qsizetype more) {
  return QStringLiteral("\u2026 %L1 more rows: open report.html in a browser, or Save it, to see them all.").arg(more);
}

// The page with each table written as lines of text cut after PAGE_TABLE_ROWS lines and a last line that says how
// many more there are. Such a table is a heading block and blocks of rows inside one <div class="wide">.
QString shortened_lines(const QString& page) {
  static const QRegularExpression TABLE(QStringLiteral("<div class=\"wide\"><pre class=\"lines\">.*?</div>\n"),
                                        QRegularExpression::DotMatchesEverythingOption);
  static const QString BLOCK_SEAM = QStringLiteral("\n</pre>\n<pre class=\"lines rows\">");
  QString out;
  qsizetype done = 0;
  for (auto it = TABLE.globalMatch(page); it.hasNext();) {
    const QRegularExpressionMatch match = it.next();
    out += QStringView(page).mid(done, match.capturedStart() - done);
    done = match.capturedEnd();
    // Lines: the heading, the rule, one per row (the first opens the rows), "</pre>", "</div>" and an empty one.
    QStringList lines = match.captured().replace(BLOCK_SEAM, QStringLiteral("\n")).split(QLatin1Char('\n'));
    const qsizetype rows = lines.size() - 5;
    if (rows <= PAGE_TABLE_ROWS) {
      out += match.captured();
      continue;
    }
    lines.remove(2 + PAGE_TABLE_ROWS, rows - PAGE_TABLE_ROWS);
    lines.insert(2 + PAGE_TABLE_ROWS, more_rows_note(rows - PAGE_TABLE_ROWS));
    out += lines.join(QLatin1Char('\n'));
  }
  out += QStringView(page).mid(done);
  return out;
}

// The page with each table body cut after PAGE_TABLE_ROWS rows and a last row that says how many more there are;
// tables written as lines of text likewise.
QString shortened_tables(const QString& page) {
  static const QString BODY = QStringLiteral("<tbody>");
  static const QString BODY_END = QStringLiteral("</tbody>");
  static const QString ROW = QStringLiteral("<tr");
  QString out;
  qsizetype done = 0;
  for (qsizetype body = page.indexOf(BODY); body >= 0; body = page.indexOf(BODY, done)) {
    const qsizetype end = page.indexOf(BODY_END, body);
    if (end < 0) break;
    qsizetype row = body;
    for (int n = 0; n <= PAGE_TABLE_ROWS && row >= 0 && row < end; ++n) row = page.indexOf(ROW, row + 1);
    if (row < 0 || row >= end) {
      out += QStringView(page).mid(done, end - done);
    } else {
      const qsizetype more = QStringView(page).mid(row, end - row).count(ROW);
      out += QStringView(page).mid(done, row - done);
      out += QStringLiteral("<tr><td colspan=\"20\">") + more_rows_note(more) + QStringLiteral("</td></tr>");
    }
    done = end;
  }
  out += QStringView(page).mid(done);
  return shortened_lines(out);
}

// The page at `path` as a document that the report box can show without a web engine: each inline SVG drawn to an
// image that the document holds as a resource, long tables cut.
QTextDocument* page_document(const QString& path, qreal pixel_ratio, QObject* parent) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) {
    throw PreviewError("cannot read " + path.toStdString() + ": " + file.errorString().toStdString());
  }
  const QString page = shortened_tables(QString::fromUtf8(file.read(PAGE_LIMIT)));
  static const QRegularExpression SVG(QStringLiteral("<svg\\b.*?</svg>"),
                                      QRegularExpression::DotMatchesEverythingOption);
  QString html;
  std::vector<std::pair<QUrl, QImage>> images;
  qsizetype done = 0;
  for (auto it = SVG.globalMatch(page); it.hasNext();) {
    const QRegularExpressionMatch match = it.next();
    html += QStringView(page).mid(done, match.capturedStart() - done);
    done = match.capturedEnd();
    QSvgRenderer renderer(match.captured().toUtf8());
    QImage image = svg_image(renderer, pixel_ratio);
    if (image.isNull()) continue;
    const QUrl url(QStringLiteral("kavrel-chart:%1").arg(images.size()));
    const QSizeF size = image.deviceIndependentSize();
    html += QStringLiteral("<img src=\"%1\" width=\"%2\" height=\"%3\">")
                .arg(url.toString())
                .arg(qRound(size.width()))
                .arg(qRound(size.height()));
    images.emplace_back(url, std::move(image));
  }
  html += QStringView(page).mid(done);
  auto* document = new QTextDocument(parent);
  document->setHtml(html);
  for (const auto& [url, image] : images) document->addResource(QTextDocument::ImageResource, url, image);
  document->markContentsDirty(0, document->characterCount());
  return document;
}

}  // namespace

KavrelMainWindow::KavrelMainWindow(const QString& preview_dir, std::unique_ptr<Dialogs> dialogs, const QString& ui_file)
    : QMainWindow(nullptr), preview_dir_(preview_dir), dialogs_(std::move(dialogs)) {
  load_ui(ui_file);
  set_logos_and_icons();
  collect_options_checkboxes();
  connect_filelist_buttons();
  connect_preview();
  connect(require_child<QPushButton>(*this, "analyze_btn"), &QPushButton::clicked, this, &KavrelMainWindow::analyze);
  connect(require_child<QToolButton>(*this, "save_btn"), &QToolButton::clicked, this, &KavrelMainWindow::save_file);
  connect(require_child<QToolButton>(*this, "save_all_btn"), &QToolButton::clicked, this, &KavrelMainWindow::save_all);
  connect_analysis();
  connect_shortcuts();
  setAcceptDrops(true);
  // A cleared message takes its colour with it, so that the next one is not shown as a note or failure it is not.
  connect(statusBar(), &QStatusBar::messageChanged, this, [this](const QString& message) {
    if (message.isEmpty()) statusBar()->setStyleSheet(QString());
  });
}

KavrelMainWindow::~KavrelMainWindow() { stop_analysis(); }

void KavrelMainWindow::connect_analysis() {
  cancel_btn_ = require_child<QPushButton>(*this, "cancel_btn");
  connect(cancel_btn_, &QPushButton::clicked, this, &KavrelMainWindow::cancel_analysis);
}

void KavrelMainWindow::set_analysing(bool analysing) {
  // The buttons and boxes of the actions that wait for the end of an analysis.
  for (const char* name : {"analyze_btn", "file_btn", "dir_btn", "file_rm_btn", "files_clear_btn", "save_btn",
                           "save_all_btn", "options_group", "DetectTypes", "KeepGoing", "CheckBarcodes"}) {
    if (auto* widget = findChild<QWidget*>(QString::fromUtf8(name))) widget->setEnabled(!analysing);
  }
  genetic_code_->setEnabled(!analysing && check_barcodes_->isChecked());
  marker_->setEnabled(!analysing && check_barcodes_->isChecked());
  cancel_btn_->setVisible(analysing);
  // The results of the previous analysis stay readable, but greyed as outdated until the new ones arrive.
  for (QWidget* outdated : {static_cast<QWidget*>(preview_stack_), member<QWidget>("files_view")}) {
    QGraphicsOpacityEffect* grey = nullptr;
    if (analysing) {
      grey = new QGraphicsOpacityEffect(outdated);
      grey->setOpacity(0.4);
    }
    outdated->setGraphicsEffect(grey);  // deletes the earlier one
  }
  member<QLabel>("files_label")
      ->setText(analysing ? QStringLiteral("Analyzing\u2026 the results below are outdated.")
                          : QStringLiteral("Select a file to read it."));
  if (analysing)
    QApplication::setOverrideCursor(Qt::BusyCursor);
  else
    QApplication::restoreOverrideCursor();
}

void KavrelMainWindow::connect_shortcuts() {
  const auto shortcut = [&](QKeySequence keys, auto slot, QWidget* scope = nullptr) {
    auto* made = new QShortcut(keys, scope != nullptr ? scope : this);
    if (scope != nullptr) made->setContext(Qt::WidgetWithChildrenShortcut);
    connect(made, &QShortcut::activated, this, slot);
  };
  shortcut(QKeySequence(Qt::CTRL | Qt::Key_O), &KavrelMainWindow::add_file_path);
  shortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_O), &KavrelMainWindow::add_dir_path);
  shortcut(QKeySequence(Qt::CTRL | Qt::Key_R), &KavrelMainWindow::analyze);
  shortcut(QKeySequence(Qt::Key_Escape), &KavrelMainWindow::cancel_analysis);
  shortcut(QKeySequence(Qt::CTRL | Qt::Key_S), &KavrelMainWindow::save_file);
  shortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_S), &KavrelMainWindow::save_all);
  shortcut(QKeySequence(Qt::CTRL | Qt::Key_Q), &QWidget::close);
  shortcut(QKeySequence(Qt::Key_Delete), &KavrelMainWindow::clear_selected_paths, filelist_);
}

QString KavrelMainWindow::default_ui_file() {
  return QFile::decodeName(QByteArray::fromStdString(resources::get("melvorin.kavrel", "ui/kavrel.ui")));
}

void KavrelMainWindow::load_ui(const QString& ui_file) { kavrel::load_ui(ui_file, this); }

void KavrelMainWindow::set_logos_and_icons() {
  // A missing picture gives an empty one: the window works without it.
  const QPixmap logo(resource("logos/melvorin-micrologo.png"));
  require_child<QLabel>(*this, "Logo")->setPixmap(logo.isNull() ? logo : logo.scaledToHeight(80));
  require_child<QToolButton>(*this, "save_btn")->setIcon(QIcon(resource("icons/svg/save.svg")));
  require_child<QToolButton>(*this, "save_all_btn")->setIcon(QIcon(resource("icons/svg/save_all.svg")));
}

void KavrelMainWindow::collect_options_checkboxes() {
  _options.clear();
  for (const Option option : OPTIONS) {
    _options.emplace(option, require_child<QCheckBox>(*this, QString::fromUtf8(name(option))));
  }
  for (const Option option : ADDED_OPTIONS) {
    _options.emplace(option, require_child<QCheckBox>(*this, QString::fromUtf8(name(option))));
  }
  detect_types_ = require_child<QCheckBox>(*this, "DetectTypes");
  keep_going_ = require_child<QCheckBox>(*this, "KeepGoing");
  check_barcodes_ = require_child<QCheckBox>(*this, "CheckBarcodes");
  genetic_code_ = require_child<QComboBox>(*this, "GeneticCode");
  marker_ = require_child<QComboBox>(*this, "Marker");
  for (const pelvane::GeneticCode& code : pelvane::genetic_codes()) {
    genetic_code_->addItem(QString::number(code.number) + ". " + QString::fromUtf8(code.name), code.number);
  }
  genetic_code_->setCurrentIndex(genetic_code_->findData(pelvane::DEFAULT_GENETIC_CODE));
  for (const pelvane::Marker marker :
       {pelvane::Marker::Coi5p, pelvane::Marker::Rbcl, pelvane::Marker::Matk, pelvane::Marker::None}) {
    marker_->addItem(QString::fromUtf8(pelvane::marker_name(marker)), int(marker));
  }
  connect(check_barcodes_, &QCheckBox::toggled, this, [this](bool on) {
    genetic_code_->setEnabled(on);
    marker_->setEnabled(on);
  });
}

AnalysisSettings KavrelMainWindow::settings() const {
  AnalysisSettings settings{.detect_types = detect_types_->isChecked(), .keep_going = keep_going_->isChecked()};
  if (check_barcodes_->isChecked()) {
    settings.barcodes = pelvane::BarcodeSettings{pelvane::genetic_code(genetic_code_->currentData().toInt()),
                                                 pelvane::Marker(marker_->currentData().toInt())};
  }
  return settings;
}

std::map<Option, bool> KavrelMainWindow::options() const {
  std::map<Option, bool> ticked;
  for (const auto& [option, box] : _options) ticked.emplace(option, box->isChecked());
  return ticked;
}

void KavrelMainWindow::show_options() {
  run_action(
      "Showing the options", [&] { std::cout << options_line(options()) << std::endl; }, true);
}

void KavrelMainWindow::connect_filelist_buttons() {
  filelist_ = require_child<QListWidget>(*this, "filelist_widget");
  connect(require_child<QPushButton>(*this, "file_btn"), &QPushButton::clicked, this, &KavrelMainWindow::add_file_path);
  connect(require_child<QPushButton>(*this, "dir_btn"), &QPushButton::clicked, this, &KavrelMainWindow::add_dir_path);
  connect(require_child<QPushButton>(*this, "file_rm_btn"), &QPushButton::clicked, this,
          &KavrelMainWindow::clear_selected_paths);
  connect(require_child<QPushButton>(*this, "files_clear_btn"), &QPushButton::clicked, this,
          &KavrelMainWindow::clear_paths);
}

void KavrelMainWindow::add_path(const QString& path) { new PathListItem(path, filelist_); }

void KavrelMainWindow::add_file_path() {
  run_action("Adding files", [&] {
    for (const QString& path : dialogs_->open_file_names(this)) add_path(path);
  });
}

void KavrelMainWindow::add_dir_path() {
  run_action("Adding a folder", [&] {
    const QString path = dialogs_->existing_directory(QStringLiteral("Add a folder"));
    if (!path.isEmpty()) add_path(path);
  });
}

void KavrelMainWindow::clear_selected_paths() {
  run_action("Removing paths", [&] {
    for (QListWidgetItem* item : filelist_->selectedItems()) delete filelist_->takeItem(filelist_->row(item));
  });
}

void KavrelMainWindow::clear_paths() {
  run_action("Clearing paths", [&] { filelist_->clear(); });
}

std::vector<PathListItem*> KavrelMainWindow::path_items() const {
  std::vector<PathListItem*> items;
  for (QListWidgetItem* item : filelist_->findItems(QStringLiteral("*"), Qt::MatchWildcard)) {
    items.push_back(static_cast<PathListItem*>(item));  // the list holds nothing but PathListItems
  }
  return items;
}

void KavrelMainWindow::connect_preview() {
  preview_model_ = new QFileSystemModel(this);
  text_browser_ = require_child<QPlainTextEdit>(*this, "preview_box");
  preview_model_->setRootPath(preview_dir_);
  auto* files_view = require_child<QListView>(*this, "files_view");
  files_view->setModel(preview_model_);
  files_view->setRootIndex(preview_model_->index(preview_dir_));
  connect(files_view->selectionModel(), &QItemSelectionModel::currentChanged, this,
          &KavrelMainWindow::view_file_at_index);
  preview_watcher_ = new QFileSystemWatcher(this);
  connect(preview_watcher_, &QFileSystemWatcher::fileChanged, this, &KavrelMainWindow::reload_preview);
  preview_stack_ = require_child<QStackedWidget>(*this, "preview_stack");
  preview_table_ = require_child<QTableView>(*this, "preview_table");
  preview_table_->verticalHeader()->hide();
  // Rows of one line each, all of one height: a view of 100,000 rows need not measure them.
  preview_table_->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  preview_table_->verticalHeader()->setDefaultSectionSize(preview_table_->fontMetrics().height() + 8);
  preview_table_->horizontalHeader()->setSortIndicator(-1, Qt::AscendingOrder);
  preview_picture_ = require_child<QLabel>(*this, "preview_picture");
  preview_report_ = require_child<QTextBrowser>(*this, "preview_report");
  preview_note_ = require_child<QLabel>(*this, "preview_note");
  text_btn_ = require_child<QToolButton>(*this, "text_btn");
  connect(text_btn_, &QToolButton::toggled, this, &KavrelMainWindow::show_preview_page);
  preview_shown_ = text_browser_;
}

QWidget* KavrelMainWindow::preview_page() const { return preview_stack_->currentWidget(); }

void KavrelMainWindow::show_preview_page() {
  QWidget* page = text_btn_->isChecked() ? text_browser_ : preview_shown_;
  // The picture's page is the scroll area around it.
  if (page == preview_picture_) page = require_child<QWidget>(*this, "preview_picture_area");
  preview_stack_->setCurrentWidget(page);
  preview_note_->setVisible(page == preview_table_ && !preview_note_->text().isEmpty());
}

void KavrelMainWindow::show_preview(const QString& path) {
  text_browser_->setPlainText(read_text(path));
  preview_shown_ = text_browser_;
  preview_note_->clear();
  const QFileInfo info(path);
  const QString suffix = info.suffix().toLower();
  if (suffix == QStringLiteral("svg")) {
    QSvgRenderer renderer(path);
    // As wide as the box at most, so that the chart shows whole; a tall one scrolls.
    const QImage image = svg_image(renderer, devicePixelRatioF(), preview_stack_->width() - 24);
    if (!image.isNull()) {
      preview_picture_->setPixmap(QPixmap::fromImage(image));
      preview_shown_ = preview_picture_;
    }
  } else if (suffix == QStringLiteral("html") || suffix == QStringLiteral("htm")) {
    // The box deletes the document it began with itself; the pages shown since belong to it as their parent.
    QTextDocument* old = preview_report_->document();
    const bool earlier_page = old->parent() == preview_report_;
    preview_report_->setDocument(page_document(path, devicePixelRatioF(), preview_report_));
    if (earlier_page) delete old;
    preview_shown_ = preview_report_;
  } else if (std::optional<PreviewTable> table = read_table(path)) {
    // In summary.txt an empty type marks a file that does not fit its type.
    std::optional<int> flagged;
    if (info.fileName() == QString::fromUtf8(SUMMARY_FILE_NAME) && table->headings.value(1) == "File type") flagged = 1;
    auto* model = new PreviewTableModel(std::move(*table), flagged, preview_table_);
    QAbstractItemModel* old = preview_table_->model();
    preview_table_->horizontalHeader()->setSortIndicator(-1, Qt::AscendingOrder);
    preview_table_->setModel(model);
    delete old;
    preview_table_->resizeColumnsToContents();
    if (model->cut()) {
      preview_note_->setText(
          QStringLiteral("\u2026 The table has more than %L1 rows; its first %L1 show here. Save and Save all copy "
                         "all of it; \u201cText\u201d shows the head of the file as text.")
              .arg(TABLE_ROW_LIMIT));
    }
    preview_shown_ = preview_table_;
  }
  text_btn_->setEnabled(preview_shown_ != text_browser_);
  show_preview_page();
}

void KavrelMainWindow::show_status(const QString& text, Status kind) {
  switch (kind) {
    case Status::Info: statusBar()->setStyleSheet(QStringLiteral("color: #1f3a5f;")); break;
    case Status::Note:
      statusBar()->setStyleSheet(QStringLiteral("color: #5c3c00; background: %1;").arg(AMBER_BACKGROUND));
      break;
    case Status::Error: statusBar()->setStyleSheet(QString()); break;  // the form's red
  }
  statusBar()->showMessage(text);
}

void KavrelMainWindow::closeEvent(QCloseEvent* event) {
  stop_analysis();
  QMainWindow::closeEvent(event);
}

namespace {

// The local files and folders of a drag, as file-system paths.
QStringList dropped_paths(const QMimeData* data) {
  QStringList paths;
  if (data == nullptr || !data->hasUrls()) return paths;
  for (const QUrl& url : data->urls())
    if (url.isLocalFile()) paths << url.toLocalFile();
  return paths;
}

}  // namespace

void KavrelMainWindow::dragEnterEvent(QDragEnterEvent* event) {
  if (!dropped_paths(event->mimeData()).isEmpty()) event->acceptProposedAction();
}

void KavrelMainWindow::dropEvent(QDropEvent* event) {
  const QStringList paths = dropped_paths(event->mimeData());
  if (paths.isEmpty()) return;
  run_action("Adding dropped paths", [&] {
    for (const QString& path : paths) add_path(path);
  });
  event->acceptProposedAction();
}

void KavrelMainWindow::view_file_at_index(const QModelIndex& index) {
  // No current entry is nothing to show, not a failure: the model drops the current row for a moment whenever the
  // current file is rewritten, as by every analysis, and that must neither report nor clear an earlier report.
  if (!index.isValid()) return;
  run_action(
      "Preview",
      [&] {
        const QString path = preview_model_->filePath(index);
        show_preview(path);
        // From now on the box follows this file: a rewrite shows, whether or not the list keeps it current.
        if (!previewed_.isEmpty()) preview_watcher_->removePath(previewed_);
        previewed_ = path;
        preview_watcher_->addPath(path);
      },
      true);
}

void KavrelMainWindow::reload_preview() {
  // An analysis writes sequences.tsv as it goes: the preview shows what it wrote when it ends.
  if (worker_ != nullptr) return;
  if (previewed_.isEmpty() || !QFileInfo::exists(previewed_)) return;
  // A file replaced by another under its name is no longer watched.
  if (!preview_watcher_->files().contains(previewed_)) preview_watcher_->addPath(previewed_);
  try {
    show_preview(previewed_);
  } catch (const std::exception& error) {
    const QString text = QStringLiteral("Preview failed: ") + QString::fromStdString(error.what());
    std::cerr << "kavrel: " << text.toStdString() << std::endl;
    show_status(text, Status::Error);
  }
}

void KavrelMainWindow::analyze() {
  run_action("Analysis", [&] {
    std::vector<fs::path> listed;
    for (const PathListItem* item : path_items()) listed.push_back(to_path(item->path()));
    const OptionSet options = ticked(this->options());
    const AnalysisSettings settings = this->settings();
    const fs::path directory = to_path(preview_dir_);
    cancel_ = false;
    set_analysing(true);
    show_status(QStringLiteral("Analyzing: listing the files…"), Status::Info);
    worker_ = QThread::create([this, listed, options, settings, directory] {
      QString failure;
      bool cancelled = false;
      std::vector<std::string> notes;
      const auto progress = [this](std::size_t done, std::size_t total) {
        QMetaObject::invokeMethod(
            this,
            [this, done, total] {
              if (worker_ != nullptr && !cancel_)
                show_status(QStringLiteral("Analyzing: %1 of %2 files done (Esc cancels)").arg(done).arg(total),
                            Status::Info);
            },
            Qt::QueuedConnection);
      };
      try {
        notes = write_analysis(directory, listed, options, default_jobs(), progress, &cancel_, settings);
      } catch (const Cancelled&) {
        cancelled = true;
      } catch (const std::exception& error) {
        failure = QString::fromStdString(pelvane::describe_error(error));
      }
      QMetaObject::invokeMethod(
          this, [this, failure, cancelled, notes] { finish_analysis(failure, cancelled, notes); },
          Qt::QueuedConnection);
    });
    worker_->start();
  });
}

void KavrelMainWindow::cancel_analysis() {
  if (worker_ == nullptr) return;
  cancel_ = true;
  show_status(QStringLiteral("Cancelling…"), Status::Info);
}

void KavrelMainWindow::stop_analysis() {
  if (worker_ == nullptr) return;
  cancel_ = true;
  worker_->wait();
  delete worker_;
  worker_ = nullptr;
  set_analysing(false);
}

void KavrelMainWindow::finish_analysis(const QString& failure, bool cancelled, const std::vector<std::string>& notes) {
  if (worker_ == nullptr) return;  // stopped meanwhile
  worker_->wait();
  delete worker_;
  worker_ = nullptr;
  set_analysing(false);
  for (PathListItem* item : path_items()) item->show_found();
  // The preview shows what the analysis wrote: the current file again, or summary.txt when nothing is current. A
  // rewrite may have taken the current entry away; the file shown before becomes current again.
  auto* selection = member<QListView>("files_view")->selectionModel();
  const QString summary = QDir(preview_dir_).filePath(QString::fromUtf8(SUMMARY_FILE_NAME));
  const QString shown = !previewed_.isEmpty() && QFileInfo::exists(previewed_) ? previewed_ : summary;
  if (selection->currentIndex().isValid() || !QFileInfo::exists(shown))
    reload_preview();
  else
    selection->setCurrentIndex(preview_model_->index(shown), QItemSelectionModel::ClearAndSelect);

  QString message;
  Status kind = Status::Note;
  if (!failure.isEmpty()) {
    message = QStringLiteral("Analysis failed: ") + failure;
    kind = Status::Error;
    std::cerr << "kavrel: " << message.toStdString() << std::endl;
  } else if (cancelled) {
    message = QStringLiteral("Analysis cancelled; summary.txt is empty");
  } else if (!notes.empty()) {
    // The notes that the terminal program prints: skipped paths, tables that look like FASTA or GenBank, untidy
    // GenBank records, files that failed while the analysis kept going.
    QStringList all;
    for (const std::string& note : notes) {
      all << QString::fromStdString(note);
      std::cerr << "kavrel: " << pelvane::escaped(note) << std::endl;
    }
    message = all.front();
    if (all.size() > 1) message += QStringLiteral(" (and %1 more notes: hover here)").arg(all.size() - 1);
    statusBar()->setToolTip(all.join(u'\n'));
  }
  if (notes.empty()) statusBar()->setToolTip({});
  if (message.isEmpty())
    statusBar()->clearMessage();
  else
    show_status(message, kind);
  emit analysis_finished();
}

void KavrelMainWindow::save_file() {
  run_action("Saving", [&] {
    const QModelIndex current = member<QListView>("files_view")->selectionModel()->currentIndex();
    if (!current.isValid()) return;
    const QString target = dialogs_->save_file_name(preview_model_->fileName(current));
    if (target.isEmpty()) return;
    copy_with_permissions(to_path(preview_model_->filePath(current)), to_path(target));
  });
}

void KavrelMainWindow::save_all() {
  run_action("Saving all files", [&] {
    const QString target = dialogs_->existing_directory(QStringLiteral("Save all files into"));
    if (target.isEmpty()) return;
    const fs::path folder = to_path(target);
    std::vector<fs::path> files;
    QStringList taken;
    for (const fs::directory_entry& entry : fs::directory_iterator(to_path(preview_dir_))) {
      if (!entry.is_regular_file()) continue;
      files.push_back(entry.path());
      if (fs::exists(folder / entry.path().filename())) taken << to_qstring(entry.path().filename());
    }
    if (!taken.isEmpty() && !dialogs_->confirm_replace(target, taken)) return;
    for (const fs::path& file : files) copy_with_permissions(file, folder / file.filename());
    if (files.empty())
      show_status(QStringLiteral("Nothing to save: there are no results yet"), Status::Note);
    else
      show_status(QStringLiteral("Saved %L1 %2 into %3")
                      .arg(files.size())
                      .arg(files.size() == 1 ? QStringLiteral("file") : QStringLiteral("files"), target),
                  Status::Info);
  });
}

template <class Work>
void KavrelMainWindow::run_action(const char* action, Work&& work, bool while_analysing) {
  if (worker_ != nullptr && !while_analysing) return;
  statusBar()->clearMessage();
  try {
    work();
  } catch (const std::exception& error) {
    const QString text = QString::fromUtf8(action) + " failed: " + QString::fromStdString(error.what());
    std::cerr << "kavrel: " << text.toStdString() << std::endl;
    show_status(text, Status::Error);
  }
}

namespace {

class PreviewDirError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A fresh, empty, owner-only directory with a unique name in the platform's folder for temporary files.
QString make_preview_dir() {
  // Qt gives "" for a TMPDIR that names no folder, and a template without a folder would land in "/".
  const QString temp = QDir::tempPath();
  if (temp.isEmpty()) {
    throw PreviewDirError("cannot make the preview directory in " + qEnvironmentVariable("TMPDIR").toStdString() +
                          ": no such folder");
  }
  QTemporaryDir preview(temp + QStringLiteral("/kavrel-preview-XXXXXX"));
  if (!preview.isValid()) {
    throw PreviewDirError("cannot make the preview directory in " + temp.toStdString() + ": " +
                          preview.errorString().toStdString());
  }
  preview.setAutoRemove(false);  // the application removes it when it quits
  return preview.path();
}

// The write end of the pipe that turns a signal into an event of the event loop.
int signal_pipe = -1;

extern "C" void note_signal(int) {
  const char byte = 0;
  [[maybe_unused]] const ssize_t written = ::write(signal_pipe, &byte, 1);
}

// SIGINT, SIGTERM, SIGHUP and SIGQUIT quit the application as closing its window does: a handler may only write to the
// pipe, whose other end the event loop watches. A signal ignored from the start (nohup) stays ignored.
void quit_on_signals(QApplication& app) {
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC | O_NONBLOCK) != 0) {
    std::cerr << "kavrel: cannot watch for signals: " << std::strerror(errno) << std::endl;
    return;
  }
  signal_pipe = fds[1];
  auto* notifier = new QSocketNotifier(fds[0], QSocketNotifier::Read, &app);
  QObject::connect(notifier, &QSocketNotifier::activated, &app, [fd = fds[0]] {
    char bytes[16];
    while (::read(fd, bytes, sizeof bytes) > 0) {
    }
    QCoreApplication::quit();
  });
  for (int signal : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) {
    struct sigaction action {};
    ::sigaction(signal, nullptr, &action);
    if (action.sa_handler == SIG_IGN) continue;
    action = {};
    action.sa_handler = note_signal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    ::sigaction(signal, &action, nullptr);
  }
}

int run(int argc, char* argv[]) {
  QApplication app(argc, argv);  // takes the toolkit's own options out of argv

  QString preview_dir;
  try {
    preview_dir = make_preview_dir();
  } catch (const PreviewDirError& error) {
    std::cerr << "kavrel: " << error.what() << std::endl;
    return EXIT_FAILURE;
  }
  std::optional<KavrelMainWindow> window;
  const auto remove_preview = [preview_dir] { QDir(preview_dir).removeRecursively(); };
  // An analysis still running would write into the directory as it goes.
  QObject::connect(&app, &QCoreApplication::aboutToQuit, [&window, remove_preview] {
    if (window) window->stop_analysis();
    remove_preview();
  });
  quit_on_signals(app);

  try {
    window.emplace(preview_dir);
  } catch (const std::exception& error) {
    std::cerr << "kavrel: " << error.what() << std::endl;
    remove_preview();
    return EXIT_FAILURE;
  }
  for (int i = 1; i < argc; ++i) window->add_path(QFile::decodeName(argv[i]));
  window->show();
  return app.exec();
}

}  // namespace

int main(int argc, char* argv[]) { return run(argc, argv); }

}  // namespace kavrel
