// Loading a Qt Designer form at run time into an existing widget, which takes the place of the form's top level.
//
//   class Window : public QMainWindow, public UiMembers { … };
//   load_ui(path, window);                          // the form's properties, widgets and layouts land on `window`
//   auto* view = window->member<QListView>("files_view");
#pragma once

#include <QHash>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <QtUiTools/QUiLoader>
#include <stdexcept>

namespace kavrel {

// A form that cannot be read or loaded, or that lacks a widget the window needs.
class FormError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The widgets of a loaded form, held by object name; a base instance derives from it to have them bound.
class UiMembers {
 public:
  virtual ~UiMembers() = default;

  // Binds `widget` under `name`, replacing an earlier widget of that name.
  void bind(const QString& name, QWidget* widget);

  // The widget bound under `name`. Throws FormError when none is, when it is gone, or when it is no T.
  template <class T>
  T* member(const QString& name) const {
    T* widget = qobject_cast<T*>(members_.value(name).data());
    if (widget == nullptr) throw FormError(missing_member(name, T::staticMetaObject.className()));
    return widget;
  }

 private:
  static std::string missing_member(const QString& name, const char* class_name);

  QHash<QString, QPointer<QWidget>> members_;
};

// A form loader whose top-level widget is the base instance, which also owns the loader. Every other widget is made
// as the plain loader makes it and, when the base instance is a UiMembers, bound to it by object name.
class UiLoader : public QUiLoader {
 public:
  explicit UiLoader(QWidget* base_instance = nullptr);

  QWidget* createWidget(const QString& className, QWidget* parent = nullptr, const QString& name = QString()) override;

 private:
  QWidget* base_instance_;
};

// Loads the form at `ui_file` into `base_instance` (or into a new widget when absent), connects slots by name on the
// result and returns it. Throws FormError when the file cannot be opened or the form not loaded.
QWidget* load_ui(const QString& ui_file, QWidget* base_instance = nullptr);

// The descendant of `root` of class T (or derived) named `name`. Throws FormError when there is none.
template <class T>
T* require_child(const QObject& root, const QString& name) {
  T* child = root.findChild<T*>(name);
  if (child == nullptr) {
    throw FormError("the window form has no " + std::string(T::staticMetaObject.className()) + " named \"" +
                    name.toStdString() + "\"");
  }
  return child;
}

}  // namespace kavrel
