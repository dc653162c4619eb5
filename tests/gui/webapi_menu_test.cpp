/*
 * Drives the list context-menu entry that refreshes item details from the workshop interface,
 * against a local WorkshopServer that answers for codes 7001 and up. Each test builds a RunDir
 * index of those codes and an Interface that starts the server and writes its address into
 * qinglanxia.ini. It then starts the main window with a curl client and picks kEntry from a list's
 * context menu. Results are checked in the list cells, in the log and in the index reread from
 * disk. The cases cover marked rows in the main list, the confirmation asked when the edit list
 * has nothing marked, and a stalled batch abandoned when the main window closes.
 */
#include <QAction>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QTableView>
#include <QtTest>
#include <fstream>

#include "log_view.h"
#include "edit_window.h"
#include "gui_support.h"
#include "index/index_store.h"
#include "platform/curl_http.h"
#include "text.h"
#include "workshop_server_lib.h"

using namespace qlx;
using namespace qlx::guitest;

class WebApiMenuTest : public QObject {
  Q_OBJECT
 private Q_SLOTS:
  void mainListsMarkedRowsFromItsContextMenu();
  void editListAsksWhenNoneIsMarkedAndFillsItsOwnCells();
  void closingMainWindowAbandonsTheStalledBatch();
};

namespace {

// Must match the action text exactly, since chooseFromContextMenu compares with ==.
const QString kEntry = QStringLiteral("从创意工坊接口更新信息…");

std::vector<std::string> codes(int n) {
  std::vector<std::string> out;
  // codes(3) gives 7001, 7002 and 7003, so code 7000+k is record k in a RunDir built from the same
  // list.
  for (int k = 1; k <= n; ++k) out.push_back(std::to_string(7000 + k));
  return out;
}

// The local workshop answering the interface for the given codes, named in
// the run directory's qinglanxia.ini.
struct Interface {
  // root is declared before server, so it exists when the server is built over its path and is
  // destroyed after the server.
  QTemporaryDir root;
  tools::WorkshopServer server{
      tools::WorkshopServerOptions{fromQ(root.path()), "127.0.0.1", 0, 30000}};
  std::unique_ptr<HttpClient> http = makeCurlHttpClient();
  Interface(const RunDir& dir, const std::vector<std::string>& ids) {
    server.start();
    for (const std::string& id : ids)
      server.setApiItem(R"({"publishedfileid":")" + id + R"(","result":1,"title":"名称 )" + id +
                        R"(","tags":[{"tag":"Mod"}],"time_updated":1600000000})");
    // Binary mode keeps the CRLF line endings as written; the temporary stream closes at the end
    // of the statement, before the window starts.
    std::ofstream(dir.file(QStringLiteral("qinglanxia.ini")), std::ios::binary)
        << "[webapi]\r\naddress=" << server.webApiAddress() << "\r\n";
  }
};

QString cellText(QTableView* list, int row, int column) {
  return list->model()->index(row, column).data().toString();
}

// Reopens the on-disk index for each lookup, so it checks what was stored rather than what the
// list shows; k counts from 1.
IndexRecord record(const RunDir& dir, int k) {
  IndexStore store;
  store.open(dir.file(QStringLiteral("DOZevu.edb")));
  store.goTo(k);
  IndexRecord r = store.currentRecord();
  store.close();
  return r;
}

}  // namespace

