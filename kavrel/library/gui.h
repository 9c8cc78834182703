// The summary window: the user lists input files and folders, runs the analysis into summary.txt in the preview
// directory, reads the files of that directory and saves them elsewhere. Every widget comes from the form file
// ui/kavrel.ui, loaded at run time into the window itself.
#pragma once

#include <QMainWindow>
#include <QString>
#include <QStringList>
#include <filesystem>
#include <map>
#include <memory>
#include <ranges>
#include <stdexcept>
#include <vector>

#include "kavrel/library/options.h"
#include "kavrel/library/path_list_item.h"
#include "kavrel/library/ui_loader.h"

QT_BEGIN_NAMESPACE
class QCheckBox;
class QFileSystemModel;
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
  // A folder dialog without parent: the chosen folder, empty when cancelled.
  virtual QString existing_directory() = 0;
  // A save-file dialog without parent: the chosen path, empty when cancelled.
  virtual QString save_file_name() = 0;
};

// The toolkit's own dialogs, without caption, start folder or filter.
class QtDialogs final : public Dialogs {
 public:
  QStringList open_file_names(QWidget* parent) override;
  QString existing_directory() override;
  QString save_file_name() override;
};

// An error in a slot ends that slot, goes to standard error and stays in the status bar until the next action.
class KavrelMainWindow : public QMainWindow, public UiMembers {
  Q_OBJECT

 public:
  // Builds the window from the form at `ui_file` around the existing folder `preview_dir`, which it never creates
  // or removes. Throws FormError when the form cannot be loaded or lacks a widget the window needs.
  explicit KavrelMainWindow(const QString& preview_dir,
                            std::unique_ptr<Dialogs> dialogs = std::make_unique<QtDialogs>(),
                            const QString& ui_file = default_ui_file());

  // The form the window is built from: ui/kavrel.ui of the package melvorin.kavrel.
  static QString default_ui_file();

  const QString& preview_dir() const { return preview_dir_; }
  QListWidget* filelist() const { return filelist_; }
  QFileSystemModel* preview_model() const { return preview_model_; }
  QPlainTextEdit* text_browser() const { return text_browser_; }

  // Whether each option box is ticked, in declaration order.
  std::map<Option, bool> options() const;

  // Appends an item for `path` to the path list; the same path may stand there any number of times.
  void add_path(const QString& path);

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
  // Replaces the preview box's text with that of the file at `index`, read strictly in the system encoding. An
  // invalid index (no current entry) leaves the box as it is.
  void view_file_at_index(const QModelIndex& index);
  // Writes summary.txt into the preview directory from the paths of the path list.
  void analyze();
  // Copies the current preview file, contents and permission bits, to a path chosen in a save dialog.
  void save_file();
  // Copies every regular file of the preview directory into a folder chosen in a folder dialog.
  void save_all();

 private:
  void load_ui(const QString& ui_file);
  void set_logos_and_icons();
  void collect_options_checkboxes();
  void connect_filelist_buttons();
  void connect_preview();
  std::vector<PathListItem*> path_items() const;

  // Runs one slot's work under the failure convention, after clearing the previous failure from the status bar.
  template <class Work>
  void run_action(const char* action, Work&& work);

  QString preview_dir_;
  std::unique_ptr<Dialogs> dialogs_;
  std::map<Option, QCheckBox*> _options;
  QListWidget* filelist_ = nullptr;
  QFileSystemModel* preview_model_ = nullptr;
  QPlainTextEdit* text_browser_ = nullptr;
};

// The summary application: the toolkit's application object from the command line, a fresh preview directory
// that is removed when the application quits, the window and the event loop. Returns the event loop's return code;
// 1 when the preview directory cannot be made or the window cannot be built.
int main(int argc, char* argv[]);

}  // namespace kavrel
