/*
 * Drives the main window as a user would and checks its lists, status bar, previews and the files
 * it leaves behind. A fixture gives each window test a preview folder, an input folder and dialogs
 * with prepared answers. The usual path is to add paths, run an analysis on its own thread, wait
 * for it to end, and then compare the written reports with what the window shows. Analysis and
 * folder model work asynchronously, so checks that depend on them wait for a condition first.
 * Separate tests cover the table reader, its sort order and damaged window forms.
 */
#include "kavrel/library/gui.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QBrush>
#include <QCheckBox>
#include <QColor>
#include <QComboBox>
#include <QCursor>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QItemSelectionModel>
#include <QLabel>
#include <QListView>
#include <QListWidget>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStatusBar>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBrowser>
#include <QTextDocument>
#include <QToolButton>
#include <QUrl>
#include <algorithm>
#include <map>
#include <random>
#include <sstream>
#include <vector>

#include "kavrel/library/preview_table.h"
#include "kavrel/library/reports.h"
#include "kavrel/tests/gui_test_support.h"
#include "pelvane/library/barcodes.h"

namespace kavrel {
namespace {

namespace fs = std::filesystem;
using testing::HasSubstr;
using testing::StartsWith;
using testing_support::read_file;
using testing_support::wait_for;
using testing_support::write_file;

// Two sequences here and one in the table below: these are the counts that the summary rows expect
// throughout the tests.
constexpr std::string_view FASTA = ">s1\nACGT\n>s2\nACGG\n";
constexpr std::string_view TABLE = "seqid\tsequence\ns1\tACGT\n";

// Answers the window's dialogs as a person would, and counts how often each was opened.
struct FakeDialogs : Dialogs {
  // Each dialog returns the answer prepared in the fields below at once, so no test blocks on a
  // modal window. An empty list or string plays the part of a cancelled dialog.
  QStringList open_file_names(QWidget*) override {
    ++opened;
    return files;
  }
  QString existing_directory(const QString& caption) override {
    ++opened;
    captions << caption;
    return directory;
  }
  QString save_file_name(const QString& suggested) override {
    ++opened;
    suggestions << suggested;
    return save_name;
  }
  bool confirm_replace(const QString& folder, const QStringList& names) override {
    ++opened;
    // Records the folder and the clashing names as one text, so a test can check which files the
    // user would have been asked about.
    asked << folder + ": " + names.join(", ");
    return replace;
  }

  QStringList files;
  QString directory;
  QString save_name;
  bool replace = true;
  QStringList captions, suggestions, asked;
  int opened = 0;
};

// The window and its surroundings for one test. Helpers with an ASSERT return from themselves only
// when it fails; the test body goes on after the call.
class KavrelWindow : public testing::Test {
 protected:
  void SetUp() override {
    // The window takes ownership of the dialogs. The raw pointer is taken before the move so that
    // tests can still change the answers, and it must not be used once the window is gone.
    auto dialogs = std::make_unique<FakeDialogs>();
    dialogs_ = dialogs.get();
    window_ = std::make_unique<KavrelMainWindow>(preview_.path(), std::move(dialogs));
  }
  void TearDown() override {
    // QTemporaryDir leaves a folder behind when it held a file name that is not UTF-8.
    std::error_code ignored;
    fs::remove_all(inputs_, ignored);
  }

  // Builds a path in the input folder. The file does not have to exist, which several tests rely
  // on.
  QString input(const fs::path& relative) const { return to_qstring(inputs_ / relative); }

  // Makes the preview file `name` the current entry of the preview list, as a click would, once the list shows it.
  void make_current(const std::string& name) {
    const QModelIndex index = window_->preview_model()->index(to_qstring(preview_dir_ / name));
    ASSERT_TRUE(index.isValid()) << name;
    // The folder model fills its rows some time after a file is written, so the current entry is
    // set only once the view has rows.
    ASSERT_TRUE(wait_for([&] { return window_->preview_model()->rowCount(files_view()->rootIndex()) > 0; }));
    files_view()->selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect);
  }

  // Runs an analysis on its thread and waits for its end, as the window shows it.
  void analyze() {
    window_->analyze();
    // The analysis must count as running as soon as the call returns; otherwise the wait below
    // could end before the work had begun.
    ASSERT_TRUE(window_->analysis_running());
    ASSERT_TRUE(wait_for([&] { return !window_->analysis_running(); }, 30000));
  }

  QListView* files_view() const { return window_->member<QListView>("files_view"); }
  QString status() const { return window_->statusBar()->currentMessage(); }
  QString preview_text() const { return window_->text_browser()->toPlainText(); }

  std::vector<QString> list_texts() const {
    std::vector<QString> texts;
    for (int row = 0; row < window_->filelist()->count(); ++row)
      texts.push_back(window_->filelist()->item(row)->text());
    return texts;
  }

  // The rows of summary.txt after its column line, sorted, since folders are listed in no fixed order.
  std::vector<std::string> summary_rows() const {
    // Takes the heading line off and checks it, so callers compare data rows only. Since the rows
    // come back sorted, this helper says nothing about the order in the file itself.
    std::istringstream text(read_file(preview_dir_ / "summary.txt"));
    std::string line;
    std::getline(text, line);
    EXPECT_EQ(line, "File\tFile type\tN sequences");
    std::vector<std::string> rows;
    while (std::getline(text, line)) rows.push_back(line);
    std::sort(rows.begin(), rows.end());
    return rows;
  }

  // The order of these members matters. The two paths are made from the temporary folders above
  // them, and the window, declared last, is destroyed first, while its preview folder still
  // exists.
  QTemporaryDir preview_;
  QTemporaryDir inputs_dir_;
  const fs::path preview_dir_ = to_path(preview_.path());
  const fs::path inputs_ = to_path(inputs_dir_.path());
  FakeDialogs* dialogs_ = nullptr;
  std::unique_ptr<KavrelMainWindow> window_;
};

TEST_F(KavrelWindow, IsBuiltFromItsFormAndResources) {
  EXPECT_EQ(window_->preview_dir(), preview_.path());
  EXPECT_FALSE(window_->windowTitle().isEmpty());  // set on the form's top level
  EXPECT_EQ(window_->findChild<QLabel*>("Logo")->pixmap().height(), 80);
  EXPECT_FALSE(window_->findChild<QToolButton*>("save_btn")->icon().isNull());
  EXPECT_FALSE(window_->findChild<QToolButton*>("save_all_btn")->icon().isNull());
  EXPECT_EQ(window_->filelist()->objectName(), "filelist_widget");
  EXPECT_EQ(window_->filelist()->count(), 0);
  EXPECT_EQ(window_->text_browser()->objectName(), "preview_box");
  EXPECT_EQ(files_view()->model(), window_->preview_model());
  // The list is rooted at the preview folder, so it shows what lies in there and not the whole
  // file system.
  EXPECT_EQ(window_->preview_model()->filePath(files_view()->rootIndex()), preview_.path());
}

TEST_F(KavrelWindow, ShowOptionsWritesTheOptionMap) {
  window_->findChild<QCheckBox*>("ListEmtpy")->setChecked(true);
  window_->findChild<QCheckBox*>("Detailed")->setChecked(true);
  window_->findChild<QCheckBox*>("Records")->setChecked(true);  // the map shows the nine options only
  testing::internal::CaptureStdout();
  window_->show_options();
  // The printed text is compared to the letter, including the spelling ListEmtpy and the order of
  // the options. Two of the nine are True; the ticked Records box does not appear.
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "{<Option.CountSequences: 1>: False, <Option.MeanMinMax: 2>: False, <Option.ACGTpercent: 3>: False, "
            "<Option.MissingPercent: 4>: False, <Option.CountEmpty: 5>: False, <Option.ListMissingOnly: 6>: False, "
            "<Option.ListUnaligned: 7>: False, <Option.ListEmtpy: 8>: True, <Option.Detailed: 9>: True}\n");
}

