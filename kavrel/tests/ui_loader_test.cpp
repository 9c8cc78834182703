/*
 * Checks that load_ui puts a Qt Designer form into an existing widget or makes a new one, and that
 * lookups and failures report clearly. The tests write form text into a temporary directory
 * through the LoadUi fixture, load it, then look at the resulting widgets by name. Widgets are
 * reached through the bindings of UiMembers where the base has them, and otherwise through
 * require_child or Qt's own findChild. Failures are expected as FormError, with the wording
 * checked where it tells the cases apart.
 */
#include "kavrel/library/ui_loader.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QLabel>
#include <QMainWindow>
#include <QPushButton>
#include <QStatusBar>
#include <QTemporaryDir>
#include <memory>

#include "kavrel/tests/gui_test_support.h"

namespace kavrel {
namespace {

using testing::HasSubstr;
using testing::StartsWith;
using testing_support::write_file;

// A form whose top level is a titled QWidget holding a label, a button and a second widget named "twin".
constexpr std::string_view FORM = R"(<?xml version="1.0" encoding="UTF-8"?>
<ui version="4.0">
 <class>Form</class>
 <widget class="QWidget" name="Form">
  <property name="windowTitle"><string>From the form</string></property>
  <layout class="QVBoxLayout" name="layout">
   <item><widget class="QLabel" name="twin"><property name="text"><string>first</string></property></widget></item>
   <item><widget class="QPushButton" name="button"><property name="text"><string>Go</string></property></widget></item>
   <item><widget class="QPushButton" name="twin"><property name="text"><string>second</string></property></widget></item>
  </layout>
 </widget>
 <resources/>
 <connections>
  <connection>
   <sender>button</sender><signal>clicked()</signal><receiver>button</receiver><slot>hide()</slot>
  </connection>
 </connections>
</ui>
)";

// Combines a widget with UiMembers, so that one object is both the target of load_ui and the place
// where member() finds the bound widgets.
class MembersWidget : public QWidget, public UiMembers {};

class LoadUi : public testing::Test {
 protected:
  // Uses one fixed name, so a second call within a test returns the same path as the first.
  QString form_file(std::string_view text) {
    const QString path = temp_.filePath("form.ui");
    write_file(path.toStdString(), text);
    return path;
  }

  // Made anew for each test, and its directory is removed with the fixture.
  QTemporaryDir temp_;
};

TEST_F(LoadUi, LoadsTheFormIntoTheBaseInstance) {
  MembersWidget base;
  EXPECT_EQ(load_ui(form_file(FORM), &base), &base);
  EXPECT_EQ(base.windowTitle(), "From the form");  // the top level's properties land on the base instance

  auto* button = base.member<QPushButton>("button");
  EXPECT_EQ(button->text(), "Go");
  EXPECT_EQ(button->window(), &base);
  EXPECT_EQ(base.findChild<UiLoader*>(), base.findChild<QUiLoader*>());  // the base instance owns its loader
  // Two null results would also compare equal above, so the loader's presence needs its own check.
  EXPECT_NE(base.findChild<UiLoader*>(), nullptr);

  // The form's own connections are made.
  base.show();
  // The form connects clicked() to the button's own hide(). The base is shown first because a
  // button that was never shown is invisible with or without that connection.
  button->click();
  EXPECT_FALSE(button->isVisible());
}

// FORM names a QLabel and then a QPushButton "twin"; the button wins, so asking for the label
// fails on its type.
TEST_F(LoadUi, LaterWidgetOfTheSameNameReplacesTheBinding) {
  MembersWidget base;
  load_ui(form_file(FORM), &base);
  EXPECT_EQ(base.member<QPushButton>("twin")->text(), "second");
  EXPECT_THAT([&] { base.member<QLabel>("twin"); },
              testing::ThrowsMessage<FormError>(testing::StrEq("the window form has no QLabel bound as \"twin\"")));
  EXPECT_THROW(base.member<QWidget>("layout"), FormError);  // layouts are not widgets and are not bound
}

TEST_F(LoadUi, WithoutBaseInstanceMakesTheTopLevel) {
  // Without a base there is no parent to delete the form, so the test owns it.
  const std::unique_ptr<QWidget> form(load_ui(form_file(FORM)));
  ASSERT_NE(form, nullptr);
  EXPECT_EQ(form->objectName(), "Form");
  EXPECT_EQ(form->windowTitle(), "From the form");
  EXPECT_NE(form->findChild<QPushButton*>("button"), nullptr);
}

TEST_F(LoadUi, MainWindowFormFillsTheBaseWindow) {
  QMainWindow base;
  load_ui(form_file(R"(<ui version="4.0"><widget class="QMainWindow" name="Main">
    <widget class="QWidget" name="central"><layout class="QVBoxLayout"><item>
      <widget class="QLabel" name="label"/></item></layout></widget>
    <widget class="QStatusBar" name="status"/>
  </widget></ui>)"),
          &base);
  EXPECT_EQ(base.centralWidget()->objectName(), "central");
  // QMainWindow::statusBar() creates a bar when none is set, so only the name proves that the
  // form's bar was installed.
  EXPECT_EQ(base.statusBar()->objectName(), "status");
  EXPECT_NE(require_child<QLabel>(base, "label"), nullptr);
}

TEST_F(LoadUi, FailsClearlyWhenTheFormCannotBeRead) {
  EXPECT_THAT([&] { load_ui(temp_.filePath("missing.ui")); },
              testing::ThrowsMessage<FormError>(AllOf(StartsWith("cannot open the window form "),
                                                      HasSubstr("missing.ui: No such file or directory"))));
  // This file opens but its elements are never closed, which gives the other message.
  EXPECT_THAT([&] { load_ui(form_file("<ui version=\"4.0\"><widget class=\"QWidget\" name=\"Form\">")); },
              testing::ThrowsMessage<FormError>(StartsWith("cannot load the window form ")));
}

TEST(RequireChild, NamesWhatIsMissing) {
  QWidget root;
  // The unnamed widget between root and label makes the search go below direct children.
  auto* label = new QLabel(new QWidget(&root));
  label->setObjectName("Logo");
  EXPECT_EQ(require_child<QLabel>(root, "Logo"), label);  // found at any depth
  // The name matches but the type does not, which counts as missing.
  EXPECT_THAT([&] { require_child<QPushButton>(root, "Logo"); },
              testing::ThrowsMessage<FormError>(testing::StrEq("the window form has no QPushButton named \"Logo\"")));
}

}  // namespace
}  // namespace kavrel
