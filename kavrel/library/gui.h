// The summary window: the user lists input files and folders, runs the analysis into summary.txt in the preview
// directory, reads the files of that directory and saves them elsewhere. Every widget comes from the form file
// ui/kavrel.ui, loaded at run time into the window itself.
#pragma once

#include <QMainWindow>
#include <QString>
#include <QStringList>
#include <atomic>
#include <filesystem>
#include <map>
#include <memory>
#include <ranges>
#include <stdexcept>
#include <vector>

#include "kavrel/library/options.h"
#include "kavrel/library/path_list_item.h"
#include "kavrel/library/reports.h"
#include "kavrel/library/ui_loader.h"

QT_BEGIN_NAMESPACE
class QCheckBox;
class QCloseEvent;
class QComboBox;
class QDragEnterEvent;
class QDropEvent;
class QFileSystemModel;
class QFileSystemWatcher;
class QLabel;
class QPushButton;
class QStackedWidget;
class QTableView;
class QTextBrowser;
class QToolButton;
class QThread;
class QListWidget;
class QModelIndex;
class QPlainTextEdit;
QT_END_NAMESPACE

namespace kavrel {

// A preview file that cannot be shown as text.
class PreviewError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A copy that fails while saving.
class SaveError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The file dialogs the window opens; tests answer them in place of a person.
class Dialogs {
 public:
  virtual ~Dialogs() = default;
  // An open-files dialog with multiple selection: the chosen files in the dialog's order, none when cancelled.
  virtual QStringList open_file_names(QWidget* parent) = 0;
  // A folder dialog without parent, titled `caption`: the chosen folder, empty when cancelled.
  virtual QString existing_directory(const QString& caption) = 0;
  // A save-file dialog without parent that suggests the name `suggested`: the chosen path, empty when cancelled.
  virtual QString save_file_name(const QString& suggested) = 0;
  // Asks whether the files `names` of `folder` may be replaced.
  virtual bool confirm_replace(const QString& folder, const QStringList& names) = 0;
};

// The toolkit's own dialogs, with titles; the open-files dialog offers sequence files first, then all files.
class QtDialogs final : public Dialogs {
 public:
  QStringList open_file_names(QWidget* parent) override;
  QString existing_directory(const QString& caption) override;
  QString save_file_name(const QString& suggested) override;
  bool confirm_replace(const QString& folder, const QStringList& names) override;
};

// The preview box shows at most this many bytes of a file, and a note when there is more: a text box given millions
// of lines stops answering for a long time.
inline constexpr qint64 PREVIEW_LIMIT = qint64{2} << 20;

// An error in a slot ends that slot, goes to standard error and stays in the status bar until the next action. The
// analysis runs on a thread of its own: the window keeps answering, shows its progress and can cancel it.
class KavrelMainWindow : public QMainWindow, public UiMembers {
  Q_OBJECT

 public:
  // Builds the window from the form at `ui_file` around the existing folder `preview_dir`, which it never creates
  // or removes. Throws FormError when the form cannot be loaded or lacks a widget the window needs.
  explicit KavrelMainWindow(const QString& preview_dir,
                            std::unique_ptr<Dialogs> dialogs = std::make_unique<QtDialogs>(),
                            const QString& ui_file = default_ui_file());
  // Cancels a running analysis and waits for it.
  ~KavrelMainWindow() override;

  // The form the window is built from: ui/kavrel.ui of the package melvorin.kavrel.
  static QString default_ui_file();

  const QString& preview_dir() const { return preview_dir_; }
  QListWidget* filelist() const { return filelist_; }
  QFileSystemModel* preview_model() const { return preview_model_; }
  QPlainTextEdit* text_browser() const { return text_browser_; }
  // The page of the preview that shows the current file: the text box, the table, the picture or the report.
  QWidget* preview_page() const;

  // Whether each option box is ticked, in declaration order.
  std::map<Option, bool> options() const;
  // The boxes "Tell types from content" and "Keep going past unreadable files".
  AnalysisSettings settings() const;

  // Appends an item for `path` to the path list; the same path may stand there any number of times. A path that does
  // not exist is marked (greyed, tooltip "not found") until an analysis finds it again.
  void add_path(const QString& path);

  bool analysis_running() const { return worker_ != nullptr; }
  // Cancels a running analysis and waits until its thread has ended; nothing when none runs.
  void stop_analysis();

  // The file paths of the path list, in list order. Each item looks at the file system only when the range reaches
  // it, so a folder is listed as the analysis consumes it.
  auto input_paths() const {
    return path_items() | std::views::transform([](const PathListItem* item) { return item->paths(); }) |
           std::views::join;
  }