// The added boxes come after the nine, and their tooltips state what the figures are.
TEST_F(KavrelWindow, AlignmentBoxesStateTheirDefinitions) {
  // The parts go through fromUtf8 because some contain characters outside ASCII, such as the
  // division sign and the ellipsis.
  const QString sites = window_->findChild<QCheckBox*>("Sites")->toolTip();
  for (const char* part : {"sites.tsv", "N, - and ?", "A, C, G and T", "Constant: one state",
                           "Variable: two or more", "at least two states that each occur in at least two sequences",
                           "Singleton: variable but not informative", "(G + C) ÷ (A + C + G + T)"})
    EXPECT_TRUE(sites.contains(QString::fromUtf8(part))) << part;
  const QString taxa = window_->findChild<QCheckBox*>("Taxa")->toolTip();
  for (const char* part : {"taxa.tsv", "occupancy.tsv", "completeness.tsv", "sequence identifier",
                           "empty when the file lacks the taxon", "100, 95, …, 5"})
    EXPECT_TRUE(taxa.contains(QString::fromUtf8(part))) << part;
  EXPECT_EQ(window_->options().size(), OPTIONS.size() + ADDED_OPTIONS.size());
}

TEST_F(KavrelWindow, AddsChosenFilesAndFoldersInDialogOrder) {
  // b.fas is chosen twice and must be listed twice: the list neither removes duplicates nor sorts.
  // The entries show the last part of the path only, while the item keeps the full one.
  dialogs_->files = {input("b.fas"), input("a.txt"), input("b.fas")};
  window_->add_file_path();
  dialogs_->directory = input("run 1");
  window_->add_dir_path();
  EXPECT_EQ(list_texts(), (std::vector<QString>{"b.fas", "a.txt", "b.fas", "run 1"}));
  // The cast relies on the list holding PathListItem objects, which the check of the type value
  // confirms.
  auto* folder = static_cast<PathListItem*>(window_->filelist()->item(3));
  EXPECT_EQ(folder->type(), PathListItem::TYPE);
  EXPECT_EQ(folder->path(), input("run 1"));

  // Cancelled dialogs add nothing.
  dialogs_->files.clear();
  dialogs_->directory.clear();
  window_->add_file_path();
  window_->add_dir_path();
  EXPECT_EQ(window_->filelist()->count(), 4);
}

TEST_F(KavrelWindow, RemovesSelectedPathsAndClears) {
  for (const char* name : {"a", "b", "c", "d"}) window_->add_path(input(name));
  window_->clear_selected_paths();  // nothing selected
  EXPECT_EQ(list_texts(), (std::vector<QString>{"a", "b", "c", "d"}));

  // Rows 0 and 2 are not neighbours. Once row 0 is removed, "c" moves from row 2 to row 1, so
  // removing by the old row numbers would take "d" instead.
  window_->filelist()->item(0)->setSelected(true);
  window_->filelist()->item(2)->setSelected(true);
  window_->clear_selected_paths();
  EXPECT_EQ(list_texts(), (std::vector<QString>{"b", "d"}));

  window_->clear_paths();
  EXPECT_EQ(window_->filelist()->count(), 0);
  window_->clear_paths();
  EXPECT_EQ(window_->filelist()->count(), 0);
}

TEST_F(KavrelWindow, AnalyzesFilesAndTheFilesDirectlyInFolders) {
  fs::create_directories(inputs_ / "run" / "sub");
  write_file(inputs_ / "run" / "a.fas", FASTA);
  // A hidden file in a listed folder is analysed like the others, whereas the file in the
  // subfolder is not, as folders are expanded one level deep. notes.fas is listed twice and gives
  // two rows.
  write_file(inputs_ / "run" / ".hidden.txt", TABLE);
  write_file(inputs_ / "run" / "sub" / "deep.fas", FASTA);
  write_file(inputs_ / "notes.fas", "Some prose, not sequences.\n");
  window_->add_path(input("run"));
  window_->add_path(input("notes.fas"));
  window_->add_path(input("notes.fas"));

  testing::internal::CaptureStdout();  // the failing FASTA test traces its line there
  analyze();
  testing::internal::GetCapturedStdout();
  // A folder's files come in listing order, which differs between file systems.
  EXPECT_THAT(summary_rows(), testing::UnorderedElementsAre(".hidden.txt\tTab\t1", "a.fas\tFasta\t2", "notes.fas\t\t0",
                                                            "notes.fas\t\t0"));
  EXPECT_EQ(summary_rows().back(), "notes.fas\t\t0");
  EXPECT_EQ(status(), "");

  // The new file shows in the preview list by itself.
  EXPECT_TRUE(wait_for([&] {
    const QModelIndex root = files_view()->rootIndex();
    return window_->preview_model()->rowCount(root) == 1 &&
           window_->preview_model()->index(0, 0, root).data().toString() == "summary.txt";
  }));
}

TEST_F(KavrelWindow, InputPathsExpandEachItemWhenReached) {
  fs::create_directory(inputs_ / "run");
  window_->add_path(input("a.fas"));
  window_->add_path(input("run"));
  // At this point a.fas does not exist and the folder is empty. A range that gathered its paths up
  // front would yield neither file.
  auto paths = window_->input_paths();
  write_file(inputs_ / "a.fas", FASTA);  // both made after the range was asked for
  write_file(inputs_ / "run" / "b.fas", FASTA);
  std::vector<fs::path> produced;
  for (const fs::path& path : paths) produced.push_back(path);
  EXPECT_EQ(produced, (std::vector<fs::path>{inputs_ / "a.fas", inputs_ / "run" / "b.fas"}));
}

TEST_F(KavrelWindow, PathsGoneOrChangedSinceListingAreTakenAsTheyAre) {
  fs::create_directory(inputs_ / "was_folder");
  write_file(inputs_ / "gone.fas", FASTA);
  write_file(inputs_ / "was_file.fas", FASTA);
  // All three are listed while they still are what their names say. Then one vanishes, one turns
  // from a file into a folder, and one from a folder into a file. The analysis must go by what is
  // there when it runs.
  for (const char* name : {"gone.fas", "was_file.fas", "was_folder"}) window_->add_path(input(name));
  fs::remove(inputs_ / "gone.fas");
  fs::remove(inputs_ / "was_file.fas");
  fs::create_directory(inputs_ / "was_file.fas");
  write_file(inputs_ / "was_file.fas" / "inside.fas", FASTA);
  fs::remove(inputs_ / "was_folder");
  write_file(inputs_ / "was_folder", TABLE);

  testing::internal::CaptureStderr();
  analyze();
  // A path gone is skipped, and said so.
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "kavrel: " + (inputs_ / "gone.fas").string() + ": no such file or folder; skipped\n");
  // The vanished path gets no row at all. was_folder has no extension and is read as a table,
  // giving one sequence.
  EXPECT_THAT(summary_rows(), testing::ElementsAre("inside.fas\tFasta\t2", "was_folder\tTab\t1"));
}

// A listed path that does not exist shows greyed with "not found" in its tooltip, and after Analyze a note says it
// was skipped; once it exists, the next analysis shows it as any other.
TEST_F(KavrelWindow, MissingPathsAreMarkedAndNoted) {
  write_file(inputs_ / "a.fas", FASTA);
  window_->add_path(input("a.fas"));
  window_->add_path(input("later.fas"));
  // These pointers are used across all three analyses, so an analysis has to update the existing
  // items and not replace them.
  QListWidgetItem* present = window_->filelist()->item(0);
  QListWidgetItem* missing = window_->filelist()->item(1);
  EXPECT_EQ(present->toolTip(), input("a.fas"));
  EXPECT_EQ(missing->toolTip(), input("later.fas") + "\nnot found");
  EXPECT_NE(missing->foreground().color(), present->foreground().color());

  testing::internal::CaptureStderr();
  analyze();
  testing::internal::GetCapturedStderr();
  // The status bar shows the message without the "kavrel: " that starts the line on standard
  // error.
  EXPECT_EQ(status().toStdString(), (inputs_ / "later.fas").string() + ": no such file or folder; skipped");
  EXPECT_THAT(summary_rows(), testing::ElementsAre("a.fas\tFasta\t2"));

  write_file(inputs_ / "later.fas", FASTA);
  analyze();
  EXPECT_EQ(status(), "");
  EXPECT_EQ(missing->toolTip(), input("later.fas"));
  EXPECT_EQ(missing->foreground().color(), present->foreground().color());
  // The reverse case: a path that was found before and is gone now must turn into a missing one at
  // the next analysis.
  fs::remove(inputs_ / "a.fas");
  testing::internal::CaptureStderr();
  analyze();
  testing::internal::GetCapturedStderr();
  EXPECT_EQ(present->toolTip(), input("a.fas") + "\nnot found");
}