void WebApiMenuTest::mainListsMarkedRowsFromItsContextMenu() {
  RunDir dir(codes(3));
  Interface api(dir, codes(3));
  auto w = startMainWindow(dir.path(), api.http.get());
  auto* list = child<QTableView>(w.get(), "超级列表框1");
  QVERIFY(list);
  // Rows 0 and 2 (codes 7001 and 7003) are marked, and render() shows the marks before the menu
  // opens.
  w->state().list.setMarked(0, true);
  w->state().list.setMarked(2, true);
  w->render();
  chooseFromContextMenu(list, kEntry);
  // Both marked rows are sent together in one batch of 2.
  QTRY_COMPARE(api.server.apiBatchSizes(), std::vector<int>{2});
  QTRY_VERIFY(child<LogView>(w.get(), "编辑框_查找结果")
                  ->toPlainText()
                  .contains(QStringLiteral("从创意工坊接口更新信息完成，共请求2个，更新2个")));
  // Names reach the index GBK-encoded, while the unmarked row 1 (record 2) keeps an empty name.
  QCOMPARE(record(dir, 1).name, gbk("名称 7001"));
  QCOMPARE(record(dir, 2).name, std::string());
  QCOMPARE(cellText(list, 0, 2), QStringLiteral("名称 7001"));
  QCOMPARE(cellText(list, 2, 2), QStringLiteral("名称 7003"));
  QCOMPARE(cellText(list, 2, 14), QStringLiteral("Mod"));
  QCOMPARE(cellText(list, 1, 2), QString());
}

void WebApiMenuTest::editListAsksWhenNoneIsMarkedAndFillsItsOwnCells() {
  RunDir dir(codes(4));
  Interface api(dir, codes(4));
  auto w = startMainWindow(dir.path(), api.http.get());
  QTest::mouseClick(child<QPushButton>(w.get(), "按钮_新窗口"), Qt::LeftButton);
  EditWindow* e = w->editWindow();
  QVERIFY(e);
  auto* list = child<QTableView>(e, "超级列表框1");
  // With nothing marked, the entry asks first; the box text must carry the count 4, and OK goes on
  // with every row.
  auto seen = answerNextMessageBox(QMessageBox::Ok);
  chooseFromContextMenu(list, kEntry);
  QTRY_VERIFY(seen->shown);
  QVERIFY(seen->text.contains(QStringLiteral("全部4项")));
  QTRY_VERIFY(child<LogView>(e, "编辑框_查找结果")
                  ->toPlainText()
                  .contains(QStringLiteral("共请求4个，更新4个")));
  for (int r = 0; r < 4; ++r) {
    QCOMPARE(cellText(list, r, 2), QStringLiteral("名称 %1").arg(7001 + r));
    QCOMPARE(cellText(list, r, 4), QStringLiteral("假"));
    QCOMPARE(cellText(list, r, 5), QStringLiteral("Mod"));
    QVERIFY(!cellText(list, r, 9).isEmpty());
  }
  // The edit window's update is also written to the index on disk, as the last record shows.
  QCOMPARE(record(dir, 4).name, gbk("名称 7004"));
}

void WebApiMenuTest::closingMainWindowAbandonsTheStalledBatch() {
  const auto ids = codes(150);
  RunDir dir(ids);
  Interface api(dir, ids);
  // The 121st code stalls. The checks below find records up to 100 stored and record 101 not, so
  // the stall falls in the second batch.
  api.server.setBehaviour("api/" + ids[120], tools::Behaviour::Stall);
  auto w = startMainWindow(dir.path(), api.http.get());
  // QPointer turns null if the window is deleted, so the poll never calls into a destroyed window.
  QPointer<MainWindow> main = w.get();
  for (int r = 0; r < 150; ++r) w->state().list.setMarked(r, true);
  w->render();
  QTimer poll;
  connect(&poll, &QTimer::timeout, [&] {
    // Closes the window once the status text contains the GBK marker, while the stalled request is
    // still pending.
    if (main && main->state().statusText.find(gbk("第2批")) != std::string::npos) main->close();
  });
  poll.start(20);
  QElapsedTimer took;
  took.start();
  chooseFromContextMenu(child<QTableView>(w.get(), "超级列表框1"), kEntry);
  // QTRY_VERIFY keeps the event loop turning until the close takes effect.
  QTRY_VERIFY(!w->isVisible());
  poll.stop();
  QVERIFY(took.elapsed() < 10000);  // the stall lasts 30 s
  QCOMPARE(record(dir, 100).name, gbk("名称 7100"));
  QCOMPARE(record(dir, 101).name, std::string());
  QVERIFY(w->state().log.find(gbk("（已中止）")) != std::string::npos);
  api.server.stop();
}

QLX_GUI_TEST_MAIN(WebApiMenuTest)
#include "webapi_menu_test.moc"
