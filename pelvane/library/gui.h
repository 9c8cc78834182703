// The diagnostic window: Tk with its themed widgets, driven through the Tcl C API. The user names a query file and
// two reference files, picks their types, and runs the level-1 or level-2 diagnostic; the text shows in the output
// area. Texts reach Tk only as values in argument vectors, never pasted into a script, so nothing a file or a path
// holds runs as a Tcl command.
//
//   Interpreter tcl;                     // a Tcl interpreter with Tk, on the display of $DISPLAY
//   PelvaneWindow window(tcl);              // the root window "Pelvane" with its PelvaneGUI
//   tcl.run_event_loop();                // until the window is closed
#pragma once

#include <array>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <initializer_list>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "pelvane/library/diagnostic_run.h"
#include "pelvane/library/filetypes.h"
#include "pelvane/library/shown_output.h"

struct Tcl_Interp;
struct Tcl_Command_;
struct Tcl_Encoding_;

namespace pelvane {

// A Tcl command or a Tk start that failed; what() is the interpreter's error message.
class TclError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class Command;

// A Tcl interpreter with Tk loaded, its root window on the display. File names are UTF-8 whatever the locale, as in
// the engine. Not copyable; it must outlive every widget and command made in it.
class Interpreter {
 public:
  // Throws TclError when Tcl or Tk cannot start (no display, say).
  Interpreter();
  Interpreter(const Interpreter&) = delete;
  Interpreter& operator=(const Interpreter&) = delete;
  ~Interpreter();

  // Runs one command given as words, each passed as one value: no word is parsed as script. Returns the result;
  // throws TclError.
  std::string call(std::initializer_list<std::string_view> words);
  std::string call(const std::vector<std::string>& words);

  // A Tcl list of the words, for options that take a list or a command prefix.
  std::string list(std::initializer_list<std::string_view> words) const;
  std::string list(const std::vector<std::string>& words) const;

  std::string get_var(const std::string& name);
  void set_var(const std::string& name, std::string_view value);

  // Makes `action` the Tcl command `name`. An exception from `action` stops at the command: its description goes to
  // standard error as "pelvane: <what()>" and the command returns normally, so the window goes on running.
  Command create_command(const std::string& name, std::function<void()> action);

  // Handles events until the root window has been destroyed.
  void run_event_loop();

  // The X resources of the display (RESOURCE_MANAGER), as `xrdb -query` lists them.
  std::string x_resources() const;

 private:
  std::string from_tcl(std::string_view internal) const;
  std::string to_tcl(std::string_view utf8) const;

  Tcl_Interp* interp_;
  Tcl_Encoding_* utf8_;
};

// A Tcl command made by create_command; it goes with this object. Move-only.
class Command {
 public:
  Command(Command&& other) noexcept : interp_(std::exchange(other.interp_, nullptr)), token_(other.token_) {}
  Command& operator=(Command&&) = delete;
  ~Command();

 private:
  friend class Interpreter;
  Command(Tcl_Interp* interp, Tcl_Command_* token) : interp_(interp), token_(token) {}
  Tcl_Interp* interp_;
  Tcl_Command_* token_;
};

// A global Tcl variable, made with its first value.
class Variable {
 public:
  Variable(Interpreter& tcl, std::string name, std::string_view value);

  const std::string& name() const { return name_; }
  std::string get() const { return tcl_.get_var(name_); }
  void set(std::string_view value) const { tcl_.set_var(name_, value); }

 private:
  Interpreter& tcl_;
  std::string name_;
};

// Option and value pairs for a widget's creation: {"-width", "10"}.
using WidgetOptions = std::vector<std::string>;

// A Tk widget known by its path name. Tk owns the window; it goes with its parent.
class Widget {
 public:
  // An existing widget: Widget(tcl, ".") is the root window.
  Widget(Interpreter& tcl, std::string path) : tcl_(tcl), path_(std::move(path)) {}
  // Creates a widget of the class command `type` ("ttk::frame", "text", …) named `name` inside `parent`.
  Widget(const Widget& parent, std::string_view name, std::string_view type, const WidgetOptions& options = {});

  Interpreter& tcl() const { return tcl_; }
  const std::string& path() const { return path_; }

  // Runs the widget's own command with these words: call({"insert", "end", text}).
  std::string call(std::initializer_list<std::string_view> words) const;
  // Packs the widget into its parent with these options.
  void pack(std::initializer_list<std::string_view> options) const;

 private:
  Interpreter& tcl_;
  std::string path_;
};

// A readonly themed combo box whose entries are the spelled names of `filetypes`, the first one selected.
class FiletypeBox : public Widget {
 public:
  FiletypeBox(const Widget& parent, std::string_view name, std::vector<FileType> filetypes,
              const WidgetOptions& options = {});

  // The type at the position of the selected entry.
  FileType selected() const;

  const std::vector<FileType> filetypes;
};

// A themed frame with a button that opens the file dialog, an entry for the path and a FiletypeBox.
class FileSelector : public Widget {
 public:
  static constexpr int BUTTON_WIDTH = 25;
  static constexpr int FILETYPE_BOX_WIDTH = 10;