// The two settings under the options: off by default, kept out of the option map, and passed to the analysis as the
// terminal program's --detect-types and --keep-going.
TEST_F(KavrelWindow, SettingsBoxesTellTypesByContentAndKeepGoing) {
  auto* detect = window_->findChild<QCheckBox*>("DetectTypes");
  auto* keep_going = window_->findChild<QCheckBox*>("KeepGoing");
  ASSERT_NE(detect, nullptr);
  ASSERT_NE(keep_going, nullptr);
  EXPECT_EQ(detect->text(), "Tell types from content");
  EXPECT_EQ(keep_going->text(), "Keep going past unreadable files");
  EXPECT_FALSE(detect->toolTip().isEmpty());
  EXPECT_FALSE(keep_going->toolTip().isEmpty());
  EXPECT_FALSE(detect->isChecked());
  EXPECT_FALSE(keep_going->isChecked());

  write_file(inputs_ / "a.fasta", FASTA);
  window_->add_path(input("a.fasta"));
  // With keeping going switched off, this one file ends the analysis, although a.fasta before it
  // is readable.
  window_->add_path("/proc/self/mem");  // a regular file whose reading fails, even for root
  testing::internal::CaptureStderr();
  analyze();
  testing::internal::GetCapturedStderr();
  EXPECT_THAT(status().toStdString(), StartsWith("Analysis failed: "));

  detect->setChecked(true);
  keep_going->setChecked(true);
  EXPECT_EQ(window_->settings().detect_types, true);
  EXPECT_EQ(window_->settings().keep_going, true);
  // The two settings are read through settings() only, so ticking them must leave all entries of
  // the option map false.
  for (const auto& [option, ticked] : window_->options()) EXPECT_FALSE(ticked) << name(option);
  testing::internal::CaptureStderr();
  analyze();
  const std::string notes = testing::internal::GetCapturedStderr();
  EXPECT_THAT(notes, HasSubstr("kavrel: /proc/self/mem: "));
  // Telling types by content lets a.fasta count as FASTA despite its extension. The unreadable
  // file keeps a row with a blank type and zero sequences, and the reason goes to errors.tsv.
  EXPECT_EQ(read_file(preview_dir_ / "summary.txt"), "File\tFile type\tN sequences\na.fasta\tFasta\t2\nmem\t\t0\n");
  const std::string errors = read_file(preview_dir_ / "errors.tsv");
  // The path appears twice because the error message itself begins with it. The rest of the
  // message is left open, as it comes from the system.
  EXPECT_THAT(errors, StartsWith("File\tPath\tError\nmem\t/proc/self/mem\t/proc/self/mem: ")) << errors;
  EXPECT_THAT(status().toStdString(), StartsWith("/proc/self/mem: "));

  // Boxes wait, as the options do, while an analysis runs.
  window_->analyze();
  EXPECT_FALSE(detect->isEnabled());
  EXPECT_FALSE(keep_going->isEnabled());
  ASSERT_TRUE(wait_for([&] { return !window_->analysis_running(); }, 30000));
  EXPECT_TRUE(detect->isEnabled());

  // Cleared again, the next analysis leaves no errors.tsv behind.
  keep_going->setChecked(false);
  window_->clear_paths();
  window_->add_path(input("a.fasta"));
  // The folder still holds errors.tsv from the run before, so the check below shows that an
  // analysis removes files it no longer writes.
  analyze();
  EXPECT_FALSE(fs::exists(preview_dir_ / "errors.tsv"));
  EXPECT_EQ(read_file(preview_dir_ / "summary.txt"), "File\tFile type\tN sequences\na.fasta\tFasta\t2\n");
}

// The barcode check: off by default, its genetic-code and marker boxes usable only when it is ticked; ticked, the
// analysis writes barcodes.tsv under the code and marker chosen, as kavrel-summary --barcodes does.
TEST_F(KavrelWindow, CheckBarcodesWithTheGeneticCodeChosen) {
  auto* check = window_->findChild<QCheckBox*>("CheckBarcodes");
  auto* code = window_->findChild<QComboBox*>("GeneticCode");
  auto* marker = window_->findChild<QComboBox*>("Marker");
  ASSERT_NE(check, nullptr);
  ASSERT_NE(code, nullptr);
  ASSERT_NE(marker, nullptr);
  EXPECT_EQ(check->text(), "Check barcodes");
  EXPECT_FALSE(check->isChecked());
  EXPECT_FALSE(code->isEnabled());
  EXPECT_FALSE(window_->settings().barcodes);
  // One entry per genetic code. The entries carry the code's number as data, which is how a code
  // is found below; its row in the box is another number.
  EXPECT_EQ(code->count(), int(pelvane::genetic_codes().size()));
  EXPECT_EQ(code->currentText().toStdString(), "5. Invertebrate Mitochondrial");
  EXPECT_EQ(marker->currentText(), "COI-5P");

  check->setChecked(true);
  EXPECT_TRUE(code->isEnabled());
  EXPECT_TRUE(marker->isEnabled());
  // Changing the code and the marker has to show in settings() at once, without an analysis in
  // between.
  code->setCurrentIndex(code->findData(2));
  marker->setCurrentIndex(marker->findText("none"));
  const auto barcodes = window_->settings().barcodes;
  ASSERT_TRUE(barcodes);
  EXPECT_EQ(barcodes->code->number, 2);
  EXPECT_EQ(barcodes->marker, pelvane::Marker::None);

  // AGA is a stop in the vertebrate mitochondrial code (2), not in the invertebrate one (5).
  write_file(inputs_ / "b.fas", ">b\nAGAAGAAGAAGA\n");
  window_->add_path(input("b.fas"));
  analyze();
  const std::string table = read_file(preview_dir_ / "barcodes.tsv");
  EXPECT_THAT(table, StartsWith("File\tPosition\tSequence\t")) << table;
  // Under code 2 the frame without stops is the second one; no verdict for marker none.
  EXPECT_THAT(table, HasSubstr("\nb.fas\t0\tb\t0\t12\t12\t0.00\t2\t1\t0\t\t\t\n")) << table;
  check->setChecked(false);
  // Running again without the tick must take the old barcodes.tsv away.
  analyze();
  EXPECT_FALSE(fs::exists(preview_dir_ / "barcodes.tsv"));
}

TEST_F(KavrelWindow, UnreadableFileEndsTheAnalysisAndLeavesSummaryEmpty) {
  write_file(inputs_ / "a.fas", FASTA);
  window_->add_path(input("a.fas"));
  // A good analysis comes first, so that there is a filled summary.txt for the failing one to
  // empty.
  analyze();
  ASSERT_FALSE(read_file(preview_dir_ / "summary.txt").empty());

  window_->add_path("/proc/self/mem");  // a regular file whose reading fails, even for root
  testing::internal::CaptureStderr();
  analyze();
  const std::string error = testing::internal::GetCapturedStderr();
  EXPECT_THAT(error, StartsWith("kavrel: Analysis failed: "));
  EXPECT_THAT(error, HasSubstr("/proc/self/mem"));
  // Results of the earlier run must not stay behind and pass for those of the failed one.
  EXPECT_EQ(read_file(preview_dir_ / "summary.txt"), "");
  EXPECT_THAT(status().toStdString(), StartsWith("Analysis failed: "));
  EXPECT_TRUE(window_->isEnabled());

  window_->clear_paths();  // the next action clears the report
  EXPECT_EQ(status(), "");
}

TEST_F(KavrelWindow, PreviewShowsTheCurrentFileAsText) {
  // Holds the three kinds of line end, \r\n, \r alone and \n alone. The preview shows each as one
  // line break, so the pair \r\n must not give an empty line.
  write_file(preview_dir_ / "lines.txt", "a\r\nb\rc\nd");
  make_current("lines.txt");
  EXPECT_EQ(preview_text(), "a\nb\nc\nd");
}