 public slots:
  // Writes the option map as one line to standard output.
  void show_options();
  void add_file_path();
  void add_dir_path();
  void clear_selected_paths();
  void clear_paths();
  // Replaces the preview box's text with that of the file at `index`, read strictly in the system encoding, and
  // shows the file as fits it: a tab-separated file as a table, an .svg as its picture, an .html file rendered, any
  // other as text (as all of them while the "Text" button is down). An invalid index (no current entry) leaves the
  // preview as it is.
  void view_file_at_index(const QModelIndex& index);
  // Starts writing summary.txt, and the files of the ticked options, into the preview directory from the paths of the
  // path list, on a thread of its own; nothing while an analysis runs. analysis_finished follows its end.
  void analyze();
  // Asks a running analysis to stop: it ends before the next file (or the next sequence), summary.txt left empty.
  // Its progress shows in the status bar meanwhile.
  void cancel_analysis();
  // Copies the current preview file, contents and permission bits, to a path chosen in a save dialog that suggests
  // the file's name.
  void save_file();
  // Copies every regular file of the preview directory into a folder chosen in a folder dialog, after asking when
  // files of the same names are there already; the status bar then says how many files went where.
  void save_all();

 signals:
  void analysis_finished();

 protected:
  void closeEvent(QCloseEvent* event) override;
  // Files and folders dropped on the window join the path list.
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dropEvent(QDropEvent* event) override;

 private:
  void load_ui(const QString& ui_file);
  void set_logos_and_icons();
  void collect_options_checkboxes();
  void connect_filelist_buttons();
  void connect_preview();
  void connect_analysis();
  void connect_shortcuts();
  std::vector<PathListItem*> path_items() const;
  // Shows the end of an analysis: its failure, its cancelling or its notes; the preview shows the files as they are.
  void finish_analysis(const QString& failure, bool cancelled, const std::vector<std::string>& notes);
  // Reads the previewed file again after it changed on disk. A failure is reported without clearing an earlier one.
  void reload_preview();
  // Shows the file at `path` in the preview: its text in the text box, and its table, picture or report page.
  void show_preview(const QString& path);
  // Brings forward the page that shows the current file, or the text box while "Text" is down.
  void show_preview_page();

  // What a status bar message is: progress and results (plain), a note (amber) or a failure (red).
  enum class Status { Info, Note, Error };
  void show_status(const QString& text, Status kind);

  // Runs one slot's work under the failure convention, after clearing the previous failure from the status bar.
  // While an analysis runs only the preview and the option map work; other actions wait until it has ended.
  template <class Work>
  void run_action(const char* action, Work&& work, bool while_analysing = false);
  void set_analysing(bool analysing);

  QString preview_dir_;
  std::unique_ptr<Dialogs> dialogs_;
  std::map<Option, QCheckBox*> _options;
  QCheckBox* detect_types_ = nullptr;
  QCheckBox* keep_going_ = nullptr;
  QCheckBox* check_barcodes_ = nullptr;
  QComboBox* genetic_code_ = nullptr;  // each item's data is the table's number
  QComboBox* marker_ = nullptr;        // each item's data is a pelvane::Marker
  QListWidget* filelist_ = nullptr;
  QFileSystemModel* preview_model_ = nullptr;
  QPlainTextEdit* text_browser_ = nullptr;
  QString previewed_;  // the file the preview box shows
  QStackedWidget* preview_stack_ = nullptr;
  QTableView* preview_table_ = nullptr;
  QLabel* preview_picture_ = nullptr;
  QTextBrowser* preview_report_ = nullptr;
  QToolButton* text_btn_ = nullptr;
  QLabel* preview_note_ = nullptr;
  QWidget* preview_shown_ = nullptr;  // the page that shows the current file when "Text" is up
  QFileSystemWatcher* preview_watcher_ = nullptr;
  QPushButton* cancel_btn_ = nullptr;
  QThread* worker_ = nullptr;
  std::atomic<bool> cancel_{false};
};

// The summary application: the toolkit's application object from the command line, a fresh preview directory
// that is removed when the application quits, the window and the event loop. The arguments that the toolkit does
// not take are paths for the path list. SIGINT, SIGTERM, SIGHUP and SIGQUIT quit as closing the window does, so that
// the preview directory goes too. Returns the event loop's return code; 1 when the preview directory cannot be made or
// the window cannot be built.
int main(int argc, char* argv[]);

}  // namespace kavrel
