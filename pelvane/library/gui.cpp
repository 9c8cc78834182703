#include "pelvane/library/gui.h"

#include <tcl.h>
#include <tk.h>

#include <climits>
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
      entry(*this, "entry", "ttk::entry", {"-textvariable", name_var.name()}),
      filetype_box(*this, "filetype", std::move(filetypes), {"-width", std::to_string(FILETYPE_BOX_WIDTH)}),
      browse_command_(tcl().create_command("browse" + path(), [this] { browse(); })) {
  button.pack({"-side", "left"});
  entry.pack({"-side", "left", "-expand", "1", "-fill", "x"});
  filetype_box.pack({"-side", "left"});
}

void FileSelector::browse() {
  const std::string chosen = tcl().call({"tk_getOpenFile"});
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
      _query_file(*this, "query", "Select query file", {FileType::Tab, FileType::Fasta, FileType::Genbank}),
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
      level1_command_(tcl().create_command("run_level1" + path(), [this] { run_level1(); })),
      level2_command_(tcl().create_command("run_level2" + path(), [this] { run_level2(); })) {
  output.call({"configure", "-yscrollcommand", tcl().list({scroll_bar.path(), "set"})});
  files.pack({"-side", "left", "-fill", "x", "-expand", "1", "-anchor", "n"});
  buttons_frame.pack({"-side", "left", "-fill", "y"});
  output.pack({"-side", "left", "-fill", "both", "-expand", "1"});
  scroll_bar.pack({"-side", "left", "-fill", "y"});
}

Widget PelvaneGUI::buttons() {
  Widget frame(*this, "buttons", "ttk::frame");
  // Both expand, so the two meet in the middle of the column.
  Widget(frame, "level1", "ttk::button",
         {"-text", "Run level 1 diagnostic", "-command", tcl().list({"run_level1" + path()})})
      .pack({"-side", "top", "-expand", "1", "-anchor", "s"});
  Widget(frame, "level2", "ttk::button",
         {"-text", "Run level 2 diagnostic", "-command", tcl().list({"run_level2" + path()})})
      .pack({"-side", "top", "-expand", "1", "-anchor", "n"});
  return frame;
}

void PelvaneGUI::run_level1() { run(Level::One); }

void PelvaneGUI::run_level2() { run(Level::Two); }

void PelvaneGUI::run(Level level) {
  clear_output();
  const std::array<FileSelection, 2> references = files.reference_files();
  // The text as described, and the file being checked, for an error's description.
  struct Listener : DiagnosticText {
    using DiagnosticText::DiagnosticText;
    void file_started(FileRole role, FileType filetype, const std::filesystem::path& path) override {
      current = path;
      DiagnosticText::file_started(role, filetype, path);
    }
    std::filesystem::path current;
  } listener(*this);
  try {
    run_diagnostic(level, files.query_file(), files.query_aligned(), references, listener);
  } catch (const std::exception& error) {
    throw std::runtime_error(describe_error(error, listener.current));
  }
}

void PelvaneGUI::clear_output() { output.call({"delete", "1.0", "end"}); }

void PelvaneGUI::write(std::string_view text) { output.call({"insert", "end", text}); }

PelvaneWindow::PelvaneWindow(Interpreter& tcl)
    : Widget(tcl, "."), gui(*this, "pelvane"), finish_command_(tcl.create_command("finish", [this] { finish(); })) {
  tcl.call({"wm", "title", path(), "Pelvane"});
  tcl.call({"wm", "protocol", path(), "WM_DELETE_WINDOW", "finish"});
  gui.pack({"-fill", "both", "-expand", "1"});
}

void PelvaneWindow::finish() { tcl().call({"destroy", path()}); }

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
