#include "pelvane/library/gui.h"

#include <X11/Xlib.h>
#include <tcl.h>
#include <tk.h>

#include <charconv>
#include <climits>
#include <cstdlib>
#include <iostream>
#include <mutex>
#include <stdexcept>

#include "pelvane/library/error_description.h"

namespace pelvane {

namespace {

// Tcl finds its encodings and script library through this, once per process.
void init_tcl_once() {
  static std::once_flag once;
  std::call_once(once, [] {
    Tcl_FindExecutable(nullptr);
    // File names are UTF-8 as in the engine, also under the C locale, where Tcl would take them for Latin-1.
    Tcl_SetSystemEncoding(nullptr, "utf-8");
  });
}

int tcl_length(std::string_view text) {
  if (text.size() > INT_MAX) throw std::length_error("text too long for Tcl");
  return static_cast<int>(text.size());
}

// Commands made by create_command run this with their action.
int run_action(ClientData data, Tcl_Interp*, int, Tcl_Obj* const[]) {
  // Nothing may unwind through Tcl's C frames.
  try {
    (*static_cast<std::function<void()>*>(data))();
  } catch (const std::exception& e) {
    std::cerr << "pelvane: " << e.what() << '\n';
  } catch (...) {
    std::cerr << "pelvane: unknown error\n";
  }
  // An error result would reach Tk's background error dialog; the description is already on standard error.
  return TCL_OK;
}

void delete_action(ClientData data) { delete static_cast<std::function<void()>*>(data); }

std::string child_path(const Widget& parent, std::string_view name) {
  return (parent.path() == "." ? "" : parent.path()) + "." + std::string(name);
}

WidgetOptions with(WidgetOptions own, const WidgetOptions& more) {
  own.insert(own.end(), more.begin(), more.end());
  return own;
}

// The window's colours: dark text on a light grey, a blue accent, and tags that stand out without shouting.
constexpr const char* BACKGROUND = "#eff0f1";
constexpr const char* ACCENT = "#2f6fb5";
constexpr const char* ERROR_COLOUR = "#b3261e";

// The busy cursor over a widget while a run blocks the event loop; shown before the run starts.
class BusyCursor {
 public:
  explicit BusyCursor(const Widget& widget) : widget_(widget) {
    widget_.tcl().call({"tk", "busy", "hold", widget_.path()});
    widget_.tcl().call({"update", "idletasks"});
  }
  BusyCursor(const BusyCursor&) = delete;
  BusyCursor& operator=(const BusyCursor&) = delete;
  ~BusyCursor() {
    try {
      widget_.tcl().call({"tk", "busy", "forget", widget_.path()});
    } catch (const TclError&) {
      // The window is gone; so is its busy window.
    }
  }

