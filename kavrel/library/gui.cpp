#include "kavrel/library/gui.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QIcon>
#include <QItemSelectionModel>
#include <QLabel>
#include <QListView>
#include <QListWidget>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStatusBar>
#include <QStringDecoder>
#include <QTemporaryDir>
#include <QToolButton>
#include <cstdlib>
#include <iostream>
#include <optional>
#include <system_error>

#include "common/resources/resources.h"
#include "kavrel/library/summary.h"

namespace kavrel {

namespace fs = std::filesystem;
namespace resources = melvorin::common::resources;

QStringList QtDialogs::open_file_names(QWidget* parent) { return QFileDialog::getOpenFileNames(parent); }

QString QtDialogs::existing_directory() { return QFileDialog::getExistingDirectory(); }

QString QtDialogs::save_file_name() { return QFileDialog::getSaveFileName(); }

namespace {

QString resource(std::string_view path) { return QFile::decodeName(QByteArray::fromStdString(resources::get(path))); }

// The whole file as text: strict decoding, and "\r\n" and a lone "\r" read as "\n".
QString read_text(const QString& path) {
  if (QFileInfo(path).isDir()) throw PreviewError("cannot show " + path.toStdString() + ": it is a folder");
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) {
    throw PreviewError("cannot read " + path.toStdString() + ": " + file.errorString().toStdString());
  }
  const QByteArray bytes = file.readAll();
  if (file.error() != QFileDevice::NoError) {
    throw PreviewError("cannot read " + path.toStdString() + ": " + file.errorString().toStdString());
  }
  QStringDecoder decode(QStringConverter::System);
  QString text = decode(bytes);
  if (decode.hasError()) {
    throw PreviewError("cannot show " + path.toStdString() + ": it is not text in the system's encoding");
  }
  return text.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(u'\r', u'\n');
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
}

std::map<Option, bool> KavrelMainWindow::options() const {
  std::map<Option, bool> ticked;
  for (const auto& [option, box] : _options) ticked.emplace(option, box->isChecked());
  return ticked;
}

void KavrelMainWindow::show_options() {
  run_action("Showing the options", [&] { std::cout << options_line(options()) << std::endl; });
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
    const QString path = dialogs_->existing_directory();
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
}

void KavrelMainWindow::view_file_at_index(const QModelIndex& index) {
  // No current entry is nothing to show, not a failure: the model drops the current row for a moment whenever the
  // current file is rewritten, as by every analysis, and that must neither report nor clear an earlier report.
  if (!index.isValid()) return;
  run_action("Preview", [&] { text_browser_->setPlainText(read_text(preview_model_->filePath(index))); });
}

void KavrelMainWindow::analyze() {
  run_action("Analysis", [&] { write_summary_file(to_path(preview_dir_), input_paths()); });
}

void KavrelMainWindow::save_file() {
  run_action("Saving", [&] {
    const QModelIndex current = member<QListView>("files_view")->selectionModel()->currentIndex();
    if (!current.isValid()) return;
    const QString target = dialogs_->save_file_name();
    if (target.isEmpty()) return;
    copy_with_permissions(to_path(preview_model_->filePath(current)), to_path(target));
  });
}

void KavrelMainWindow::save_all() {
  run_action("Saving all files", [&] {
    const QString target = dialogs_->existing_directory();
    if (target.isEmpty()) return;
    const fs::path folder = to_path(target);
    for (const fs::directory_entry& entry : fs::directory_iterator(to_path(preview_dir_))) {
      if (entry.is_regular_file()) copy_with_permissions(entry.path(), folder / entry.path().filename());
    }
  });
}

template <class Work>
void KavrelMainWindow::run_action(const char* action, Work&& work) {
  statusBar()->clearMessage();
  try {
    work();
  } catch (const std::exception& error) {
    const QString text = QString::fromUtf8(action) + " failed: " + QString::fromStdString(error.what());
    std::cerr << "kavrel: " << text.toStdString() << std::endl;
    statusBar()->showMessage(text);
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

int run(int argc, char* argv[]) {
  QApplication app(argc, argv);

  QString preview_dir;
  try {
    preview_dir = make_preview_dir();
  } catch (const PreviewDirError& error) {
    std::cerr << "kavrel: " << error.what() << std::endl;
    return EXIT_FAILURE;
  }
  const auto remove_preview = [preview_dir] { QDir(preview_dir).removeRecursively(); };
  QObject::connect(&app, &QCoreApplication::aboutToQuit, remove_preview);

  std::optional<KavrelMainWindow> window;
  try {
    window.emplace(preview_dir);
  } catch (const std::exception& error) {
    std::cerr << "kavrel: " << error.what() << std::endl;
    remove_preview();
    return EXIT_FAILURE;
  }
  window->show();
  return app.exec();
}

}  // namespace

int main(int argc, char* argv[]) { return run(argc, argv); }

}  // namespace kavrel
