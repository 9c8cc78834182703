// The diagnostic window under a real Tk on a display (xvfb-run): the tests drive it through the interpreter as a
// user would, and read the widgets back through Tk's own introspection.
#include "pelvane/library/gui.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "pelvane/tests/test_files.h"
#include "pelvane/tests/x_close.h"

// Checks the window's layout, its file selectors and its diagnostic runs inside the test process,
// then starts the built program as a child and judges it by exit status and standard error. One
// fixture gives each of its tests a fresh interpreter with a window built on it; a second, derived
// from it, adds small FASTA files in a temporary folder. A run test fills selectors, presses a
// level button and compares the whole output text, so the wording and blank lines of the reports
// are fixed here too. The order matters: a press reads the entries as they stand at that moment,
// and standard error has to be captured before the press that writes to it.
extern char** environ;

namespace pelvane {
namespace {

// Tk path names, which must match the names the window gives its widgets: a selector is a frame,
// and the tests reach its parts by appending .browse, .entry or .filetype.
constexpr const char* QUERY = ".pelvane.files.query";
constexpr const char* REFERENCE1 = ".pelvane.files.reference1";
constexpr const char* REFERENCE2 = ".pelvane.files.reference2";
constexpr const char* ALIGNED = ".pelvane.files.aligned";
constexpr const char* LEVEL1 = ".pelvane.buttons.level1";
constexpr const char* LEVEL2 = ".pelvane.buttons.level2";
constexpr const char* LEVEL3 = ".pelvane.buttons.level3";

// Base fixture without files of its own. GoogleTest builds a new object for each test, so no entry
// text, check mark or output carries over from one test to the next.
class DiagnosticWindow : public ::testing::Test {
 protected:
  // Types the path into a selector's entry and picks the type from its box.
  void fill(const std::string& selector, const std::string& text, const std::string& type) {
    // Emptying the entry first makes a second fill replace the path; insert alone would put the
    // new text in front of the old.
    tcl.call({selector + ".entry", "delete", "0", "end"});
    tcl.call({selector + ".entry", "insert", "0", text});
    // The set command of a ttk combobox works in the readonly state as well and does not compare
    // the value with the box's list, so a misspelt type would not be refused here.
    tcl.call({selector + ".filetype", "set", type});
  }

  // Presses a run button and returns the output area's text.
  std::string press(const char* button) {
    // Invoke runs the button's command before it returns, so the output read next is that of the
    // finished run and no event loop is needed.
    tcl.call({button, "invoke"});
    return output();
  }

  // A Tk text widget keeps a newline of its own after the last character; end-1c leaves it out, so
  // an empty area reads as "" and not as "\n".
  std::string output() { return tcl.call({".pelvane.output", "get", "1.0", "end-1c"}); }

