// Test helper: another X client to drag files from, as a file manager would.
//   drag_source PATH...
// Shows a small window; a mouse press on it starts a drag of the paths as file URLs, offering copying. It prints
// "accepted" as soon as a target under the pointer says it would take them, so that a test knows when to release,
// and at the end of the drag the action done: "copy", or "none" when nothing took them. It runs on until its window
// is closed: the target asks for the data after the drop, and only a running owner can answer.
#include <QApplication>
#include <QDrag>
#include <QMimeData>
#include <QMouseEvent>
#include <QUrl>
#include <QWidget>
#include <cstdio>
#include <utility>

namespace {

class DragSource : public QWidget {
 public:
  explicit DragSource(QList<QUrl> urls) : urls_(std::move(urls)) {
    setWindowTitle(QStringLiteral("drag source"));
    resize(160, 160);
  }

 protected:
  void mousePressEvent(QMouseEvent*) override {
    auto* drag = new QDrag(this);
    auto* data = new QMimeData;
    data->setUrls(urls_);
    drag->setMimeData(data);
    connect(drag, &QDrag::actionChanged, [](Qt::DropAction action) {
      if (action == Qt::CopyAction) {
        std::puts("accepted");
        std::fflush(stdout);
      }
    });
    const Qt::DropAction done = drag->exec(Qt::CopyAction);
    std::puts(done == Qt::CopyAction ? "copy" : "none");
    std::fflush(stdout);
  }

 private:
  QList<QUrl> urls_;
};

}  // namespace

int main(int argc, char* argv[]) {
  QApplication app(argc, argv);
  QList<QUrl> urls;
  for (const QString& path : QApplication::arguments().mid(1)) urls << QUrl::fromLocalFile(path);
  if (urls.isEmpty()) {
    std::fputs("usage: drag_source PATH...\n", stderr);
    return 2;
  }
  DragSource source(urls);
  source.show();
  return app.exec();
}