// Of a large file, the preview shows the whole lines within its limit and says how much there is.
TEST_F(KavrelWindow, PreviewOfALargeFileShowsItsHead) {
  const std::string line = "a.fas\t1\ts\xC3\xA9q\t650\n";  // "é" in every line: no cut may split it
  // Goes on until the text is more than one line above the limit, so that at least one whole line
  // has to be left out.
  std::string text;
  while (text.size() <= std::size_t(PREVIEW_LIMIT) + line.size()) text += line;
  write_file(preview_dir_ / "sequences.tsv", text);
  make_current("sequences.tsv");
  // The integer division drops the part of a line that would cross the limit. A line has 17 bytes,
  // so a limit of 100 would show 100 / 17 * 17 = 85 bytes, five whole lines.
  const std::size_t shown = std::size_t(PREVIEW_LIMIT) / line.size() * line.size();
  const QString head = QString::fromUtf8(text.substr(0, shown));
  EXPECT_TRUE(preview_text().startsWith(head));
  // `mid` counts characters, not bytes, which is why the offset comes from the decoded head and
  // not from `shown`. The é takes two bytes but is one character.
  EXPECT_EQ(preview_text().mid(head.size()),
            QStringLiteral("\n\u2026 The file is %1 MB; its first %2 MB show here. Save and Save all copy all of it.")
                .arg(QString::number(double(text.size()) / 1e6, 'f', 1), QString::number(double(shown) / 1e6, 'f', 1)));

  write_file(preview_dir_ / "sequences.tsv", line);  // no longer large: all of it, no note
  EXPECT_TRUE(wait_for([&] { return preview_text() == QString::fromUtf8(line); }));
}

TEST_F(KavrelWindow, PreviewShowsTheCurrentFileAsRewritten) {
  write_file(inputs_ / "a.fas", FASTA);
  window_->add_path(input("a.fas"));
  analyze();
  make_current("summary.txt");
  EXPECT_EQ(preview_text(), "File\tFile type\tN sequences\na.fas\tFasta\t2\n");

  // Listing the same file again gives a second row, so the rewritten summary differs from the
  // first and a stale preview would show.
  window_->add_path(input("a.fas"));
  testing::internal::CaptureStderr();
  analyze();
  // The model drops and re-adds the row of the rewritten file, which takes the current entry away: quietly.
  wait_for([] { return false; }, 500);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  const std::string twice = "File\tFile type\tN sequences\na.fas\tFasta\t2\na.fas\tFasta\t2\n";
  EXPECT_EQ(read_file(preview_dir_ / "summary.txt"), twice);
  EXPECT_EQ(preview_text().toStdString(), twice);
  EXPECT_EQ(status(), "");

  // A change from outside shows too, and so does a file put in its place under the same name.
  write_file(preview_dir_ / "summary.txt", "edited\n");
  EXPECT_TRUE(wait_for([&] { return preview_text() == "edited\n"; }));
  write_file(preview_dir_ / "other.txt", "replaced\n");
  // A rename puts a different file under the same name. The write that follows checks that the
  // preview now follows the new file and not the one it replaced.
  fs::rename(preview_dir_ / "other.txt", preview_dir_ / "summary.txt");
  EXPECT_TRUE(wait_for([&] { return preview_text() == "replaced\n"; }));
  write_file(preview_dir_ / "summary.txt", "again\n");
  EXPECT_TRUE(wait_for([&] { return preview_text() == "again\n"; }));
}

TEST_F(KavrelWindow, FailedAnalysisStaysReportedWhileTheModelCatchesUp) {
  write_file(inputs_ / "a.fas", FASTA);
  window_->add_path(input("a.fas"));
  analyze();
  make_current("summary.txt");
  // The failure empties summary.txt while it is the file on show. The preview update that follows
  // must not wipe the failure message from the status bar.
  window_->add_path("/proc/self/mem");
  testing::internal::CaptureStderr();
  analyze();
  testing::internal::GetCapturedStderr();
  wait_for([] { return false; }, 500);  // the model sees summary.txt emptied
  EXPECT_THAT(status().toStdString(), StartsWith("Analysis failed: "));
}

TEST_F(KavrelWindow, PreviewOfWhatIsNoTextLeavesTheBoxAndReports) {
  write_file(preview_dir_ / "good.txt", "readable\n");
  write_file(preview_dir_ / "bad.bin", "AC\xff\xfeGT");
  fs::create_directory(preview_dir_ / "folder");
  // Gives the box a known text first. Both failures below must leave it in place, and each must
  // appear on standard error and in the status bar with the same wording.
  make_current("good.txt");

  const struct {
    std::string name;
    std::string error;
  } cases[] = {
      {"bad.bin", "it is not text in the system's encoding"},
      {"folder", "it is a folder"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    testing::internal::CaptureStderr();
    make_current(c.name);
    const std::string expected = "Preview failed: cannot show " + (preview_dir_ / c.name).string() + ": " + c.error;
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "kavrel: " + expected + "\n");
    EXPECT_EQ(status().toStdString(), expected);
    EXPECT_EQ(preview_text(), "readable\n");
  }
}

TEST_F(KavrelWindow, PreviewKeepsItsTextWhenTheCurrentFileVanishes) {
  write_file(preview_dir_ / "summary.txt", "gone soon\n");
  make_current("summary.txt");
  fs::remove(preview_dir_ / "summary.txt");
  testing::internal::CaptureStderr();
  // The model drops the row of a deleted file, which leaves the view without a current entry. That
  // must neither empty the box nor be reported as a failed preview.
  ASSERT_TRUE(wait_for([&] { return !files_view()->currentIndex().isValid(); }));
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  EXPECT_EQ(preview_text(), "gone soon\n");
}

TEST_F(KavrelWindow, SaveFileWithoutCurrentEntryOpensNoDialog) {
  write_file(preview_dir_ / "summary.txt", "x\n");
  // The file exists but is not the current entry, so there is nothing to save and the user must
  // not be asked for a name.
  window_->save_file();
  EXPECT_EQ(dialogs_->opened, 0);
}

TEST_F(KavrelWindow, SaveFileCopiesContentsAndPermissionsOverAnOldFile) {
  write_file(preview_dir_ / "summary.txt", "new\n");
  fs::permissions(preview_dir_ / "summary.txt", fs::perms(0640));
  // The old file is longer than the new one and has other permissions. A copy that did not shorten
  // it would leave a tail of old text, and one that kept its permissions would leave 0600.
  write_file(inputs_ / "saved.txt", "old and longer\n");
  fs::permissions(inputs_ / "saved.txt", fs::perms(0600));
  make_current("summary.txt");

  dialogs_->save_name.clear();  // cancelled
  window_->save_file();
  EXPECT_EQ(read_file(inputs_ / "saved.txt"), "old and longer\n");

  dialogs_->save_name = input("saved.txt");
  window_->save_file();
  // The cancelled attempt counts too: the dialog opened, suggested a name, and the target stayed
  // as it was.
  EXPECT_EQ(dialogs_->opened, 2);
  EXPECT_EQ(dialogs_->suggestions, (QStringList{"summary.txt", "summary.txt"}));
  EXPECT_EQ(read_file(inputs_ / "saved.txt"), "new\n");
  EXPECT_EQ(fs::status(inputs_ / "saved.txt").permissions(), fs::perms(0640));
  EXPECT_EQ(status(), "");
}

TEST_F(KavrelWindow, SaveFileOntoItselfChangesNothingAndReports) {
  write_file(preview_dir_ / "summary.txt", "keep\n");
  make_current("summary.txt");
  // The target is the source. A copy that opened it for writing first would empty the file before
  // reading it, so this has to be noticed beforehand.
  dialogs_->save_name = to_qstring(preview_dir_ / "summary.txt");
  testing::internal::CaptureStderr();
  window_->save_file();
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "kavrel: Saving failed: cannot copy " + (preview_dir_ / "summary.txt").string() + " onto itself\n");
  EXPECT_EQ(read_file(preview_dir_ / "summary.txt"), "keep\n");
  EXPECT_THAT(status().toStdString(), StartsWith("Saving failed: "));
}

TEST_F(KavrelWindow, SaveFileIntoAFolderThatCannotBeWrittenReports) {
  write_file(preview_dir_ / "summary.txt", "x\n");
  make_current("summary.txt");
  dialogs_->save_name = input("no/such/folder/copy.txt");
  testing::internal::CaptureStderr();
  window_->save_file();
  EXPECT_THAT(testing::internal::GetCapturedStderr(),
              StartsWith("kavrel: Saving failed: cannot copy " + (preview_dir_ / "summary.txt").string() + " to "));
  // Saving does not create folders that are missing on the way to the target.
  EXPECT_FALSE(fs::exists(inputs_ / "no"));
}