  // Declared before the window because the window is built on it; members are destroyed in reverse
  // order, so the interpreter also outlives the window.
  Interpreter tcl;
  PelvaneWindow window{tcl};
};

TEST_F(DiagnosticWindow, ChildrenInCreationOrder) {
  // Tk answers with the children in stacking order, which is creation order as long as no widget
  // is raised or lowered. The answer is a Tcl list, and these paths need no quoting, so it
  // compares as plain text joined by single spaces.
  const struct {
    std::string parent;
    std::string children;
  } trees[] = {
      {".", ".pelvane"},
      {".pelvane", ".pelvane.files .pelvane.buttons .pelvane.output .pelvane.scroll .pelvane.status"},
      {".pelvane.status", ".pelvane.status.message .pelvane.status.save"},
      {".pelvane.files",
       ".pelvane.files.query .pelvane.files.aligned .pelvane.files.reference1 .pelvane.files.reference2 "
       ".pelvane.files.tree"},
      {".pelvane.files.query", ".pelvane.files.query.browse .pelvane.files.query.entry .pelvane.files.query.filetype"},
      {".pelvane.files.tree", ".pelvane.files.tree.browse .pelvane.files.tree.entry .pelvane.files.tree.filetype"},
      {".pelvane.buttons", ".pelvane.buttons.level1 .pelvane.buttons.level2 .pelvane.buttons.level3"},
  };
  for (const auto& tree : trees) {
    SCOPED_TRACE(tree.parent);
    EXPECT_EQ(tcl.call({"winfo", "children", tree.parent}), tree.children);
  }
  // The class tells a themed widget from a classic one: TButton is the ttk button, Button would be
  // the classic one. The output area is a classic Text, as ttk has no text widget.
  const struct {
    std::string path;
    std::string widget_class;
  } classes[] = {
      {".pelvane", "TFrame"},
      {".pelvane.files", "TFrame"},
      {".pelvane.buttons", "TFrame"},
      {".pelvane.output", "Text"},
      {".pelvane.scroll", "TScrollbar"},
      {".pelvane.files.query", "TFrame"},
      {ALIGNED, "TCheckbutton"},
      {".pelvane.files.query.browse", "TButton"},
      {".pelvane.files.query.entry", "TEntry"},
      {".pelvane.files.query.filetype", "TCombobox"},
      {LEVEL1, "TButton"},
      {LEVEL2, "TButton"},
      {LEVEL3, "TButton"},
  };
  for (const auto& widget : classes) {
    SCOPED_TRACE(widget.path);
    EXPECT_EQ(tcl.call({"winfo", "class", widget.path}), widget.widget_class);
  }
}

TEST_F(DiagnosticWindow, PackingOrderAndOptions) {
  // The packing order differs from the creation order above and is checked apart from it: the
  // packer hands out space in this order, so what is packed last is the first to lose room when
  // the window shrinks.
  const struct {
    std::string parent;
    std::string packed;
  } orders[] = {
      {".", ".pelvane"},
      // The status line is packed first, against the bottom, so that it spans the whole width.
      {".pelvane", ".pelvane.status .pelvane.files .pelvane.buttons .pelvane.output .pelvane.scroll"},
      {".pelvane.status", ".pelvane.status.save .pelvane.status.message"},
      // The check button is packed first, against the right edge, so the selectors stack beside it.
      {".pelvane.files",
       ".pelvane.files.aligned .pelvane.files.query .pelvane.files.reference1 .pelvane.files.reference2 "
       ".pelvane.files.tree"},
      {".pelvane.files.reference2",
       ".pelvane.files.reference2.browse .pelvane.files.reference2.entry .pelvane.files.reference2.filetype"},
      {".pelvane.buttons", ".pelvane.buttons.level1 .pelvane.buttons.level2 .pelvane.buttons.level3"},
  };
  for (const auto& order : orders) {
    SCOPED_TRACE(order.parent);
    EXPECT_EQ(tcl.call({"pack", "slaves", order.parent}), order.packed);
  }
  // The part of the pack info answer that is the same for the widgets below, in the order Tk
  // prints the options. For .pelvane the pieces join to "-in . -anchor center -expand 1 -fill both
  // -ipadx 0 -ipady 0 -padx 0 -pady 0 -side top".
  const std::string rest = " -ipadx 0 -ipady 0 -padx 0 -pady 0 -side ";
  const struct {
    std::string path;
    std::string info;
  } packs[] = {
      {".pelvane", "-in . -anchor center -expand 1 -fill both" + rest + "top"},
      {".pelvane.files", "-in .pelvane -anchor n -expand 0 -fill none" + rest + "left"},
      {".pelvane.buttons", "-in .pelvane -anchor center -expand 0 -fill y" + rest + "left"},
      {".pelvane.output", "-in .pelvane -anchor center -expand 1 -fill both" + rest + "left"},
      {".pelvane.scroll", "-in .pelvane -anchor center -expand 0 -fill y" + rest + "left"},
      {".pelvane.status", "-in .pelvane -anchor center -expand 0 -fill x" + rest + "bottom"},
      {ALIGNED, "-in .pelvane.files -anchor n -expand 0 -fill none" + rest + "right"},
      {QUERY, "-in .pelvane.files -anchor center -expand 1 -fill x" + rest + "top"},
      {REFERENCE1, "-in .pelvane.files -anchor center -expand 1 -fill x" + rest + "top"},
      {".pelvane.files.tree", "-in .pelvane.files -anchor center -expand 1 -fill x" + rest + "top"},
      {".pelvane.files.query.browse", "-in .pelvane.files.query -anchor center -expand 0 -fill none" + rest + "left"},
      {".pelvane.files.query.entry", "-in .pelvane.files.query -anchor center -expand 1 -fill x" + rest + "left"},
      {".pelvane.files.query.filetype", "-in .pelvane.files.query -anchor center -expand 0 -fill none" + rest + "left"},
      {LEVEL1, "-in .pelvane.buttons -anchor s -expand 1 -fill none" + rest + "top"},
      // The middle one does not expand, so the three stay together.
      {LEVEL2, "-in .pelvane.buttons -anchor center -expand 0 -fill none" + rest + "top"},
      {LEVEL3, "-in .pelvane.buttons -anchor n -expand 1 -fill none" + rest + "top"},
  };
  for (const auto& pack : packs) {
    SCOPED_TRACE(pack.path);
    EXPECT_EQ(tcl.call({"pack", "info", pack.path}), pack.info);
  }
}

TEST_F(DiagnosticWindow, WidgetsAsTheyStart) {
  // Values are compared as the strings cget returns, numbers included. The -yscrollcommand of the
  // output area and the -command of the scroll bar are the two halves of one link: the text tells
  // the bar what is visible, and the bar tells the text where to move.
  const struct {
    std::string path;
    std::string option;
    std::string value;
  } options[] = {
      {".pelvane.files.query.browse", "-text", "Select query file"},
      {".pelvane.files.reference1.browse", "-text", "Select reference file 1"},
      {".pelvane.files.reference2.browse", "-text", "Select reference file 2"},
      {".pelvane.files.tree.browse", "-text", "Select tree file"},
      {".pelvane.files.tree.browse", "-width", "25"},
      {".pelvane.files.tree.filetype", "-width", "10"},
      {".pelvane.files.tree.entry", "-width", "30"},
      {ALIGNED, "-text", "Already aligned"},
      {LEVEL1, "-text", "Run level 1 diagnostic"},
      {LEVEL2, "-text", "Run level 2 diagnostic"},
      {LEVEL3, "-text", "Run level 3 diagnostic"},
      {".pelvane.output", "-height", "10"},
      {".pelvane.output", "-width", "30"},
      {".pelvane.output", "-yscrollcommand", ".pelvane.scroll set"},
      {".pelvane.scroll", "-orient", "vertical"},
      {".pelvane.scroll", "-command", ".pelvane.output yview"},
      {".pelvane.status.message", "-text", ""},
      {".pelvane.status.save", "-text", "Save output\u2026"},
  };
  for (const auto& option : options) {
    SCOPED_TRACE(option.path + " " + option.option);
    EXPECT_EQ(tcl.call({option.path, "cget", option.option}), option.value);
  }
  EXPECT_EQ(tcl.call({"wm", "title", "."}), "Pelvane");
  // With no script given, wm protocol answers the installed handler, here the command name finish.
  // CloseRequestEndsTheEventLoop fetches it in the same way and runs it.
  EXPECT_EQ(tcl.call({"wm", "protocol", ".", "WM_DELETE_WINDOW"}), "finish");
  // Off, enabled, and without the undecided look that a check button on an unset variable shows.
  EXPECT_EQ(tcl.call({ALIGNED, "state"}), "");
  EXPECT_FALSE(window.gui.files.query_aligned());
  // The state command lists the flags that are set, so saving starts switched off;
  // HugeOutputShowsItsHeadAndSavesTheWhole expects an empty list here after a run.
  EXPECT_EQ(tcl.call({".pelvane.status.save", "state"}), "disabled");
  EXPECT_EQ(tcl.call({"ttk::style", "theme", "use"}), "clam");
  for (const char* selector : {QUERY, REFERENCE1, REFERENCE2, ".pelvane.files.tree"}) {
    SCOPED_TRACE(selector);
    EXPECT_EQ(tcl.call({std::string(selector) + ".entry", "get"}), "");
  }
}

// The output area takes every pixel the window gains, and the window never gets so small that a control goes.
TEST_F(DiagnosticWindow, OutputTakesTheRoomAndNoControlIsLost) {
  // Tk answers sizes and positions as decimal text in pixels, which stoi turns into numbers to
  // compare and subtract.
  const auto get = [&](const std::string& path, const char* what) { return std::stoi(tcl.call({"winfo", what, path})); };
  // Setting the geometry does not lay the window out by itself. The update handles the pending
  // events, and without it the sizes read next could still be the old ones.
  const auto resize = [&](int width, int height) {
    tcl.call({"wm", "geometry", ".", std::to_string(width) + "x" + std::to_string(height)});
    tcl.call({"update"});
  };
  resize(1400, 340);
  const int width = get(".pelvane.output", "width");
  const int height = get(".pelvane.output", "height");
  // The area must already be wider than it asks for, so that the starting size is past the natural
  // one and further growth is purely extra room.
  EXPECT_GT(width, get(".pelvane.output", "reqwidth"));
  resize(1900, 640);
  // The window grows from 1400 to 1900 and from 340 to 640, so the output area has to gain exactly
  // 500 and 300; a smaller gain would mean that another widget took a share.
  EXPECT_EQ(get(".pelvane.output", "width"), width + 500);
  EXPECT_EQ(get(".pelvane.output", "height"), height + 300);

  // Far below what the widgets need, so the minimum size has to take over. The size the root
  // really has is read back and must equal what wm minsize reports.
  resize(200, 100);
  const int root_width = get(".", "width");
  const int root_height = get(".", "height");
  EXPECT_EQ(tcl.call({"wm", "minsize", "."}), std::to_string(root_width) + " " + std::to_string(root_height));
  for (const std::string& path : {std::string(LEVEL1), std::string(LEVEL2), std::string(ALIGNED),
                                 std::string(QUERY) + ".browse", std::string(".pelvane.files.tree.filetype"),
                                 std::string(".pelvane.output"), std::string(".pelvane.scroll"),
                                 std::string(".pelvane.status.save")}) {
    SCOPED_TRACE(path);
    EXPECT_EQ(tcl.call({"winfo", "ismapped", path}), "1");
    // The rootx and rooty values are screen coordinates; subtracting those of the root gives the
    // place inside the window, whatever its position on the display.
    const int x = get(path, "rootx") - get(".", "rootx");
    const int y = get(path, "rooty") - get(".", "rooty");
    EXPECT_GE(x, 0);
    EXPECT_GE(y, 0);
    EXPECT_LE(x + get(path, "width"), root_width);
    EXPECT_LE(y + get(path, "height"), root_height);
    // Lying inside the window is not enough, as the packer can also squeeze a widget; this asks
    // that it still has the width it requested.
    EXPECT_GE(get(path, "width"), get(path, "reqwidth"));
  }
}

TEST_F(DiagnosticWindow, TypeBoxesOfferTheirTypesAndRefuseTypedText) {
  // The values text and the types vector run in parallel: entry i of the box stands for types[i],
  // and the first entry is the one selected at the start.
  const struct {
    std::string selector;
    std::string values;
    std::vector<FileType> types;
  } boxes[] = {
      {QUERY,
       "Tab Fasta Genbank Phylip Nexus Clustal Fastq",
       {FileType::Tab, FileType::Fasta, FileType::Genbank, FileType::Phylip, FileType::Nexus, FileType::Clustal,
        FileType::Fastq}},
      {REFERENCE1, "Tab Fasta", {FileType::Tab, FileType::Fasta}},
      {REFERENCE2, "Tab Fasta", {FileType::Tab, FileType::Fasta}},
      {".pelvane.files.tree", "Newick", {FileType::Newick}},
  };
  for (const auto& box : boxes) {
    SCOPED_TRACE(box.selector);
    const std::string path = box.selector + ".filetype";
    EXPECT_EQ(tcl.call({path, "cget", "-values"}), box.values);
    EXPECT_EQ(tcl.call({path, "cget", "-state"}), "readonly");
    EXPECT_EQ(tcl.call({path, "get"}), std::string(name(box.types[0])));
    // Both edits have no effect on a readonly box. On an editable one they would turn "Tab" into
    // "Tabx" and then "abx", so the unchanged value below shows that typing is refused.
    tcl.call({path, "insert", "end", "x"});
    tcl.call({path, "delete", "0"});
    EXPECT_EQ(tcl.call({path, "get"}), std::string(name(box.types[0])));
  }
  FiletypeBox& query_box = window.gui.files._query_file.filetype_box;
  EXPECT_EQ(query_box.filetypes, boxes[0].types);
  // Picks the entries by index, as a choice from the list does, and checks that each maps to the
  // file type at the same index and not just to the right label.
  for (std::size_t i = 0; i < boxes[0].types.size(); ++i) {
    tcl.call({query_box.path(), "current", std::to_string(i)});
    EXPECT_EQ(query_box.selected(), boxes[0].types[i]);
  }
}

TEST_F(DiagnosticWindow, SelectorsReadEntryAndType) {
  const FileSelector& query = window.gui.files._query_file;
  // get() hands back the raw text, while get_path() turns an empty entry into no path. The runs
  // rely on that difference to skip selectors that were left blank.
  EXPECT_EQ(query.get(), std::make_pair(std::string(), FileType::Tab));
  EXPECT_EQ(query.get_path().path, std::nullopt);

  // The text goes through as typed; a text of spaces is a path too.
  for (const std::string text : {"   ", "a//b.fas", "/data/é µ/[x] $y {z.fas"}) {
    SCOPED_TRACE(text);
    fill(QUERY, text, "Genbank");
    // Compares the exact characters. The path comparison below is looser: std::filesystem::path
    // compares element by element, so "a//b.fas" and "a/b.fas" count as equal there.
    EXPECT_EQ(query.get(), std::make_pair(text, FileType::Genbank));
    const FileSelection selection = query.get_path();
    EXPECT_EQ(selection.path, std::filesystem::path(text));
    EXPECT_EQ(selection.filetype, FileType::Genbank);
  }

  // Filling the second selector alone shows that the array keeps positions: slot 0 stays in place
  // with no path and the default type, and the second file does not move up.
  fill(REFERENCE2, "r2.txt", "Fasta");
  const std::array<FileSelection, 2> references = window.gui.files.reference_files();
  EXPECT_EQ(references[0].path, std::nullopt);
  EXPECT_EQ(references[0].filetype, FileType::Tab);
  EXPECT_EQ(references[1].path, std::filesystem::path("r2.txt"));
  EXPECT_EQ(references[1].filetype, FileType::Fasta);

  // Invoke on a check button flips it, so two calls lead from off to on and back to off.
  tcl.call({ALIGNED, "invoke"});
  EXPECT_TRUE(window.gui.files.query_aligned());
  tcl.call({ALIGNED, "invoke"});
  EXPECT_FALSE(window.gui.files.query_aligned());
}

TEST_F(DiagnosticWindow, BrowseTakesTheChosenFileAndKeepsTheEntryOnCancel) {
  // Stands in for the standard dialog: records its arguments and answers what the test put in ::answer.
  tcl.call({"proc", "::tk_getOpenFile", "args", "lappend ::asked $args; return $::answer"});
  // Spaces, brackets, a dollar sign and an accented letter: the name has to reach the entry as
  // plain text, with no further round of Tcl substitution.
  const std::string chosen = "/home/user/séquences [1]/$q.fas";
  tcl.set_var("answer", chosen);
  tcl.call({".pelvane.files.reference1.browse", "invoke"});
  EXPECT_EQ(tcl.call({".pelvane.files.reference1.entry", "get"}), chosen);

  // The standard dialog answers an empty string when the user cancels, so this plays a cancel
  // after a successful choice. Copying the answer blindly would wipe the entry.
  tcl.set_var("answer", "");
  tcl.call({".pelvane.files.reference1.browse", "invoke"});
  EXPECT_EQ(tcl.call({".pelvane.files.reference1.entry", "get"}), chosen);

  // No title, filter or start folder of its own.
  EXPECT_EQ(tcl.get_var("asked"), "{} {}");
  // The button pressed belongs to reference 1, so the query's entry must not have changed.
  EXPECT_EQ(tcl.call({".pelvane.files.query.entry", "get"}), "");
}

TEST_F(DiagnosticWindow, OutputShowsTextAsWrittenAndRunsNone) {
  PelvaneGUI& gui = window.gui;
  // Chosen to go wrong if the text were ever evaluated or cut: a character outside the basic
  // plane, a command substitution that would set ::ran, an open brace with a trailing backslash,
  // and an empty text.
  const std::string texts[] = {
      "WrongCharacters(sequence='é µ', line=0) detected.\n",
      "'\U0001F600' and CJK \u4E2D",
      "[set ::ran 1] $::ran {unbalanced \\",
      "",
  };
  for (const std::string& text : texts) {
    SCOPED_TRACE(text);
    gui.clear_output();
    gui.write(text);
    gui.write("\n");
    EXPECT_EQ(output(), text + "\n");
  }
  // The variable would exist if the bracketed text had been run as a command at some point on its
  // way to the widget.
  EXPECT_EQ(tcl.call({"info", "exists", "::ran"}), "0");

  // Bytes that are not UTF-8 (a file name, say) show as the Latin-1 character of each byte.
  gui.clear_output();
  // The bytes FF and FE cannot occur in valid UTF-8. They come out as U+00FF and U+00FE, while the
  // ASCII text around them stays as it is.
  gui.write("File a\xff\xfe.fas:\n");
  EXPECT_EQ(output(), "File a\u00ff\u00fe.fas:\n");

  gui.clear_output();
  EXPECT_EQ(output(), "");
}

TEST_F(DiagnosticWindow, CloseRequestEndsTheEventLoop) {
  // The inner call fetches the handler and the outer one runs it as a command, which works because
  // the handler is a single word without arguments.
  tcl.call({tcl.call({"wm", "protocol", ".", "WM_DELETE_WINDOW"})});
  tcl.run_event_loop();  // returns at once: the root is gone
  // Once the root is destroyed, Tk's window commands fail instead of answering 0, hence the
  // expected exception.
  EXPECT_THROW(tcl.call({"winfo", "exists", ".pelvane"}), TclError);
}

// The runs over real files: three FASTA records of length 8 for the query, two of lengths 4 and 3 for a reference.
class DiagnosticRun : public DiagnosticWindow {
 protected:
  // The line that opens a file's block in the output; the path is expected exactly as the run
  // prints it.
  static std::string file_line(const std::string& path) { return "File " + path + ":\n"; }