 private:
  const Widget& widget_;
};

std::vector<std::string> spelled_names(const std::vector<FileType>& filetypes) {
  std::vector<std::string> names;
  for (FileType type : filetypes) names.emplace_back(name(type));
  return names;
}

}  // namespace

Interpreter::Interpreter() {
  init_tcl_once();
  interp_ = Tcl_CreateInterp();
  Tcl_SetVar2(interp_, "argv0", nullptr, "pelvane", TCL_GLOBAL_ONLY);
  if (Tcl_Init(interp_) != TCL_OK || Tk_Init(interp_) != TCL_OK) {
    TclError error(Tcl_GetStringResult(interp_));
    Tcl_DeleteInterp(interp_);
    throw error;
  }
  utf8_ = Tcl_GetEncoding(interp_, "utf-8");
}

Interpreter::~Interpreter() {
  Tcl_FreeEncoding(utf8_);
  Tcl_DeleteInterp(interp_);
}

// Tcl holds text in its own form of UTF-8; these convert at the border. A byte that is not valid UTF-8 arrives as
// the Latin-1 character of that byte.
std::string Interpreter::to_tcl(std::string_view utf8) const {
  Tcl_DString out;
  Tcl_ExternalToUtfDString(utf8_, utf8.data(), tcl_length(utf8), &out);
  std::string result(Tcl_DStringValue(&out), Tcl_DStringLength(&out));
  Tcl_DStringFree(&out);
  return result;
}

std::string Interpreter::from_tcl(std::string_view internal) const {
  Tcl_DString out;
  Tcl_UtfToExternalDString(utf8_, internal.data(), tcl_length(internal), &out);
  std::string result(Tcl_DStringValue(&out), Tcl_DStringLength(&out));
  Tcl_DStringFree(&out);
  return result;
}

std::string Interpreter::call(std::initializer_list<std::string_view> words) {
  return call(std::vector<std::string>(words.begin(), words.end()));
}

std::string Interpreter::call(const std::vector<std::string>& words) {
  // Every word is converted and measured before any Tcl object exists, so a failure leaves nothing behind.
  std::vector<std::string> texts;
  for (const std::string& word : words) {
    texts.push_back(to_tcl(word));
    tcl_length(texts.back());
  }
  std::vector<Tcl_Obj*> objects;
  for (const std::string& text : texts) {
    objects.push_back(Tcl_NewStringObj(text.data(), static_cast<int>(text.size())));
    Tcl_IncrRefCount(objects.back());
  }
  const int status = Tcl_EvalObjv(interp_, static_cast<int>(objects.size()), objects.data(), TCL_EVAL_GLOBAL);
  for (Tcl_Obj* object : objects) Tcl_DecrRefCount(object);
  std::string result = from_tcl(Tcl_GetStringResult(interp_));
  if (status != TCL_OK) throw TclError(result);
  return result;
}

std::string Interpreter::list(std::initializer_list<std::string_view> words) const {
  return list(std::vector<std::string>(words.begin(), words.end()));
}

std::string Interpreter::list(const std::vector<std::string>& words) const {
  Tcl_Obj* list = Tcl_NewListObj(0, nullptr);
  Tcl_IncrRefCount(list);
  for (const std::string& word : words) {
    const std::string text = to_tcl(word);
    Tcl_ListObjAppendElement(nullptr, list, Tcl_NewStringObj(text.data(), tcl_length(text)));
  }
  std::string result = from_tcl(Tcl_GetString(list));
  Tcl_DecrRefCount(list);
  return result;
}

std::string Interpreter::get_var(const std::string& name) {
  Tcl_Obj* value = Tcl_GetVar2Ex(interp_, name.c_str(), nullptr, TCL_GLOBAL_ONLY | TCL_LEAVE_ERR_MSG);
  if (value == nullptr) throw TclError(from_tcl(Tcl_GetStringResult(interp_)));
  return from_tcl(Tcl_GetString(value));
}

void Interpreter::set_var(const std::string& name, std::string_view value) {
  const std::string text = to_tcl(value);
  if (Tcl_SetVar2Ex(interp_, name.c_str(), nullptr, Tcl_NewStringObj(text.data(), tcl_length(text)),
                    TCL_GLOBAL_ONLY | TCL_LEAVE_ERR_MSG) == nullptr) {
    throw TclError(from_tcl(Tcl_GetStringResult(interp_)));
  }
}

Command Interpreter::create_command(const std::string& name, std::function<void()> action) {
  auto* data = new std::function<void()>(std::move(action));
  return Command(interp_, Tcl_CreateObjCommand(interp_, name.c_str(), run_action, data, delete_action));
}

void Interpreter::run_event_loop() {
  while (Tk_MainWindow(interp_) != nullptr) Tcl_DoOneEvent(0);
}

std::string Interpreter::x_resources() const {
  const Tk_Window main = Tk_MainWindow(interp_);
  if (main == nullptr) return "";
  const char* resources = XResourceManagerString(Tk_Display(main));
  return resources == nullptr ? "" : resources;
}

Command::~Command() {
  if (interp_ != nullptr) Tcl_DeleteCommandFromToken(interp_, token_);
}

Variable::Variable(Interpreter& tcl, std::string name, std::string_view value) : tcl_(tcl), name_(std::move(name)) {
  set(value);
}

Widget::Widget(const Widget& parent, std::string_view name, std::string_view type, const WidgetOptions& options)
    : tcl_(parent.tcl()), path_(child_path(parent, name)) {
  std::vector<std::string> words{std::string(type), path_};
  words.insert(words.end(), options.begin(), options.end());
  tcl_.call(words);
}

std::string Widget::call(std::initializer_list<std::string_view> words) const {
  std::vector<std::string> command{path_};
  command.insert(command.end(), words.begin(), words.end());
  return tcl_.call(command);
}

void Widget::pack(std::initializer_list<std::string_view> options) const {
  std::vector<std::string> command{"pack", path_};
  command.insert(command.end(), options.begin(), options.end());
  tcl_.call(command);
}

FiletypeBox::FiletypeBox(const Widget& parent, std::string_view name, std::vector<FileType> filetypes,
                         const WidgetOptions& options)
    : Widget(parent, name, "ttk::combobox",
             with({"-state", "readonly", "-values", parent.tcl().list(spelled_names(filetypes))}, options)),
      filetypes(std::move(filetypes)) {
  call({"current", "0"});
}

FileType FiletypeBox::selected() const {
  // -1 when no entry is selected, which at() refuses.
  return filetypes.at(static_cast<std::size_t>(std::stol(call({"current"}))));
}

FileSelector::FileSelector(const Widget& parent, std::string_view name, std::string_view text,
                           std::vector<FileType> filetypes, const WidgetOptions& options)
    : Widget(parent, name, "ttk::frame", options),
      name_var(tcl(), "name_var" + path(), ""),
      button(*this, "browse", "ttk::button",
             {"-text", std::string(text), "-width", std::to_string(BUTTON_WIDTH), "-command",
              tcl().list({"browse" + path()})}),
      entry(*this, "entry", "ttk::entry", {"-textvariable", name_var.name(), "-width", std::to_string(ENTRY_WIDTH)}),
      filetype_box(*this, "filetype", std::move(filetypes), {"-width", std::to_string(FILETYPE_BOX_WIDTH)}),
      browse_command_(tcl().create_command("browse" + path(), [this] { browse(); })) {
  button.pack({"-side", "left"});
  entry.pack({"-side", "left", "-expand", "1", "-fill", "x"});
  filetype_box.pack({"-side", "left"});
}

void FileSelector::browse() {
  const std::string chosen = tcl().call({"tk_getOpenFile"});
  // The window under the dialog is drawn again before anything else happens.
  tcl().call({"update", "idletasks"});
  if (!chosen.empty()) name_var.set(chosen);
}

std::pair<std::string, FileType> FileSelector::get() const { return {name_var.get(), filetype_box.selected()}; }

FileSelection FileSelector::get_path() const {
  auto [text, filetype] = get();
  if (text.empty()) return {std::nullopt, filetype};
  return {std::filesystem::path(std::move(text)), filetype};
}

FileSelectorsFrame::FileSelectorsFrame(const Widget& parent, std::string_view name, const WidgetOptions& options)
    : Widget(parent, name, "ttk::frame", options),
      _query_file(*this, "query", "Select query file",
                  {FileType::Tab, FileType::Fasta, FileType::Genbank, FileType::Phylip, FileType::Nexus,
                   FileType::Clustal, FileType::Fastq}),
      // Set before the check button exists: a button on an unset variable shows the undecided look.
      _query_aligned(tcl(), "query_aligned" + path(), "0"),
      aligned_button(*this, "aligned", "ttk::checkbutton",
                     {"-text", "Already aligned", "-variable", _query_aligned.name()}),
      _reference_files{FileSelector(*this, "reference1", "Select reference file 1", {FileType::Tab, FileType::Fasta}),
                       FileSelector(*this, "reference2", "Select reference file 2", {FileType::Tab, FileType::Fasta})},
      _tree_file(*this, "tree", "Select tree file", {FileType::Newick}) {
  aligned_button.pack({"-side", "right", "-anchor", "n"});
  for (const FileSelector* selector : {&_query_file, &_reference_files[0], &_reference_files[1], &_tree_file}) {
    selector->pack({"-side", "top", "-fill", "x", "-expand", "1"});
  }
}

FileSelection FileSelectorsFrame::query_file() const { return _query_file.get_path(); }

bool FileSelectorsFrame::query_aligned() const { return _query_aligned.get() == "1"; }

std::array<FileSelection, 2> FileSelectorsFrame::reference_files() const {
  return {_reference_files[0].get_path(), _reference_files[1].get_path()};
}

PelvaneGUI::PelvaneGUI(const Widget& parent, std::string_view name, const WidgetOptions& options)
    : Widget(parent, name, "ttk::frame", options),
      files(*this, "files"),
      buttons_frame(buttons()),
      output(*this, "output", "text", {"-height", "10", "-width", "30"}),
      scroll_bar(*this, "scroll", "ttk::scrollbar",
                 {"-orient", "vertical", "-command", tcl().list({output.path(), "yview"})}),
      status_frame(*this, "status", "ttk::frame"),
      status(status_frame, "message", "ttk::label", {"-foreground", ERROR_COLOUR}),
      save_button(
          status_frame, "save", "ttk::button",
          {"-text", "Save output\u2026", "-state", "disabled", "-command", tcl().list({"save_output" + path()})}),
      level1_command_(tcl().create_command("run_level1" + path(), [this] { run_level1(); })),
      level2_command_(tcl().create_command("run_level2" + path(), [this] { run_level2(); })),
      level3_command_(tcl().create_command("run_level3" + path(), [this] { run_level3(); })),
      save_command_(tcl().create_command("save_output" + path(), [this] { save_output(); })) {
  output.call({"configure", "-yscrollcommand", tcl().list({scroll_bar.path(), "set"}), "-wrap", "word", "-background",
               "white", "-borderwidth", "1", "-relief", "solid", "-padx", "6", "-pady", "4"});
  // Tags colour the text; they never change it.
  tcl().call({"font", "create", "pelvane_bold"});
  for (const char* option : {"-family", "-size"})
    tcl().call({"font", "configure", "pelvane_bold", option, tcl().call({"font", "actual", "TkFixedFont", option})});
  tcl().call({"font", "configure", "pelvane_bold", "-weight", "bold"});
  output.call({"tag", "configure", "file", "-foreground", ACCENT, "-font", "pelvane_bold"});
  output.call({"tag", "configure", "finding", "-foreground", ERROR_COLOUR, "-background", "#fdecea"});
  output.call({"tag", "configure", "completed", "-foreground", "#1e6b34", "-font", "pelvane_bold"});
  output.call({"tag", "configure", "note", "-foreground", "#6b4e00", "-background", "#fff4d6"});
  output.call({"tag", "configure", "long", "-wrap", "none"});
  for (const FileSelector* selector :
       {&files._query_file, &files._reference_files[0], &files._reference_files[1], &files._tree_file})
    tcl().call({"bind", selector->entry.path(), "<Return>", tcl().list({"run_level1" + path()})});

  status_frame.pack({"-side", "bottom", "-fill", "x"});
  save_button.pack({"-side", "right"});
  status.pack({"-side", "left", "-fill", "x", "-expand", "1"});
  // Only the output area expands: it takes every pixel the window gains.
  files.pack({"-side", "left", "-anchor", "n"});
  buttons_frame.pack({"-side", "left", "-fill", "y"});
  output.pack({"-side", "left", "-fill", "both", "-expand", "1"});
  scroll_bar.pack({"-side", "left", "-fill", "y"});
}

Widget PelvaneGUI::buttons() {
  Widget frame(*this, "buttons", "ttk::frame");
  // The outer two expand, so the three stay together in the middle of the column.
  Widget(frame, "level1", "ttk::button",
         {"-text", "Run level 1 diagnostic", "-command", tcl().list({"run_level1" + path()})})
      .pack({"-side", "top", "-expand", "1", "-anchor", "s"});
  Widget(frame, "level2", "ttk::button",
         {"-text", "Run level 2 diagnostic", "-command", tcl().list({"run_level2" + path()})})
      .pack({"-side", "top"});
  Widget(frame, "level3", "ttk::button",
         {"-text", "Run level 3 diagnostic", "-command", tcl().list({"run_level3" + path()})})
      .pack({"-side", "top", "-expand", "1", "-anchor", "n"});
  return frame;
}

void PelvaneGUI::run_level1() { run(Level::One); }

void PelvaneGUI::run_level2() { run(Level::Two); }

void PelvaneGUI::run_level3() { run(Level::Three); }

void PelvaneGUI::run(Level level) {
  clear_output();
  set_status("");
  const BusyCursor busy(*this);
  const std::array<FileSelection, 2> references = files.reference_files();
  last_output_.reset();
  ShownOutput& shown = last_output_.emplace(SHOWN_LIMIT);
  // The run's text unchanged, each part under its tag, and the file being checked, for an error's description.
  struct Tagged : DiagnosticOutput {
    explicit Tagged(ShownOutput& shown) : shown(&shown) {}
    void write(std::string_view text) override { shown->write(text, tag); }
    ShownOutput* shown;
    std::string_view tag;
  } tagged(shown);
  struct Listener : DiagnosticText {
    explicit Listener(Tagged& tagged) : DiagnosticText(tagged), tagged(&tagged) {}
    void file_started(FileRole role, FileType filetype, const std::filesystem::path& path) override {
      current = path;
      tagged->tag = "file";
      DiagnosticText::file_started(role, filetype, path);
    }
    // As DiagnosticText writes it, with the tag on the message's line and not on the empty line after it.
    void message(const Message& message) override {
      tagged->tag = is_finding(message) ? "finding" : "";
      render_in_pieces(message, " detected.\n", [this](std::string_view piece) { tagged->write(piece); });
      tagged->tag = "";
      tagged->write("\n");
    }
    void completed(Level level) override {
      tagged->tag = "completed";
      DiagnosticText::completed(level);
    }
    Tagged* tagged;
    std::filesystem::path current;
  } listener(tagged);
  // All in one insert: Tk's text widget puts a later insert at "end" within a line of more than a million
  // characters, not after it.
  const auto finish = [&] {
    std::vector<TaggedText> parts = shown.head();
    if (shown.cut()) {
      parts.push_back({"\n\n\u2026 The output is " + megabytes(shown.size()) + "; its first " +
                           megabytes(shown.head_size()) + " show here. \u201cSave output\u2026\u201d writes all of it.",
                       "note"});
    }
    show(parts);
    save_button.call({"state", shown.size() > 0 ? "!disabled" : "disabled"});
  };
  try {
    run_diagnostic(level, files.query_file(), files.query_aligned(), references, listener);
  } catch (const std::exception& error) {
    const std::string description = describe_error(error, listener.current);
    finish();
    set_status(description);
    throw std::runtime_error(description);
  }
  finish();
}

void PelvaneGUI::show(const std::vector<TaggedText>& parts) {
  if (parts.empty()) return;
  // The length of each line of the whole text, whichever parts it spans.
  std::vector<std::size_t> lengths{0};
  for (const TaggedText& part : parts) {
    for (const char c : part.text) {
      if (c == '\n')
        lengths.push_back(0);
      else
        ++lengths.back();
    }
  }
  // Each part as pieces of whole lines that are all long or all not, a long line's piece tagged "long" as well.
  std::vector<std::string> words{output.path(), "insert", "end"};
  std::size_t line = 0;
  for (const TaggedText& part : parts) {
    std::string_view text = part.text;
    while (!text.empty()) {
      const bool long_line = lengths[line] > LONG_LINE;
      std::size_t size = 0;
      while (size < text.size() && (lengths[line] > LONG_LINE) == long_line) {
        const std::size_t end = text.find('\n', size);
        size = end == std::string_view::npos ? text.size() : end + 1;
        if (end != std::string_view::npos) ++line;
      }
      words.emplace_back(text.substr(0, size));
      words.push_back(!long_line ? part.tag : part.tag.empty() ? "long" : tcl().list({part.tag, "long"}));
      text.remove_prefix(size);
    }
  }
  tcl().call(words);
}

void PelvaneGUI::set_status(std::string_view text) { status.call({"configure", "-text", text}); }

void PelvaneGUI::clear_output() { output.call({"delete", "1.0", "end"}); }

void PelvaneGUI::write(std::string_view text) { output.call({"insert", "end", text}); }

void PelvaneGUI::save_output() {
  const std::string chosen = tcl().call({"tk_getSaveFile", "-initialfile", "pelvane-output.txt"});
  // Writing hundreds of MB blocks the event loop: the window under the dialog is drawn again first.
  tcl().call({"update", "idletasks"});
  if (chosen.empty()) return;
  try {
    save_output(chosen);
  } catch (const std::exception& error) {
    set_status(error.what());
    throw;
  }
}

void PelvaneGUI::save_output(const std::filesystem::path& path) {
  if (last_output_) last_output_->save(path);
}

PelvaneWindow::PelvaneWindow(Interpreter& tcl)
    : Widget(tcl, "."), gui(*this, "pelvane"), finish_command_(tcl.create_command("finish", [this] { finish(); })) {
  tcl.call({"ttk::style", "theme", "use", "clam"});
  tcl.call({"ttk::style", "configure", ".", "-background", BACKGROUND});
  tcl.call({"ttk::style", "map", "TButton", "-background", tcl.list({"active", "#dde6f0"})});
  tcl.call({"ttk::style", "configure", "TButton", "-padding", "6 3"});
  tcl.call({"ttk::style", "configure", "TCheckbutton", "-indicatorbackground", "white"});
  tcl.call({"ttk::style", "map", "TCheckbutton", "-indicatorbackground", tcl.list({"selected", ACCENT})});
  tcl.call({path(), "configure", "-background", BACKGROUND});
  // Tk sizes its fonts in pixels; with the desktop's DPI they become points and scale with it.
  double scale = 1.0;
  if (const auto dpi = xft_dpi(tcl.x_resources())) {
    scale = *dpi / 96.0;
    tcl.call({"tk", "scaling", std::to_string(*dpi / 72.0)});
    for (const char* font : {"TkDefaultFont", "TkTextFont", "TkFixedFont", "TkMenuFont", "TkHeadingFont",
                             "TkCaptionFont", "TkSmallCaptionFont", "TkIconFont", "TkTooltipFont", "pelvane_bold"}) {
      const int pixels = std::abs(std::stoi(tcl.call({"font", "actual", font, "-size"})));
      tcl.call({"font", "configure", font, "-size", std::to_string(pixels * 3 / 4)});
    }
  }
  // Wide enough for the selectors and the lines of a two-file level-1 run side by side.
  tcl.call({"wm", "geometry", path(), std::to_string(int(1400 * scale)) + "x" + std::to_string(int(340 * scale))});
  tcl.call({"wm", "title", path(), "Pelvane"});
  tcl.call({"wm", "protocol", path(), "WM_DELETE_WINDOW", "finish"});
  gui.pack({"-fill", "both", "-expand", "1"});
  // No smaller than the controls need: the packer takes space from the last packed first, and the run buttons would
  // go before the output area.
  tcl.call({"update", "idletasks"});
  tcl.call(
      {"wm", "minsize", path(), tcl.call({"winfo", "reqwidth", path()}), tcl.call({"winfo", "reqheight", path()})});
}

void PelvaneWindow::finish() { tcl().call({"destroy", path()}); }

std::optional<double> xft_dpi(std::string_view resources) {
  for (std::size_t start = 0; start < resources.size();) {
    std::size_t end = resources.find('\n', start);
    if (end == std::string_view::npos) end = resources.size();
    std::string_view line = resources.substr(start, end - start);
    start = end + 1;
    if (!line.starts_with("Xft.dpi:")) continue;
    line.remove_prefix(8);
    while (!line.empty() && (line.front() == ' ' || line.front() == '\t')) line.remove_prefix(1);
    double dpi = 0;
    const auto [rest, ec] = std::from_chars(line.data(), line.data() + line.size(), dpi);
    if (ec == std::errc() && dpi > 0) return dpi;
  }
  return std::nullopt;
}

void launch_gui() {
  Interpreter tcl;
  PelvaneWindow window(tcl);
  tcl.run_event_loop();
}

int main(int, char*[]) {
  try {
    launch_gui();
    return 0;
  } catch (const std::exception& e) {
    std::cerr << "pelvane: " << e.what() << '\n';
    return 1;
  }
}

}  // namespace pelvane