TEST_F(KavrelWindow, SaveAllCopiesTheRegularFilesOfThePreviewDirectory) {
  write_file(preview_dir_ / "summary.txt", "new summary\n");
  write_file(preview_dir_ / "private.txt", "mine\n");
  fs::permissions(preview_dir_ / "private.txt", fs::perms(0600));
  // Saving all takes regular files only, so this folder must not turn up in the target.
  fs::create_directory(preview_dir_ / "folder");
  write_file(inputs_ / "summary.txt", "old summary, longer\n");
  write_file(inputs_ / "other.txt", "left alone\n");

  dialogs_->directory.clear();  // cancelled
  window_->save_all();
  EXPECT_EQ(read_file(inputs_ / "summary.txt"), "old summary, longer\n");

  // Files of the same names are replaced only when the user agrees.
  dialogs_->directory = inputs_dir_.path();
  dialogs_->replace = false;
  window_->save_all();
  // The question names only the files that exist on both sides, here summary.txt. Refusing stops
  // the whole copy: private.txt would clash with nothing and still is not written.
  EXPECT_EQ(dialogs_->asked, QStringList{inputs_dir_.path() + ": summary.txt"});
  EXPECT_EQ(read_file(inputs_ / "summary.txt"), "old summary, longer\n");
  EXPECT_FALSE(fs::exists(inputs_ / "private.txt"));

  dialogs_->replace = true;
  window_->save_all();
  // Three calls, three folder dialogs, counting the cancelled one.
  EXPECT_EQ(dialogs_->captions, (QStringList{"Save all files into", "Save all files into", "Save all files into"}));
  EXPECT_EQ(read_file(inputs_ / "summary.txt"), "new summary\n");
  EXPECT_EQ(read_file(inputs_ / "private.txt"), "mine\n");
  EXPECT_EQ(fs::status(inputs_ / "private.txt").permissions(), fs::perms(0600));
  EXPECT_EQ(read_file(inputs_ / "other.txt"), "left alone\n");
  EXPECT_FALSE(fs::exists(inputs_ / "folder"));
}

TEST_F(KavrelWindow, SaveAllBeforeAnyAnalysisCopiesNothing) {
  dialogs_->directory = inputs_dir_.path();
  window_->save_all();
  // The one dialog is that for the folder. With nothing to copy there are no clashes, so the
  // question about replacing does not follow.
  EXPECT_EQ(dialogs_->opened, 1);
  EXPECT_TRUE(fs::is_empty(inputs_));
}

TEST_F(KavrelWindow, SaveAllIntoThePreviewDirectoryStopsAtTheFirstFile) {
  write_file(preview_dir_ / "summary.txt", "keep\n");
  // All names clash here, and the prepared answer agrees to replacing, so the copy really starts
  // and meets the file itself.
  dialogs_->directory = preview_.path();
  testing::internal::CaptureStderr();
  window_->save_all();
  EXPECT_THAT(testing::internal::GetCapturedStderr(), HasSubstr("summary.txt onto itself\n"));
  EXPECT_EQ(read_file(preview_dir_ / "summary.txt"), "keep\n");
}

TEST_F(KavrelWindow, OptionBoxesAddFilesAndLeaveTheSummary) {
  write_file(inputs_ / "a.fas", ">s1\nACGT\n>s2\n\n");
  window_->add_path(input("a.fas"));
  analyze();
  const std::string plain = read_file(preview_dir_ / "summary.txt");
  const auto listed = [&] {
    std::vector<std::string> names;
    // A directory iterator gives entries in no fixed order, hence the sorting before names are
    // compared.
    for (const auto& entry : fs::directory_iterator(preview_dir_)) names.push_back(entry.path().filename());
    std::ranges::sort(names);
    return names;
  };
  EXPECT_EQ(listed(), std::vector<std::string>{"summary.txt"});

  // Every option box (the two settings beside them are no options).
  for (const auto& [option, ticked] : window_->options())
    window_->findChild<QCheckBox*>(QString::fromUtf8(name(option)))->setChecked(true);
  analyze();
  EXPECT_EQ(read_file(preview_dir_ / "summary.txt"), plain);
  for (const auto& [option, ticked] : window_->options()) EXPECT_TRUE(ticked) << name(option);
  EXPECT_EQ(listed(), (std::vector<std::string>{"completeness.tsv", "empty.tsv", "identical.tsv", "lengths.svg",
                                                "missing-only.tsv", "missing.svg", "names.tsv", "occupancy.svg",
                                                "occupancy.tsv", "records.fas", "records.svg", "records.tsv",
                                                "records.txt", "report.html", "sequences.tsv", "sites.tsv", "statistics.tsv",
                                                "summary.txt", "taxa.tsv", "unaligned.tsv"}));
  // The window writes what kavrel-summary --out-dir writes: the same functions make both.
  OptionSet all(OPTIONS.begin(), OPTIONS.end());
  all.insert(ADDED_OPTIONS.begin(), ADDED_OPTIONS.end());
  const std::vector<fs::path> files{inputs_ / "a.fas"};
  std::map<std::string, std::string> expected;
  // Calls the analysis directly with the same options and collects its files in memory. Each must
  // match, byte for byte, the file of that name that the window wrote.
  analyse_and_write(files, all, 1,
                    [&](std::string_view name, std::string_view bytes) { expected[std::string(name)] += bytes; });
  EXPECT_EQ(expected.size(), 20U);
  for (const auto& [name, text] : expected) EXPECT_EQ(read_file(preview_dir_ / name), text) << name;

  // Files of options no longer ticked go: what the folder shows is the last analysis.
  window_->findChild<QCheckBox*>("Detailed")->setChecked(false);
  window_->findChild<QCheckBox*>("ListEmtpy")->setChecked(false);
  window_->findChild<QCheckBox*>("Sites")->setChecked(false);
  window_->findChild<QCheckBox*>("Records")->setChecked(false);
  window_->findChild<QCheckBox*>("ChartsReport")->setChecked(false);
  analyze();
  EXPECT_EQ(listed(), (std::vector<std::string>{"completeness.tsv", "identical.tsv", "missing-only.tsv", "names.tsv",
                                                "occupancy.tsv", "statistics.tsv", "summary.txt", "taxa.tsv",
                                                "unaligned.tsv"}));
}