  FileSelector(const Widget& parent, std::string_view name, std::string_view text, std::vector<FileType> filetypes,
               const WidgetOptions& options = {});
  FileSelector(const FileSelector&) = delete;
  FileSelector& operator=(const FileSelector&) = delete;

  // Asks tk_getOpenFile for one existing file; a chosen path replaces the entry's text, a cancel leaves it.
  void browse();
  // The entry's text and the selected type.
  std::pair<std::string, FileType> get() const;
  // The entry's text as a path, none when the text is empty, and the selected type.
  FileSelection get_path() const;

  // The widgets, in the order they are made, which is the order keyboard focus moves through them.
  const Variable name_var;  // the entry's text
  const Widget button;
  const Widget entry;
  FiletypeBox filetype_box;

 private:
  Command browse_command_;
};

// The four file selectors and the "Already aligned" check button of the query file.
class FileSelectorsFrame : public Widget {
 public:
  FileSelectorsFrame(const Widget& parent, std::string_view name, const WidgetOptions& options = {});

  FileSelection query_file() const;
  bool query_aligned() const;
  // Reference selector 1 first.
  std::array<FileSelection, 2> reference_files() const;

  // The widgets, in the order they are made, which is the order keyboard focus moves through them.
  FileSelector _query_file;
  const Variable _query_aligned;  // the "Already aligned" flag: "0" or "1"
  const Widget aligned_button;
  std::array<FileSelector, 2> _reference_files;
  FileSelector _tree_file;
};

// The window's content: the file selectors, the two run buttons, the output area with its scroll bar, and a status
// line beneath them with the "Save output…" button. It is the writer of the runs.
//
// A run's text shows unchanged, marked by text tags only: "file" on a "File …:" line, "finding" on each message that
// is a finding, "completed" on "Level N completed.". A run whose text passes SHOWN_LIMIT bytes shows its head,
// then a note tagged "note"; "Save output…" writes the whole text of the last run to a file. An error that ends a
// run shows in the status line, tagged "error", as well as on standard error.
class PelvaneGUI : public Widget, public DiagnosticOutput {
 public:
  // A text widget lays out each line whole: past a few MB of long lines it takes seconds to show or scroll.
  // The head shows at the end of the run, in one insert.
  static constexpr std::size_t SHOWN_LIMIT = std::size_t{2} << 20;

  PelvaneGUI(const Widget& parent, std::string_view name, const WidgetOptions& options = {});
  PelvaneGUI(const PelvaneGUI&) = delete;
  PelvaneGUI& operator=(const PelvaneGUI&) = delete;

  // Builds the frame with the "Run level 1 diagnostic", "Run level 2 diagnostic" and "Run level 3 diagnostic"
  // buttons.
  Widget buttons();

  // Clear the output and the status line, then run the diagnostic under a busy cursor and write its text there. An
  // error that a check lets through shows in the status line and passes to the caller as a std::runtime_error
  // that describes it with its file (describe_error), and leaves the output as written so far.
  void run_level1();
  void run_level2();
  void run_level3();

  void clear_output();
  void write(std::string_view text) override;

  // Asks for a file with the save dialog and writes the last run's whole text there; a cancel writes nothing.
  void save_output();
  // Writes the last run's whole text to `path`, as pelvane-check prints it but for its last line end.
  void save_output(const std::filesystem::path& path);

  // The widgets, in the order they are made.
  FileSelectorsFrame files;
  const Widget buttons_frame;
  const Widget output;
  const Widget scroll_bar;
  const Widget status_frame;
  const Widget status;       // a label: the error that ended the last run, or what went wrong saving
  const Widget save_button;  // "Save output…", enabled once a run has written something

 private:
  void run(Level level);
  void show(const std::vector<TaggedText>& parts);
  void set_status(std::string_view text);

  std::optional<ShownOutput> last_output_;
  Command level1_command_;
  Command level2_command_;
  Command level3_command_;
  Command save_command_;
};

// The root window as the program shows it: titled "Pelvane", filled by a PelvaneGUI, and closed by finish when the
// window manager asks. It takes the "clam" theme with the program's colours and, when the X resources give
// "Xft.dpi", scales the fonts and its start size to it.
class PelvaneWindow : public Widget {
 public:
  explicit PelvaneWindow(Interpreter& tcl);
  PelvaneWindow(const PelvaneWindow&) = delete;
  PelvaneWindow& operator=(const PelvaneWindow&) = delete;

  // Destroys the root window and everything in it, which ends the event loop.
  void finish();

  PelvaneGUI gui;

 private:
  Command finish_command_;
};

// The value of "Xft.dpi" in X resources as `xrdb -query` lists them, when it is a positive number.
std::optional<double> xft_dpi(std::string_view resources);

// Builds the window and handles its events until it is closed.
void launch_gui();

// Runs launch_gui; the window takes no arguments. Returns 0 when the window was closed, or 1 after writing
// "pelvane: <what()>" to standard error when the window could not start.
int main(int argc, char* argv[]);

}  // namespace pelvane
