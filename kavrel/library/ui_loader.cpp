/*
 * Loads a Qt Designer form onto an existing widget or into a new one. While load_ui runs the
 * loader, createWidget hands out the base instance for the top level and binds the other widgets
 * by name when that instance is a UiMembers.
 */
#include "kavrel/library/ui_loader.h"

#include <QFile>
#include <QMetaObject>
#include <memory>

namespace kavrel {

void UiMembers::bind(const QString& name, QWidget* widget) { members_.insert(name, widget); }

std::string UiMembers::missing_member(const QString& name, const char* class_name) {
  return "the window form has no " + std::string(class_name) + " bound as \"" + name.toStdString() + "\"";
}

UiLoader::UiLoader(QWidget* base_instance) : QUiLoader(base_instance), base_instance_(base_instance) {}

QWidget* UiLoader::createWidget(const QString& className, QWidget* parent, const QString& name) {
  if (parent == nullptr && base_instance_ != nullptr) return base_instance_;
  QWidget* widget = QUiLoader::createWidget(className, parent, name);
  // The cast gives null for an absent base instance as well as for one that is no UiMembers.
  if (auto* members = dynamic_cast<UiMembers*>(base_instance_); members != nullptr && widget != nullptr) {
    members->bind(name, widget);
  }
  return widget;
}

QWidget* load_ui(const QString& ui_file, QWidget* base_instance) {
  QFile file(ui_file);
  if (!file.open(QIODevice::ReadOnly)) {
    throw FormError("cannot open the window form " + ui_file.toStdString() + ": " + file.errorString().toStdString());
  }
  auto* loader = new UiLoader(base_instance);
  // Without a base instance no parent would delete the loader, so this pointer does, on return or
  // throw.
  std::unique_ptr<UiLoader> unowned(base_instance == nullptr ? loader : nullptr);
  QWidget* widget = loader->load(&file);
  if (widget == nullptr) {
    throw FormError("cannot load the window form " + ui_file.toStdString() + ": " +
                    loader->errorString().toStdString());
  }
  // Has to follow loading, as it matches slots to child objects by their names.
  QMetaObject::connectSlotsByName(widget);
  return widget;
}

}  // namespace kavrel
