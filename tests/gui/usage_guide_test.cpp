// The usage guide walked through the real windows against the local
// workshop, whose pages mix the classic layout and today's: new index,
// pages, MOD information, preview addresses, pictures, a row clicked to show
// its record, then EditWindow's types, tags and dates and the full images.
#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QTableView>
#include <QtTest>

#include "log_view.h"
#include "edit_window.h"
#include "gui_support.h"
#include "platform/codepage.h"
#include "platform/curl_http.h"
#include "text.h"
#include "workshop_server_lib.h"

using namespace qlx;
using namespace qlx::guitest;

namespace {

constexpr int kItems = 30;

QString logOf(QWidget* w) { return child<LogView>(w, "编辑框_查找结果")->toPlainText(); }

// The last paragraph of the result log.
QString lastReport(QWidget* w) {
  const QString log = logOf(w);
  return log.mid(log.lastIndexOf(QStringLiteral("\n\n")) + 2);
}

// Presses an operation's button and answers its confirmation with OK.
bool runConfirmed(MainWindow* w, const char* button) {
  auto seen = answerNextMessageBox(QMessageBox::Ok);
  QTest::mouseClick(child<QPushButton>(w, button), Qt::LeftButton);
  return seen->shown;
}

void run(MainWindow* w, const char* button) {
  QTest::mouseClick(child<QPushButton>(w, button), Qt::LeftButton);
}

}  // namespace

class UsageGuideTest : public QObject {
  Q_OBJECT
 private Q_SLOTS:
  void theSixButtonsInOrderGiveABrowsableIndex();
};