  // Has to come before the paths below, whose initialisers write into it or build on it.
  TempDir dir;
  const std::string query = dir.write("q.fas", ">a\nACGTACGT\n>b\nACGTACGA\n>c\nACGTACGC\n").string();
  const std::string reference = dir.write("r.fas", ">x\nACGT\n>y\nACG\n").string();
  // A name in the same folder that is not created, so opening it fails.
  const std::string missing = (dir.path() / "none.fas").string();
};

// Switches the working folder for one test.
class WorkingFolder {
 public:
  // The old folder is saved in the initialiser list, before the switch. If the switch throws, the
  // destructor does not run, and the working folder is still the old one.
  explicit WorkingFolder(const std::filesystem::path& path) : previous_(std::filesystem::current_path()) {
    std::filesystem::current_path(path);
  }
  // The working folder belongs to the whole process, so it has to be put back or later tests would
  // resolve relative paths in the wrong place.
  ~WorkingFolder() { std::filesystem::current_path(previous_); }

 private:
  std::filesystem::path previous_;
};

TEST_F(DiagnosticRun, WorkedExample) {
  // Makes the bare name q.fas resolve, and the report then shows it without a folder. As a local
  // object it switches back before the fixture's temporary folder is destroyed.
  WorkingFolder here(dir.path());
  fill(QUERY, "q.fas", "Fasta");
  EXPECT_EQ(press(LEVEL1), "File q.fas:\nSequenceCount(count=3) detected.\n\nLevel 1 completed.");
}

TEST_F(DiagnosticRun, EmptyEntriesAreSkippedAndTheTreeIsNeverRead) {
  // The tree path names a file that does not exist, so reading it would leave a trace in the
  // output; the bare closing line shows that neither level touched it.
  fill(".pelvane.files.tree", missing, "Newick");
  EXPECT_EQ(press(LEVEL1), "Level 1 completed.");
  EXPECT_EQ(press(LEVEL2), "Level 2 completed.");
}

TEST_F(DiagnosticRun, OnlyTheSecondReference) {
  // The first reference stays empty and adds nothing to the text, not even a blank line, before
  // the block of the second.
  fill(REFERENCE2, reference, "Fasta");
  EXPECT_EQ(press(LEVEL1), file_line(reference) + "SequenceCount(count=2) detected.\n\nLevel 1 completed.");
}

TEST_F(DiagnosticRun, PathShowsInNormalForm) {
  // The detour "//./" has to disappear: "<folder>//./q.fas" is reported as "<folder>/q.fas", the
  // same line as for the plain path.
  fill(QUERY, dir.path().string() + "//./q.fas", "Fasta");
  EXPECT_EQ(press(LEVEL1), file_line(query) + "SequenceCount(count=3) detected.\n\nLevel 1 completed.");
}

TEST_F(DiagnosticRun, SecondRunReplacesTheFirst) {
  fill(QUERY, query, "Fasta");
  const std::string level1 = press(LEVEL1);
  // Without this check the comparisons below would also pass if each run wrote the same wrong or
  // empty text.
  ASSERT_TRUE(level1.starts_with(file_line(query))) << level1;
  EXPECT_EQ(press(LEVEL1), level1);
  // Text put straight into the widget does not pass through a run's own writing, so the next run
  // has to clear the whole area and not just what it wrote before.
  tcl.call({".pelvane.output", "insert", "end", "typed by the user"});
  press(LEVEL2);
  EXPECT_EQ(press(LEVEL1), level1);
}

TEST_F(DiagnosticRun, AlreadyAlignedChangesOnlyTheQueryAtLevel1) {
  fill(QUERY, query, "Fasta");
  fill(REFERENCE1, reference, "Fasta");
  // This block must be the same with the check button off and on, so it is written once and used
  // in both expectations.
  const std::string references = file_line(reference) + "SequenceCount(count=2) detected.\n\n";
  EXPECT_EQ(press(LEVEL1),
            file_line(query) + "SequenceCount(count=3) detected.\n\n" + references + "Level 1 completed.");
  // Kept as the yardstick for the end of the test: the check button must not change a single
  // character at level 2.
  const std::string level2 = press(LEVEL2);

  tcl.call({ALIGNED, "invoke"});
  // The reference's lengths differ, so an alignment check on it would show.
  EXPECT_EQ(press(LEVEL1), file_line(query) +
                               "SequenceCount(count=3) detected.\n\nUniformSequenceLength(length=8) detected.\n\n" +
                               references + "Level 1 completed.");
  EXPECT_EQ(press(LEVEL2), level2);
}

TEST_F(DiagnosticRun, MissingQueryFile) {
  fill(QUERY, missing, "Fasta");
  EXPECT_EQ(press(LEVEL1), file_line(missing) + "FileNotFound() detected.\n\nLevel 1 completed.");

  // Level 2 tests no existence: opening fails, and the run ends after the "File" line.
  testing::internal::CaptureStderr();
  // The press has to lie between the capture above and the fetch below, as the message is written
  // while the button's command runs.
  const std::string level2 = press(LEVEL2);
  const std::string errors = testing::internal::GetCapturedStderr();
  EXPECT_EQ(level2, file_line(missing));
  EXPECT_TRUE(errors.starts_with("pelvane: ")) << errors;
  EXPECT_NE(errors.find(missing), std::string::npos) << errors;
  // The first newline is also the last character, so the message is exactly one line. On an empty
  // text both sides would wrap to the same value and pass, which the prefix check above rules out.
  EXPECT_EQ(errors.find('\n'), errors.size() - 1) << errors;
}

TEST_F(DiagnosticRun, ErrorKeepsWhatWasWrittenAndTheWindowRuns) {
  fill(QUERY, query, "Fasta");
  const std::string query_block = press(LEVEL2);
  // Must hold before going on: the expectation below cuts the length of this closing line off the
  // end, which makes sense just for a run that completed.
  ASSERT_TRUE(query_block.ends_with("Level 2 completed.")) << query_block;

  // The bad file stands between two good ones, so the output shows both that earlier text is kept
  // and that the run stops before the second reference.
  fill(REFERENCE1, missing, "Fasta");
  fill(REFERENCE2, reference, "Fasta");
  testing::internal::CaptureStderr();
  const std::string failed = press(LEVEL2);
  const std::string errors = testing::internal::GetCapturedStderr();
  // The query's messages, the failing file's "File" line, and nothing of the file after it.
  EXPECT_EQ(failed,
            query_block.substr(0, query_block.size() - std::string("Level 2 completed.").size()) + file_line(missing));
  EXPECT_TRUE(errors.starts_with("pelvane: ")) << errors;

  // An empty entry is skipped, which takes the failing file out; the same window then has to
  // complete another run after the error.
  fill(REFERENCE1, "", "Fasta");
  EXPECT_TRUE(press(LEVEL1).ends_with("Level 1 completed."));
}

TEST_F(DiagnosticRun, FileNamesShowAsTheyAreAndNeverRunAsCommands) {
  const std::string content = ">a\nACGT\n";
  // Names with characters that mean something to Tcl: a command substitution with an open brace,
  // spaces and accents, and a backslash, quote and closing brace. They pass through the entry, the
  // run and the output area.
  for (const std::string name : {"q [set ::ran 1] $::ran {.fas", "séquences µ.fas", "\\\"}.fas"}) {
    SCOPED_TRACE(name);
    const std::string path = dir.write(name, content).string();
    fill(QUERY, path, "Fasta");
    EXPECT_EQ(press(LEVEL1), file_line(path) + "SequenceCount(count=1) detected.\n\nLevel 1 completed.");
  }
  EXPECT_EQ(tcl.call({"info", "exists", "::ran"}), "0");
}

// Gives "" for a file that cannot be opened as well as for an empty one, so a caller that expects
// "" cannot tell the two apart by this result.
std::string read_file(const std::string& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// The texts that carry `tag` in the output area, in order.
std::vector<std::string> tagged(Interpreter& tcl, const std::string& tag) {
  // Tk answers a flat list of start and end indexes, such as "1.0 2.0 4.0 5.0". Indexes hold no
  // spaces, so the stream can read them in pairs. Touching ranges with the same tag come back as
  // one, so two findings stay separate here because an untagged blank line lies between them.
  std::istringstream ranges(tcl.call({".pelvane.output", "tag", "ranges", tag}));
  std::vector<std::string> texts;
  for (std::string from, to; ranges >> from >> to;) texts.push_back(tcl.call({".pelvane.output", "get", from, to}));
  return texts;
}

TEST_F(DiagnosticRun, ErrorShowsInTheStatusLineAsOnStandardError) {
  fill(QUERY, missing, "Fasta");
  testing::internal::CaptureStderr();
  EXPECT_EQ(press(LEVEL2), file_line(missing));
  const std::string errors = testing::internal::GetCapturedStderr();
  const std::string status = tcl.call({".pelvane.status.message", "cget", "-text"});
  // Ties the two places together: the status line holds the message without the program prefix and
  // without the newline.
  EXPECT_EQ("pelvane: " + status + "\n", errors);
  EXPECT_NE(status.find(missing), std::string::npos) << status;
  // The window must not stay marked as busy when a run ends with an error, or it would take no
  // more mouse input.
  EXPECT_EQ(tcl.call({"tk", "busy", "status", ".pelvane"}), "0");

  // The next run that completes clears it.
  fill(QUERY, query, "Fasta");
  EXPECT_TRUE(press(LEVEL2).ends_with("Level 2 completed."));
  EXPECT_EQ(tcl.call({".pelvane.status.message", "cget", "-text"}), "");
}

TEST_F(DiagnosticRun, FindingsFilesAndTheEndAreTaggedAndTheTextStaysAsDescribed) {
  // Two records named a with the sequences ACGU and AC. That gives lengths from 2 to 4, a U at
  // position 3 of record 0, and the same name in records 0 and 1, which are the numbers expected
  // below.
  const std::string odd = dir.write("w.fas", ">a\nACGU\n>a\nAC\n").string();
  fill(REFERENCE1, odd, "Fasta");
  const std::string level2 = press(LEVEL2);
  EXPECT_TRUE(level2.starts_with(file_line(odd) + "SequenceLenghtsBetween(min=2, max=4) detected.\n\n")) << level2;
  EXPECT_EQ(tagged(tcl, "finding"),
            (std::vector<std::string>{"WrongCharacters(sequence='a', line=0, wrong_characters=[('U', 3)]) detected.\n",
                                      "DuplicateSeqids(lines=[0, 1]) detected.\n"}));
  EXPECT_EQ(tagged(tcl, "completed"), std::vector<std::string>{"Level 2 completed."});
  EXPECT_EQ(tagged(tcl, "file"), std::vector<std::string>{file_line(odd)});

  // At level 1 a missing file is a finding and not an error, so the run goes on to the reference.
  // The sequence count also ends in "detected." but must not carry the finding tag.
  fill(QUERY, missing, "Fasta");
  fill(REFERENCE1, reference, "Fasta");
  EXPECT_EQ(press(LEVEL1), file_line(missing) + "FileNotFound() detected.\n\n" + file_line(reference) +
                               "SequenceCount(count=2) detected.\n\nLevel 1 completed.");
  EXPECT_EQ(tagged(tcl, "finding"), std::vector<std::string>{"FileNotFound() detected.\n"});
  EXPECT_EQ(tagged(tcl, "completed"), std::vector<std::string>{"Level 1 completed."});
  EXPECT_EQ(tagged(tcl, "file"), (std::vector<std::string>{file_line(missing), file_line(reference)}));
}

TEST_F(DiagnosticRun, Level3ButtonRunsLevel3) {
  // Both names begin with the word alpha and both sequences are ACGT, so records 0 and 1 collide
  // by first word and are identical; the second name, at index 1, is the one reported as unsafe.
  const std::string names = dir.write("n.fas", ">alpha\nACGT\n>alpha (again)\nACGT\n").string();
  fill(QUERY, names, "Fasta");
  EXPECT_EQ(press(LEVEL3), file_line(names) +
                               "UnsafeSeqids(seqids=[(1, 'alpha (again)')]) detected.\n\n"
                               "SeqidCollisions(rule='first word', lines=[0, 1]) detected.\n\n"
                               "IdenticalSequences(lines=[0, 1]) detected.\n\nLevel 3 completed.");
  EXPECT_EQ(tagged(tcl, "completed"), std::vector<std::string>{"Level 3 completed."});
  EXPECT_EQ(tagged(tcl, "finding").size(), 3u);
}

TEST_F(DiagnosticRun, HugeOutputShowsItsHeadAndSavesTheWhole) {
  // 400,000 wrong characters: about 6 MB of text, past what the output area shows.
  const std::string huge = dir.write("x.fas", ">x\n" + std::string(400000, 'X') + "\n").string();
  fill(QUERY, huge, "Fasta");
  const std::string shown = press(LEVEL2);

  // Collects the report in a string without the window, giving the full text to compare with what
  // is shown and what is saved.
  struct Text : DiagnosticOutput {
    void write(std::string_view piece) override { text += piece; }
    std::string text;
  } expected;
  const std::array<FileSelection, 0> none{};
  // The same input the window passes on: the query as FASTA, the check button off, and no
  // references because their entries are empty.
  run_diagnostic(Level::Two, {huge, FileType::Fasta}, false, none, expected);
  // Confirms that the report is longer than the limit; otherwise nothing would be cut and the
  // checks below would prove nothing.
  ASSERT_GT(expected.text.size(), PelvaneGUI::SHOWN_LIMIT);

  const std::vector<std::string> notes = tagged(tcl, "note");
  ASSERT_EQ(notes.size(), 1u);
  ASSERT_TRUE(shown.ends_with(notes[0]));
  // The shown text is the head of the report followed by the note, so taking the note off the end
  // leaves the part that must match the report byte for byte.
  const std::string head = shown.substr(0, shown.size() - notes[0].size());
  ASSERT_EQ(head.size(), PelvaneGUI::SHOWN_LIMIT);
  // Looks for the first difference instead of comparing whole strings, so that a failure prints a
  // position and 40 bytes and not megabytes of text.
  const auto [differs, ignored] = std::ranges::mismatch(head, expected.text);
  EXPECT_EQ(differs, head.end()) << "differs at " << differs - head.begin() << ": "
                                 << head.substr(std::size_t(differs - head.begin()), 40);
  EXPECT_TRUE(notes[0].starts_with("\n\n\u2026 The output is ")) << notes[0];

  EXPECT_EQ(tcl.call({".pelvane.status.save", "state"}), "");
  // The saved file must hold the whole report without the note, so the window has to keep more
  // than the text it displays.
  window.gui.save_output(dir.path() / "all.txt");
  EXPECT_EQ(read_file((dir.path() / "all.txt").string()), expected.text);
}

// A line of more than LONG_LINE bytes shows unwrapped, so that laying it out ends soon after the run; its text and
// its other tags stay. Exactly the long lines carry the tag.
TEST_F(DiagnosticRun, LongLinesShowUnwrapped) {
  // Record x has 5000 wrong characters and gets one very long line. Record y, with 20, is the
  // counterpart: the check for a single long line fails if its line passes LONG_LINE too.
  const std::string path =
      dir.write("long.fas", ">x\n" + std::string(5000, '*') + "\n>y\n" + std::string(20, '*') + "\n").string();
  fill(QUERY, path, "Fasta");
  const std::string shown = press(LEVEL2);
  std::vector<std::string> long_lines;
  std::istringstream lines(shown);
  for (std::string line; std::getline(lines, line);)
    if (line.size() > PelvaneGUI::LONG_LINE) long_lines.push_back(line);
  ASSERT_EQ(long_lines.size(), 1U);  // the wrong characters of x, each with its position
  // The newline is added back because getline drops it while the tag covers it.
  EXPECT_EQ(tagged(tcl, "long"), std::vector<std::string>{long_lines[0] + "\n"});
  EXPECT_EQ(tcl.call({".pelvane.output", "tag", "cget", "long", "-wrap"}), "none");
  // The area as a whole still wraps at words; the tag's own -wrap overrides that for the text it
  // marks.
  EXPECT_EQ(tcl.call({".pelvane.output", "cget", "-wrap"}), "word");
  std::istringstream ranges(tcl.call({".pelvane.output", "tag", "ranges", "long"}));
  std::string start;
  ranges >> start;
  // Tk lists tags from lowest to highest priority, so this checks that long ranks above finding as
  // well as that both are present.
  EXPECT_EQ(tcl.call({".pelvane.output", "tag", "names", start}), "finding long");
  EXPECT_NE(shown.find(long_lines[0]), std::string::npos);
}

TEST_F(DiagnosticRun, ReturnInAnEntryRunsLevel1) {
  fill(QUERY, query, "Fasta");
  for (const char* selector : {QUERY, REFERENCE1, REFERENCE2, ".pelvane.files.tree"}) {
    SCOPED_TRACE(selector);
    // Without clearing, the text of the previous round would satisfy the check even if this
    // entry's binding did nothing.
    window.gui.clear_output();
    // Asking bind for a sequence without giving a script answers the bound one, which is then run
    // directly. That avoids a simulated key press, which would depend on the keyboard focus.
    tcl.call({tcl.call({"bind", std::string(selector) + ".entry", "<Return>"})});
    EXPECT_EQ(output(), file_line(query) + "SequenceCount(count=3) detected.\n\nLevel 1 completed.");
  }
}

TEST(XftDpi, ReadFromTheResources) {
  // The value may follow a tab or a space and may stand on a line other than the first. A value
  // that is not a number, a 0 and a name that merely ends in Xft.dpi give no result, so a caller
  // does not get 0 as a resolution.
  const struct {
    std::string resources;
    std::optional<double> dpi;
  } cases[] = {
      {"", std::nullopt},
      {"Xft.dpi:\t192\n", 192.0},
      {"*background:\tgrey\nXft.antialias:\t1\nXft.dpi: 144.5\nXft.hinting:\t1\n", 144.5},
      {"Xft.dpi:\tlarge\n", std::nullopt},
      {"Xft.dpi:\t0\n", std::nullopt},
      {"NotXft.dpi:\t192\n", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.resources);
    EXPECT_EQ(xft_dpi(c.resources), c.dpi);
  }
}

// Starts the built program with `environment`, its standard error going to the file `errors`.
pid_t start_program(const std::string& errors, char* const environment[]) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // Carried out in the child before the program starts. O_CREAT makes the file exist even if the
  // program writes nothing, so an empty result in the tests means silence and not a missing file.
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  // The argument list has to end with a null pointer. The cast is needed because posix_spawn takes
  // pointers to non-const characters, though it does not change the strings.
  char* argv[] = {const_cast<char*>(PELVANE_EXECUTABLE), nullptr};
  pid_t pid = 0;
  // Reports failure through its return value, an error number or 0, and not through errno; the
  // caller gets -1 in place of a process id.
  const int failure = posix_spawn(&pid, PELVANE_EXECUTABLE, &actions, nullptr, argv, environment);
  posix_spawn_file_actions_destroy(&actions);
  return failure == 0 ? pid : -1;
}

// The exit status once the program has ended, or -1 when it is still running after 20 s (it is killed then).
int wait_for_exit(pid_t pid) {
  int status = 0;
  // 400 rounds of 50 ms make the 20 s.
  for (int i = 0; i < 400; ++i) {
    // With WNOHANG, waitpid answers 0 while the child is still running, so the comparison with pid
    // picks out the moment it ended. A child ended by a signal has no exit status and gives -1,
    // the same as a timeout.
    if (waitpid(pid, &status, WNOHANG) == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  kill(pid, SIGKILL);
  // Waits without a limit this time, as SIGKILL cannot be caught, and collects the child so that
  // no zombie stays behind.
  waitpid(pid, &status, 0);
  return -1;
}

// The program itself: its main returns 0 once the window manager's close request has closed the window.
TEST(Program, ClosingTheWindowEndsMain) {
  TempDir dir;
  const std::string errors = (dir.path() / "stderr").string();
  // Passes on the environment of the test process, whose DISPLAY tells the program where to open
  // its window.
  const pid_t pid = start_program(errors, environ);
  // Has to stop the test on failure: with -1 as the process id, the kill below would signal every
  // process this user may signal.
  ASSERT_GT(pid, 0);
  const bool sent = request_close("Pelvane", std::chrono::seconds(20));
  // Without a close request the program would keep running, so it is killed at once instead of
  // waiting out the 20 s. The assertion on sent comes after the wait, so the child is already
  // collected if the test leaves there.
  if (!sent) kill(pid, SIGKILL);
  const int status = wait_for_exit(pid);
  ASSERT_TRUE(sent) << "no window titled Pelvane appeared";
  EXPECT_EQ(status, 0);
  EXPECT_EQ(read_file(errors), "");
}

TEST(Program, WithoutDisplaySaysWhyAndFails) {
  TempDir dir;
  const std::string errors = (dir.path() / "stderr").string();
  // Just the terminating null, so the program starts with no variables, DISPLAY among them, and Tk
  // has no display to connect to.
  char* const environment[] = {nullptr};
  const pid_t pid = start_program(errors, environment);
  ASSERT_GT(pid, 0);
  // An exit status of 1 also shows that the program ended by itself: a crash by signal or a hang
  // would give -1.
  EXPECT_EQ(wait_for_exit(pid), 1);
  const std::string text = read_file(errors);
  EXPECT_TRUE(text.starts_with("pelvane: ") && text.find("display") != std::string::npos) << text;
}

}  // namespace
}  // namespace pelvane