TEST_F(KavrelWindow, AnalysisRunsOffTheWindowShowsProgressAndCanBeCancelled) {
  fs::create_directory(inputs_ / "many");
  std::string fasta;
  for (int i = 0; i < 200; ++i) fasta += ">s" + std::to_string(i) + "\n" + std::string(500, 'A') + "\n";
  // 150 files of 200 sequences with all boxes ticked are enough work for the cancel below to
  // arrive while the analysis is still going.
  for (int i = 0; i < 150; ++i) write_file(inputs_ / "many" / (std::to_string(i) + ".fas"), fasta);
  window_->add_path(input("many"));
  for (QCheckBox* box : window_->findChildren<QCheckBox*>()) box->setChecked(true);
  auto* analyze_btn = window_->findChild<QPushButton*>("analyze_btn");
  QStringList seen;  // the status bar's messages while the analysis runs
  // The lambda writes to a local variable. That holds because the window is destroyed at the end
  // of this test, before `seen` goes out of scope.
  QObject::connect(window_->statusBar(), &QStatusBar::messageChanged, [&](const QString& text) { seen << text; });

  analyze();
  EXPECT_TRUE(seen.contains("Analyzing: 150 of 150 files done (Esc cancels)")) << seen.join("\n").toStdString();
  // 150 rows and the heading line.
  EXPECT_EQ(std::ranges::count(read_file(preview_dir_ / "summary.txt"), '\n'), 151);

  // Cancelled at once, before the worker can be through 150 files of all figures.
  window_->analyze();
  ASSERT_TRUE(window_->analysis_running());
  EXPECT_FALSE(window_->findChild<QPushButton*>("cancel_btn")->isHidden());
  EXPECT_FALSE(analyze_btn->isEnabled());
  EXPECT_FALSE(window_->findChild<QPushButton*>("file_btn")->isEnabled());
  EXPECT_EQ(QApplication::overrideCursor()->shape(), Qt::BusyCursor);
  // While the analysis runs the list must not change under it, so clearing is ignored and the one
  // entry stays.
  window_->clear_paths();  // other actions wait for the end
  EXPECT_EQ(window_->filelist()->count(), 1);
  window_->analyze();  // so does a second analysis
  window_->cancel_analysis();
  ASSERT_TRUE(wait_for([&] { return !window_->analysis_running(); }, 30000));
  EXPECT_EQ(status(), "Analysis cancelled; summary.txt is empty");
  EXPECT_EQ(read_file(preview_dir_ / "summary.txt"), "");
  // A cancelled run also removes what the complete run before it had written, so the folder never
  // mixes two analyses.
  EXPECT_FALSE(fs::exists(preview_dir_ / "statistics.tsv"));
  EXPECT_FALSE(fs::exists(preview_dir_ / "sequences.tsv"));  // begun while the files were read
  EXPECT_TRUE(window_->findChild<QPushButton*>("cancel_btn")->isHidden());
  EXPECT_TRUE(analyze_btn->isEnabled());
  EXPECT_EQ(QApplication::overrideCursor(), nullptr);

  // Closing the window while an analysis runs stops it before the window goes.
  window_->analyze();
  // Destroying the window has to end the worker and give back the busy cursor. The fixture then
  // finds no window left to destroy.
  window_.reset();
  EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

TEST_F(KavrelWindow, AFileNameThatIsNotUtf8ShowsWithReplacementCharacters) {
  fs::create_directory(inputs_ / "odd");
  // The byte 0xFF never occurs in UTF-8. The report must keep it so that the name still matches
  // the file on disk, while the preview can only show U+FFFD in its place.
  write_file(inputs_ / "odd" / "b\xff.fas", FASTA);
  window_->add_path(input("odd"));
  analyze();
  // summary.txt keeps the raw byte, and becomes current: nothing else was.
  EXPECT_EQ(read_file(preview_dir_ / "summary.txt"), "File\tFile type\tN sequences\nb\xff.fas\tFasta\t2\n");
  EXPECT_EQ(preview_text(), QString::fromUtf8("File\tFile type\tN sequences\nb\uFFFD.fas\tFasta\t2\n"));
  EXPECT_EQ(status(), "");
}

TEST_F(KavrelWindow, TypeNotesShowInTheStatusBar) {
  // FASTA content under a .txt name: it is still read as a table, but a note says what it looks
  // like. The real table beside it must cause no note.
  write_file(inputs_ / "looks.txt", ">a\nACGT\n");
  write_file(inputs_ / "plain.txt", TABLE);
  window_->add_path(input("looks.txt"));
  window_->add_path(input("plain.txt"));
  testing::internal::CaptureStderr();
  analyze();
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "kavrel: looks.txt: looks like FASTA; read as a table: only .fas is read as FASTA unless types are told "
            "from content\n");
  EXPECT_EQ(status(),
            "looks.txt: looks like FASTA; read as a table: only .fas is read as FASTA unless types are told from "
            "content");
}

TEST_F(KavrelWindow, RecordNotesShowInTheStatusBar) {
  write_file(inputs_ / "r.gb",
             "LOCUS       A1 4 bp DNA\nDEFINITION  first.\nACCESSION   A1\nFEATURES             Location/Qualifiers\n"
             "     source          1..4\nORIGIN\n        1 acgt\n//\n");
  window_->add_path(input("r.gb"));
  window_->findChild<QCheckBox*>("Records")->setChecked(true);
  testing::internal::CaptureStderr();
  analyze();
  const std::string note = "r.gb: record 0 (line 1): no AUTHORS, TITLE, JOURNAL; written with their fields empty";
  const std::string type_note =
      "r.gb: looks like GenBank; read as a table: only .fas is read as FASTA unless types are told from content";
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "kavrel: " + type_note + "\nkavrel: " + note + "\n");
  // The status bar has room for one line, so it shows the first note and the number of the others;
  // the tooltip holds them all.
  EXPECT_EQ(status().toStdString(), type_note + " (and 1 more notes: hover here)");
  EXPECT_EQ(window_->statusBar()->toolTip().toStdString(), type_note + "\n" + note);
  EXPECT_EQ(read_file(preview_dir_ / "records.fas"), ">A1 first.\nacgt\n");
}