void UsageGuideTest::theSixButtonsInOrderGiveABrowsableIndex() {
  RunDir dir;
  const QString served = dir.path() + QStringLiteral("/server");
  QDir().mkpath(served + QStringLiteral("/pages"));
  tools::WorkshopServer server({fromQ(served), "127.0.0.1", 0, 200});
  QVERIFY(server.start());

  // The sample workshop, its pictures named under this server's address.
  QProcess gen;
  gen.start(QStringLiteral(QLX_TOOLS_DIR "/qlx_sample_workshop"),
            {dir.contentFolder(), served, QString::number(kItems),
             QString::fromStdString(server.imagePrefix())});
  QVERIFY(gen.waitForFinished(60000));
  QCOMPARE(gen.exitCode(), 0);
  QFile behaviour(served + QStringLiteral("/behaviour.txt"));
  QVERIFY(behaviour.open(QIODevice::ReadOnly));
  for (const QByteArray& line : behaviour.readAll().split('\n')) {
    const QList<QByteArray> parts = line.simplified().split(' ');
    tools::Behaviour b;
    if (parts.size() == 2 && tools::parseBehaviour(parts[1].toStdString(), b))
      server.setBehaviour(parts[0].toStdString(), b);
  }

  QFile settings(dir.path() + QStringLiteral("/ZEZuroz.txt"));
  QVERIFY(settings.open(QIODevice::WriteOnly));
  settings.write(QByteArray::fromStdString(utf8ToGbk(fromQ(dir.contentFolder())) + "\r\n" +
                                           server.pagePrefix() + "\r\n"));
  settings.close();

  const auto http = makeCurlHttpClient();
  auto w = startMainWindow(dir.path(), http.get());
  auto* list = child<QTableView>(w.get(), "超级列表框1");

  QVERIFY(runConfirmed(w.get(), "按钮_新建索引"));
  QCOMPARE(list->model()->rowCount(), kItems);
  QCOMPARE(lastReport(w.get()), QStringLiteral("索引完成，共索引目录%1个").arg(kItems));

  QVERIFY(runConfirmed(w.get(), "按钮_下载网页源码"));
  QVERIFY2(logOf(w.get()).contains(QStringLiteral("下载网页文档完成，共下载文档%1个").arg(kItems)),
           qPrintable(logOf(w.get())));
  int pages = 0;
  for (int r = 0; r < kItems; ++r) {
    const QString code = list->model()->index(r, 1).data().toString();
    pages += QFile::exists(dir.contentFolder() + "/" + code + "/" + code + ".info.txt");
  }
  // Folders without a page on the server get the server's 404 page; only
  // the short replies fail.
  QVERIFY2(pages > kItems / 2, qPrintable(logOf(w.get()).right(400)));
  QVERIFY(pages < kItems);

  run(w.get(), "按钮_导入说明");
  QVERIFY(logOf(w.get()).contains(QStringLiteral("获取MOD信息完成，共获取文档信息")));
  run(w.get(), "按钮_获取预览图信息");
  QVERIFY(logOf(w.get()).contains(QStringLiteral("获取预览图地址完成，共获取预览图地址")));
  QVERIFY(runConfirmed(w.get(), "按钮_下载预览图"));
  QVERIFY(logOf(w.get()).contains(QStringLiteral("下载预览图完成")));

  // A live item with a name and a picture: click it.
  int row = -1;
  for (int r = 0; r < kItems && row < 0; ++r) {
    const QString code = list->model()->index(r, 1).data().toString();
    if (!list->model()->index(r, 2).data().toString().isEmpty() &&
        QFile::exists(dir.contentFolder() + "/" + code + "/" + code + ".jpg"))
      row = r;
  }
  QVERIFY(row >= 0);
  const QString code = list->model()->index(row, 1).data().toString();
  const QRect cell = list->visualRect(list->model()->index(row, 2));
  QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, cell.center());
  QCOMPARE(list->currentIndex().row(), row);
  QVERIFY(child<QGroupBox>(w.get(), "分组框_预览图")->title().contains(code));
  QCOMPARE(QApplication::clipboard()->text(), code);
  QVERIFY(child(w.get(), "超级链接框_无预览图")->isHidden());
  // The generated JPEG decodes.
  QVERIFY(!child<QLabel>(w.get(), "图片框_预览图")->pixmap().isNull());
  QVERIFY(!child<LogView>(w.get(), "编辑框_MOD信息")->toPlainText().isEmpty());
  for (const QString& name : MainWindow::lockedControlNames())
    QVERIFY(w->findChild<QWidget*>(name)->isEnabled());

  // EditWindow: types, tags and dates, then the full images of every MOD.
  QTest::mouseClick(child<QPushButton>(w.get(), "按钮_新窗口"), Qt::LeftButton);
  EditWindow* e = w->editWindow();
  QVERIFY(e);
  auto* edit = child<QTableView>(e, "超级列表框1");
  QTest::mouseClick(child<QPushButton>(e, "按钮_提取分类"), Qt::LeftButton);
  QTest::mouseClick(child<QPushButton>(e, "按钮_全选"), Qt::LeftButton);
  {
    auto seen = answerNextMessageBox(QMessageBox::Ok);
    QTest::mouseClick(child<QPushButton>(e, "按钮_下载全图"), Qt::LeftButton);
    QVERIFY(seen->shown);
  }

  // Every live item whose page was stored, in either layout, has its fields.
  int filled[3] = {0, 0, 0};
  for (int r = 0; r < kItems; ++r) {
    const QString c = list->model()->index(r, 1).data().toString();
    const qulonglong i = (c.toULongLong() - 1000000000ULL) / 7919ULL;
    QFile page(dir.contentFolder() + "/" + c + "/" + c + ".info.txt");
    if (!page.open(QIODevice::ReadOnly) || !page.readAll().toLower().contains("var session_id"))
      continue;
    const int layout = static_cast<int>((i / 2) % 3);
    const auto cellOf = [&](QTableView* v, int col) {
      return v->model()->index(r, col).data().toString();
    };
    QVERIFY2(!cellOf(list, 2).isEmpty(), qPrintable(c));                 // name
    QVERIFY2(!cellOf(list, 4).isEmpty() || i % 23 == 8, qPrintable(c));  // preview address
    QVERIFY2(!cellOf(list, 3).isEmpty() || i % 10 == 5, qPrintable(c));  // author
    QVERIFY2(!cellOf(edit, 5).isEmpty() && !cellOf(edit, 6).isEmpty(), qPrintable(c));  // type, tag
    QVERIFY2(!cellOf(edit, 9).isEmpty(), qPrintable(c));                                // date
    if (i % 23 != 8 && i % 37 != 13)
      QVERIFY2(QFile::exists(dir.contentFolder() + "/" + c + "/" + c + ".jpg"), qPrintable(c));
    if (layout != 0) {
      QVERIFY2(cellOf(list, 2).endsWith(QStringLiteral(" & Co's")), qPrintable(cellOf(list, 2)));
      QCOMPARE(cellOf(edit, 8), QStringLiteral("Q&A"));
    }
    if (i % 3 == 0 && i % 23 != 8) {
      QVERIFY2(QFile::exists(dir.contentFolder() + "/" + c + "/" + c + "_pic1.jpg"), qPrintable(c));
      QVERIFY2(QFile::exists(dir.contentFolder() + "/" + c + "/" + c + "_pic2.jpg"), qPrintable(c));
      QVERIFY(!QFile::exists(dir.contentFolder() + "/" + c + "/" + c + "_pic3.jpg"));
    }
    ++filled[layout];
  }
  for (int n : filled) QVERIFY(n > 0);
}

QLX_GUI_TEST_MAIN(UsageGuideTest)
#include "usage_guide_test.moc"
