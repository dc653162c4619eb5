#include <QApplication>
#include <QBuffer>
#include <QDir>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QImage>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>
#include <functional>

#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include "../core/support/pipes.h"
#include "dialogs.h"
#include "gui_support.h"
#include "picture_window.h"

using namespace qlx;
using namespace qlx::guitest;

class FileDialogTest : public QObject {
  Q_OBJECT
 private Q_SLOTS:
  // The dialogs keep their history in the settings: the test's own, never
  // the user's.
  void initTestCase() { QStandardPaths::setTestModeEnabled(true); }
  void everyFileDialogListsAFolderWithAPipeWithoutReadingAnyFile();
  void aPreviewThatIsAPipeMakesNoThumbnail();
};

namespace {

// The names of the files in a folder that something opened while it was
// watched.
class OpenWatch {
 public:
  explicit OpenWatch(const QString& folder) : fd_(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {
    if (fd_ >= 0) ::inotify_add_watch(fd_, QFile::encodeName(folder).constData(), IN_OPEN);
  }
  ~OpenWatch() {
    if (fd_ >= 0) ::close(fd_);
  }
  OpenWatch(const OpenWatch&) = delete;
  OpenWatch& operator=(const OpenWatch&) = delete;
  bool ok() const { return fd_ >= 0; }
  // Files opened since the last call (the folder itself, listed, is not named).
  QStringList opened() {
    QStringList names;
    alignas(inotify_event) char buf[4096];
    for (ssize_t n; (n = ::read(fd_, buf, sizeof buf)) > 0;) {
      for (char* p = buf; p < buf + n;) {
        const auto* e = reinterpret_cast<const inotify_event*>(p);
        if (e->len > 0) names << QString::fromUtf8(e->name);
        p += sizeof(inotify_event) + e->len;
      }
    }
    return names;
  }

 private:
  int fd_;
};

// Once the dialog is up and has listed at least `wanted` entries of its
// folder, asks its list for every entry's icon and type (what the dialog
// shows for each file) and closes it; listed gets the number it saw.
void inspectThenClose(const QString& folder, int wanted, int* listed, int triesLeft = 1000) {
  QTimer::singleShot(10, [folder, wanted, listed, triesLeft] {
    auto* d = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
    auto* model = d ? d->findChild<QFileSystemModel*>() : nullptr;
    const QModelIndex root = model ? model->index(folder) : QModelIndex();
    *listed = model ? model->rowCount(root) : 0;
    if (*listed < wanted) {
      if (triesLeft > 0) inspectThenClose(folder, wanted, listed, triesLeft - 1);
      else if (d) d->reject();
      return;
    }
    for (int r = 0; r < *listed; ++r) {
      (void)model->index(r, 0, root).data(Qt::DecorationRole);
      (void)model->index(r, 2, root).data(Qt::DisplayRole);  // the type column
    }
    d->reject();
  });
}

}  // namespace

// Qt's own dialog guesses a file's type from its contents: on a pipe, or a
// file under /proc, that read waits for good. Every file dialog of the
// program lists a folder holding a pipe, a file whose name says nothing of
// its type, and a text file, opening none of them.
void FileDialogTest::everyFileDialogListsAFolderWithAPipeWithoutReadingAnyFile() {
  QTemporaryDir dir;
  const QString folder = dir.path();
  QVERIFY(test::makePipe(QFile::encodeName(folder + "/pipe").toStdString()));
  {
    QFile data(folder + "/data");
    QVERIFY(data.open(QIODevice::WriteOnly));
    data.write(QByteArray("\x89PNG\r\n\x1a\n", 8) + QByteArray(64, 'x'));
    QFile text(folder + "/notes.txt");
    QVERIFY(text.open(QIODevice::WriteOnly));
    text.write("notes");
  }
  QDir().mkdir(folder + "/sub");

  // What each lists: the folder, or the folder, the file and the text
  // file (a pipe is a system file, which the dialogs do not list).
  const struct {
    const char* what;
    int entries;
    std::function<void()> open;
  } pickers[] = {
      {"folder", 1, [&] { dialogs::pickFolder(nullptr, QStringLiteral("t"), folder); }},
      {"open", 3, [&] { dialogs::pickOpenFile(nullptr, QStringLiteral("t"), folder, QString()); }},
      {"save", 3, [&] { dialogs::pickSaveFile(nullptr, folder + "/new.edb", QString()); }},
      {"save as", 3,
       [&] {
         dialogs::pickSaveFile(nullptr, QStringLiteral("t"), folder, QString(),
                               QStringLiteral("csv"));
       }},
  };
  for (const auto& p : pickers) {
    OpenWatch watch(folder);
    QVERIFY(watch.ok());
    int listed = 0;
    {
      // A read that waits on the pipe is let go, so a fault shows as a
      // failure rather than a hang.
      test::PipeWriter writer({QFile::encodeName(folder + "/pipe").toStdString()});
      inspectThenClose(folder, p.entries, &listed);
      p.open();
    }
    QVERIFY2(listed >= p.entries, p.what);
    const QStringList opened = watch.opened();
    QVERIFY2(opened.isEmpty(), qPrintable(QString::fromUtf8(p.what) + ": " + opened.join(' ')));
  }
}

// The picture window reads only regular files: a pipe under a preview's
// name makes no thumbnail, whatever a writer puts into it.
void FileDialogTest::aPreviewThatIsAPipeMakesNoThumbnail() {
  QTemporaryDir dir;
  const QString pipe = dir.path() + "/1.jpg";
  QVERIFY(test::makePipe(QFile::encodeName(pipe).toStdString()));
  QImage picture(64, 36, QImage::Format_RGB32);
  picture.fill(Qt::red);
  QByteArray jpeg;
  QBuffer buffer(&jpeg);
  buffer.open(QIODevice::WriteOnly);
  QVERIFY(picture.save(&buffer, "JPG"));
  QVERIFY(PictureWindow::thumbnail(dir.path() + "/missing.jpg").isNull());
  {
    QFile real(dir.path() + "/2.jpg");
    QVERIFY(real.open(QIODevice::WriteOnly));
    real.write(jpeg);
  }
  QVERIFY(!PictureWindow::thumbnail(dir.path() + "/2.jpg").isNull());
  test::PipeWriter writer({QFile::encodeName(pipe).toStdString()},
                          std::string(jpeg.constData(), static_cast<size_t>(jpeg.size())));
  QVERIFY(PictureWindow::thumbnail(pipe).isNull());
}

QLX_GUI_TEST_MAIN(FileDialogTest)
#include "file_dialog_test.moc"