TEST_F(KavrelWindow, DroppedFilesAndTheDeleteKeyEditTheList) {
  write_file(inputs_ / "a.fas", FASTA);
  QMimeData data;
  // The web address is no local file and is dropped silently, while the folder goes in like a
  // file. A drag with at least one usable path is accepted; one with plain text only is refused.
  data.setUrls({QUrl::fromLocalFile(input("a.fas")), QUrl::fromLocalFile(inputs_dir_.path()),
                QUrl(QStringLiteral("https://example.org/x.fas"))});
  QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(window_.get(), &enter);
  EXPECT_TRUE(enter.isAccepted());
  QDropEvent drop(QPointF(5, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(window_.get(), &drop);
  EXPECT_EQ(list_texts(), (std::vector<QString>{"a.fas", QFileInfo(inputs_dir_.path()).fileName()}));
  EXPECT_EQ(window_->filelist()->item(0)->toolTip(), input("a.fas"));

  QMimeData text;
  text.setText(QStringLiteral("not a file"));
  QDragEnterEvent refused(QPoint(5, 5), Qt::CopyAction, &text, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(window_.get(), &refused);
  EXPECT_FALSE(refused.isAccepted());

  window_->show();
  // Key presses reach the list only when its window is active and the list has the focus, so both
  // are arranged before Delete is sent.
  QApplication::setActiveWindow(window_.get());
  ASSERT_TRUE(QTest::qWaitForWindowActive(window_.get()));
  window_->filelist()->setFocus();
  window_->filelist()->item(0)->setSelected(true);
  QTest::keyClick(window_->filelist(), Qt::Key_Delete);
  EXPECT_EQ(list_texts(), (std::vector<QString>{QFileInfo(inputs_dir_.path()).fileName()}));
}

// Every widget the window needs, with its class as the error names it.
const struct {
  const char* name;
  // The class is part of the expected error text, so a widget that changes its class in the form
  // needs a change here too.
  const char* class_name;
} REQUIRED_WIDGETS[] = {
    {"Logo", "QLabel"},
    {"save_btn", "QToolButton"},
    {"save_all_btn", "QToolButton"},
    {"analyze_btn", "QPushButton"},
    {"filelist_widget", "QListWidget"},
    {"file_btn", "QPushButton"},
    {"dir_btn", "QPushButton"},
    {"file_rm_btn", "QPushButton"},
    {"files_clear_btn", "QPushButton"},
    {"preview_box", "QPlainTextEdit"},
    {"files_view", "QListView"},
    {"cancel_btn", "QPushButton"},
    {"CountSequences", "QCheckBox"},
    {"MeanMinMax", "QCheckBox"},
    {"ACGTpercent", "QCheckBox"},
    {"MissingPercent", "QCheckBox"},
    {"CountEmpty", "QCheckBox"},
    {"ListMissingOnly", "QCheckBox"},
    {"ListUnaligned", "QCheckBox"},
    {"ListEmtpy", "QCheckBox"},
    {"Detailed", "QCheckBox"},
    {"Sites", "QCheckBox"},
    {"Taxa", "QCheckBox"},
    {"Records", "QCheckBox"},
    {"DetectTypes", "QCheckBox"},
    {"KeepGoing", "QCheckBox"},
    {"CheckBarcodes", "QCheckBox"},
    {"GeneticCode", "QComboBox"},
    {"Marker", "QComboBox"},
};

TEST_F(KavrelWindow, ATabSeparatedFileShowsAsATableSortedByNumbersAndTextShowsItRaw) {
  // Five data rows made for sorting: numbers whose order as text would differ from their order by
  // value, a word, an empty field, and a quoted name that contains a tab and must stay one field.
  write_file(preview_dir_ / "t.tsv", "Name\tValue\nb\t10\n\"a\tquoted\"\t9\ne\t\nc\t100\nd\tx\n");
  write_file(preview_dir_ / "plain.fas", FASTA);
  make_current("t.tsv");
  ASSERT_TRUE(wait_for([&] { return window_->preview_page()->objectName() == "preview_table"; }));
  auto* table = window_->member<QTableView>("preview_table");
  QAbstractItemModel* model = table->model();
  ASSERT_EQ(model->rowCount(), 5);
  ASSERT_EQ(model->columnCount(), 2);
  EXPECT_EQ(model->headerData(0, Qt::Horizontal).toString(), "Name");
  EXPECT_EQ(model->index(1, 0).data().toString(), "a\tquoted");
  const auto column = [&](int c) {
    QStringList values;
    for (int row = 0; row < model->rowCount(); ++row) values << model->index(row, c).data().toString();
    return values;
  };
  table->sortByColumn(1, Qt::AscendingOrder);
  // As text, 10 and 100 would come before 9. Numbers go by value, words after them and empty
  // fields at the end; turning the order around moves the word to the front but leaves the empty
  // field last.
  EXPECT_EQ(column(1), (QStringList{"9", "10", "100", "x", ""}));
  table->sortByColumn(1, Qt::DescendingOrder);  // the empty field last all the same
  EXPECT_EQ(column(1), (QStringList{"x", "100", "10", "9", ""}));
  table->sortByColumn(0, Qt::AscendingOrder);
  EXPECT_EQ(column(0), (QStringList{"a\tquoted", "b", "c", "d", "e"}));

  // "Text" shows the file as it is, and back.
  auto* text_btn = window_->member<QToolButton>("text_btn");
  ASSERT_TRUE(text_btn->isEnabled());
  text_btn->click();
  EXPECT_EQ(window_->preview_page(), window_->text_browser());
  EXPECT_EQ(preview_text(), "Name\tValue\nb\t10\n\"a\tquoted\"\t9\ne\t\nc\t100\nd\tx\n");
  // A second click returns to the same table, not to a newly built one.
  text_btn->click();
  EXPECT_EQ(window_->preview_page(), table);

  // What is no table stays text, with nothing to toggle.
  make_current("plain.fas");
  ASSERT_TRUE(wait_for([&] { return window_->preview_page() == window_->text_browser(); }));
  EXPECT_FALSE(text_btn->isEnabled());
}

TEST(PreviewTable, IsATableOnlyWhenEveryLineHasTheSameFields) {
  QTemporaryDir dir;
  // The heading line is not counted, so a file with headings only has 0 rows and still is a table.
  // An empty line in between, a line with a field too many, a single column and a quote that never
  // closes each make the file plain text. A line break inside quotes belongs to its field.
  const struct {
    const char* text;
    int rows;  // -1: no table
  } cases[] = {
      {"a\tb\n1\t2\n", 1},
      {"a\tb\r\n1\t2\r\n3\t4", 2},
      {"a\tb\n", 0},
      {"a\tb\n1\t2\t3\n", -1},
      {"a\tb\n\n1\t2\n", -1},
      {"single column\nvalue\n", -1},
      {"a\tb\n\"open\t2\n", -1},
      {"a\tb\n\"two\nlines\"\t\"say \"\"hi\"\"\"\n", 1},
      {"", -1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    const QString path = dir.filePath("t.tsv");
    write_file(to_path(path), c.text);
    const std::optional<PreviewTable> table = read_table(path);
    EXPECT_EQ(table ? static_cast<int>(table->rows.size()) : -1, c.rows);
  }
  write_file(to_path(dir.filePath("q.tsv")), "a\tb\n\"two\nlines\"\t\"say \"\"hi\"\"\"\n");
  EXPECT_EQ(read_table(dir.filePath("q.tsv"))->rows[0], (QStringList{"two\nlines", "say \"hi\""}));
}

TEST(PreviewTable, CellOrderAgainstAPlainDefinitionOnRandomCells) {
  // Numbers first by value, then the rest ignoring case, then as they are.
  const auto plain = [](const QString& a, const QString& b) {
    bool a_ok = false;
    bool b_ok = false;
    const double x = a.toDouble(&a_ok);
    const double y = b.toDouble(&b_ok);
    // Equal numbers are told apart by their text, so 1 comes before 1.0. Without that step the two
    // would count as the same cell.
    if (a_ok && b_ok) return x < y || (x == y && (a.toLower() < b.toLower() || (a.toLower() == b.toLower() && a < b)));
    if (a_ok || b_ok) return a_ok;
    return a.toLower() < b.toLower() || (a.toLower() == b.toLower() && a < b);
  };
  // The pool holds equal values in different spellings, letters that differ only in case, and the
  // empty text. With 2,000 draws from 15 entries, a cell is also compared with itself, which must
  // never be "less".
  const QStringList pool{"", "0", "1", "1.0", "10", "-2", "2.50", "9", "a", "A", "b", "B1", "x", "1e3", " 5"};
  std::mt19937 random(3);
  std::uniform_int_distribution<qsizetype> pick(0, pool.size() - 1);
  for (int i = 0; i < 2000; ++i) {
    const QString a = pool[pick(random)];
    const QString b = pool[pick(random)];
    EXPECT_EQ(cell_less(a, b), plain(a, b)) << a.toStdString() << " < " << b.toStdString();
  }
}

TEST_F(KavrelWindow, ATableAboveTheRowLimitShowsItsHeadAndANote) {
  std::string text = "Row\tValue\n";
  // Five rows more than the table shows. The view must stop exactly at the limit, and the note
  // must say that there are more.
  for (int i = 0; i < TABLE_ROW_LIMIT + 5; ++i) text += std::to_string(i) + "\tv\n";
  write_file(preview_dir_ / "big.tsv", text);
  make_current("big.tsv");
  ASSERT_TRUE(wait_for([&] { return window_->preview_page()->objectName() == "preview_table"; }));
  EXPECT_EQ(window_->member<QTableView>("preview_table")->model()->rowCount(), TABLE_ROW_LIMIT);
  auto* note = window_->member<QLabel>("preview_note");
  EXPECT_FALSE(note->isHidden());
  EXPECT_THAT(note->text().toStdString(), HasSubstr("more than 100,000 rows"));
}

TEST_F(KavrelWindow, SummaryRowsOfFilesThatDoNotFitAreAmberAndNotesAreAmberErrorsRed) {
  write_file(inputs_ / "good.fas", FASTA);
  // A .fas file that does not fit gets a blank type in the summary, and its row is the one to
  // stand out. looks.txt only causes a note, so its row must keep the normal background.
  write_file(inputs_ / "prose.fas", "not FASTA\n");
  write_file(inputs_ / "looks.txt", ">a\nACGT\n");
  for (const char* name : {"good.fas", "prose.fas", "looks.txt"}) window_->add_path(input(name));
  testing::internal::CaptureStderr();
  analyze();
  testing::internal::GetCapturedStderr();
  make_current("summary.txt");
  ASSERT_TRUE(wait_for([&] { return window_->preview_page()->objectName() == "preview_table"; }));
  QAbstractItemModel* model = window_->member<QTableView>("preview_table")->model();
  ASSERT_EQ(model->rowCount(), 3);
  for (int row = 0; row < 3; ++row) {
    const QString file = model->index(row, 0).data().toString();
    SCOPED_TRACE(file.toStdString());
    // Asks for the colour in the third column although the blank type is in the second, since the
    // colour has to reach beyond the cell that causes it.
    const QVariant background = model->index(row, 2).data(Qt::BackgroundRole);
    if (file == "prose.fas")
      EXPECT_EQ(background.value<QBrush>().color(), QColor(AMBER_BACKGROUND));
    else
      EXPECT_FALSE(background.isValid());
  }
  // The type note is amber; a failure red, as the form colours the status bar.
  EXPECT_THAT(window_->statusBar()->styleSheet().toStdString(), HasSubstr(AMBER_BACKGROUND));
  window_->clear_selected_paths();  // the next action clears the note and its colour
  EXPECT_EQ(status(), "");
  EXPECT_EQ(window_->statusBar()->styleSheet(), "");
  window_->add_path("/proc/self/mem");
  testing::internal::CaptureStderr();
  analyze();
  testing::internal::GetCapturedStderr();
  EXPECT_THAT(status().toStdString(), StartsWith("Analysis failed: "));
  // An empty style sheet on the bar itself lets the form's own colour apply. A leftover amber
  // would hide it and make a failure look like a note.
  EXPECT_EQ(window_->statusBar()->styleSheet(), "");
}

TEST_F(KavrelWindow, ResultsAreGreyedAsOutdatedWhileAnAnalysisRuns) {
  fs::create_directory(inputs_ / "many");
  for (int i = 0; i < 100; ++i) write_file(inputs_ / "many" / (std::to_string(i) + ".fas"), FASTA);
  window_->add_path(input("many"));
  auto* label = window_->member<QLabel>("files_label");
  // Remembers the label's usual text, because the analysis changes it for a while and must put it
  // back.
  const QString idle = label->text();
  window_->analyze();
  ASSERT_TRUE(window_->analysis_running());
  // The effects must be there right after the start, before any result arrives, so that old
  // results are not taken for new ones.
  EXPECT_NE(window_->member<QWidget>("preview_stack")->graphicsEffect(), nullptr);
  EXPECT_NE(files_view()->graphicsEffect(), nullptr);
  EXPECT_THAT(label->text().toStdString(), StartsWith("Analyzing\u2026"));
  ASSERT_TRUE(wait_for([&] { return !window_->analysis_running(); }, 30000));
  EXPECT_EQ(window_->member<QWidget>("preview_stack")->graphicsEffect(), nullptr);
  EXPECT_EQ(files_view()->graphicsEffect(), nullptr);
  EXPECT_EQ(label->text(), idle);
}

TEST_F(KavrelWindow, SaveAllSaysHowManyFilesWentWhere) {
  write_file(preview_dir_ / "summary.txt", "x\n");
  write_file(preview_dir_ / "statistics.tsv", "y\n");
  dialogs_->directory = inputs_dir_.path();
  window_->save_all();
  // Counts the files that were copied, here two, and names the target folder.
  EXPECT_EQ(status(), "Saved 2 files into " + inputs_dir_.path());
}

// The share of an image's pixels that are not white.
double ink(const QImage& image) {
  // A picture that failed to draw is blank and gives 0, so a small lower bound is enough to tell
  // that something was drawn.
  qsizetype marked = 0;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x) marked += image.pixel(x, y) != qRgb(255, 255, 255);
  return double(marked) / double(image.width() * image.height());
}

TEST_F(KavrelWindow, ChartsShowAsPicturesAndTheReportRendered) {
  // Three sequences of different lengths, one of them with undetermined bases, so that both charts
  // have something to show.
  write_file(inputs_ / "a.fas", ">s1\nACGTACGT\n>s2\nACGNNN\n>s3\nAC\n");
  window_->add_path(input("a.fas"));
  window_->findChild<QCheckBox*>("ChartsReport")->setChecked(true);
  testing::internal::CaptureStdout();
  window_->show_options();
  EXPECT_THAT(testing::internal::GetCapturedStdout(), testing::Not(HasSubstr("ChartsReport")));
  EXPECT_TRUE(window_->options().at(Option::ChartsReport));
  analyze();
  for (const char* chart : {"lengths.svg", "missing.svg"}) {
    SCOPED_TRACE(chart);
    make_current(chart);
    ASSERT_TRUE(wait_for([&] { return window_->preview_page()->objectName() == "preview_picture_area"; }));
    const QPixmap picture = window_->member<QLabel>("preview_picture")->pixmap();
    ASSERT_FALSE(picture.isNull());
    EXPECT_GT(ink(picture.toImage()), 0.01);
    EXPECT_TRUE(window_->member<QToolButton>("text_btn")->isEnabled());
    // The chart's source stays available behind the picture, as text that the Text button can
    // bring up.
    EXPECT_THAT(preview_text().toStdString(), StartsWith("<svg"));
  }
  make_current("report.html");
  ASSERT_TRUE(wait_for([&] { return window_->preview_page()->objectName() == "preview_report"; }));
  QTextDocument* page = window_->member<QTextBrowser>("preview_report")->document();
  EXPECT_THAT(page->toPlainText().toStdString(), HasSubstr("Statistics per file"));
  EXPECT_THAT(page->toPlainText().toStdString(), testing::Not(HasSubstr("<svg")));
  for (int chart = 0; chart < 2; ++chart) {
    const QImage image =
        page->resource(QTextDocument::ImageResource, QUrl(QStringLiteral("kavrel-chart:%1").arg(chart))).value<QImage>();
    ASSERT_FALSE(image.isNull()) << chart;
    EXPECT_GT(ink(image), 0.01);
  }
}

TEST_F(KavrelWindow, TheReportOfManyFilesShowsTheHeadOfItsTablesAtOnce) {
  // 1,000 files make tables of cells, 1,100 tables of lines of text.
  for (const int files : {1000, 1100}) {
    SCOPED_TRACE(files);
    const std::string folder = "many" + std::to_string(files);
    fs::create_directory(inputs_ / folder);
    // Starting at 1000 gives all names the same number of digits in both rounds.
    for (int i = 0; i < files; ++i) write_file(inputs_ / folder / ("f" + std::to_string(1000 + i) + ".fas"), FASTA);
    window_->clear_paths();
    window_->add_path(input(folder));
    window_->findChild<QCheckBox*>("ChartsReport")->setChecked(true);
    analyze();
    make_current("report.html");
    ASSERT_TRUE(wait_for([&] { return window_->preview_page()->objectName() == "preview_report"; }, 30000));
    const QString text = window_->member<QTextBrowser>("preview_report")->document()->toPlainText();
    // 200 rows of the summary and 200 of the statistics, each table with a note; the file keeps all.
    EXPECT_EQ(text.count(QStringLiteral("Fasta")), 400);
    // With 1,000 files each of the two tables leaves out 800 rows and says so, with 1,100 it is
    // 900. "Fasta" stands once in each shown row, which gives 200 + 200 above.
    EXPECT_EQ(text.count(QString::number(files - 200) + QStringLiteral(" more rows: open report.html in a browser")),
              2);
    // The shortening is for the view only: the file on disk has each input file in both tables.
    EXPECT_EQ(QString::fromStdString(read_file(preview_dir_ / "report.html")).count(QStringLiteral("Fasta")),
              2 * files);
  }
}

TEST_F(KavrelWindow, NoButtonOrLabelIsCutAtTheSmallestSize) {
  window_->show();
  window_->resize(300, 200);  // below the smallest size: the window keeps that
  ASSERT_TRUE(wait_for([&] { return window_->isVisible(); }));
  // Lets the pending layout and resize events run; before that the widgets could still report
  // sizes from an earlier layout.
  QCoreApplication::processEvents();
  EXPECT_GE(window_->width(), window_->minimumSizeHint().width());
  for (QAbstractButton* button : window_->findChildren<QAbstractButton*>()) {
    if (!button->isVisible()) continue;
    SCOPED_TRACE(button->objectName().toStdString());
    EXPECT_GE(button->width(), button->minimumSizeHint().width());
    EXPECT_GE(button->height(), button->minimumSizeHint().height());
  }
  for (QLabel* label : window_->findChildren<QLabel*>()) {
    // A label that wraps its words may be narrower than its text, and a hidden or empty one has
    // nothing to cut, so these are left out.
    if (!label->isVisible() || label->wordWrap() || label->text().isEmpty()) continue;
    SCOPED_TRACE(label->objectName().toStdString());
    EXPECT_GE(label->width(), label->minimumSizeHint().width());
  }
}

TEST(KavrelWindowForm, LackingAWidgetIsAClearError) {
  const std::string form = read_file(KavrelMainWindow::default_ui_file().toStdString());
  QTemporaryDir temp;
  const fs::path broken = to_path(temp.filePath("kavrel.ui"));
  for (const auto& widget : REQUIRED_WIDGETS) {
    SCOPED_TRACE(widget.name);
    // The closing quote belongs to the search text, so a name cannot match the beginning of a
    // longer one.
    const std::string attribute = "name=\"" + std::string(widget.name) + "\"";
    std::string text = form;
    const std::size_t at = text.find(attribute);
    ASSERT_NE(at, std::string::npos);
    // Renames one widget in a fresh copy of the form, so each round lacks exactly that widget and
    // the error must name it together with its class.
    text.replace(at, attribute.size(), "name=\"renamed\"");
    write_file(broken, text);
    EXPECT_THAT([&] { KavrelMainWindow(QDir::tempPath(), std::make_unique<FakeDialogs>(), to_qstring(broken)); },
                testing::ThrowsMessage<FormError>(testing::StrEq(
                    "the window form has no " + std::string(widget.class_name) + " named \"" + widget.name + "\"")));
  }
}

TEST(KavrelWindowForm, MissingFormIsAClearError) {
  // The message has to give both the path and the system's reason, so that a wrong installation
  // can be told from a damaged form.
  EXPECT_THAT([] { KavrelMainWindow(QDir::tempPath(), std::make_unique<FakeDialogs>(), "/no/such/kavrel.ui"); },
              testing::ThrowsMessage<FormError>(
                  testing::StrEq("cannot open the window form /no/such/kavrel.ui: No such file or directory")));
}

}  // namespace
}  // namespace kavrel
