/*
 * Checks LogView against QPlainTextEdit and against its own wrapping. Text appended piece by piece
 * must read back, select and reset exactly as a plain text edit given the same inserts would. At
 * any width, a paragraph's wrapped lines must join back into it with no split surrogate pair and
 * no line overflowing the room. A drag followed by Ctrl+C must copy just the covered characters.
 * renderLog must append only the unshown tail of a growing byte log, scroll to its end, and start
 * again when the log no longer begins with what was shown.
 */
#include <QApplication>
#include <QClipboard>
#include <QFontMetricsF>
#include <QPlainTextEdit>
#include <QRegularExpression>
#include <QScrollBar>
#include <QtTest>

#include "gui_support.h"
#include "list_binding.h"
#include "log_view.h"
#include "platform/codepage.h"
#include "text.h"

using namespace qlx;

class LogViewTest : public QObject {
  Q_OBJECT
 private Q_SLOTS:
  void readsBackAsAPlainTextEditWould_data();
  void readsBackAsAPlainTextEditWould();
  void wrappingKeepsEveryCharacterOnce();
  void dragSelectsAcrossLinesAndCopiesThem();
  void renderedLogScrollsToItsEndAndStartsAgainWhenCleared();
};

namespace {

// Row numbers as a search lists them: one long paragraph.
QString rowNumbers(int count) {
  // The two leading breaks give two empty paragraphs before the heading, so the numbers are the
  // fourth paragraph (section 3). Each number is n*7 followed by the separator, with no break:
  // count 3 gives 7、14、21、, one paragraph that has to wrap.
  QString s = QStringLiteral("\n\n查找结果：%1个\n序号是：").arg(count);
  for (int n = 1; n <= count; ++n) s += QString::number(n * 7) + QStringLiteral("、");
  return s;
}

// Just the numbers' paragraph.
QString numbersParagraph(int count) { return rowNumbers(count).section(u'\n', 3); }

}  // namespace

void LogViewTest::readsBackAsAPlainTextEditWould_data() {
  QTest::addColumn<QStringList>("appends");
  QTest::newRow("ascii") << QStringList{QStringLiteral("hello world")};
  QTest::newRow("cjk paragraphs") << QStringList{QStringLiteral("本窗口为信息显示窗口，欢迎使用！"),
                                                 QStringLiteral("\n\n复制完毕！成功复制文件2个"),
                                                 QStringLiteral("，失败：0个。")};
  // Covers CRLF, a lone CR, a CR and an LF split across two appends, and the Unicode paragraph and
  // line separators; LogView must normalise each of them as the edit does.
  QTest::newRow("line ends of every kind")
      << QStringList{QStringLiteral("a\r\nb\rc\n"), QStringLiteral("\r"), QStringLiteral("\nd"),
                     QStringLiteral("e\u2029f\u2028g h\u00a0i")};
  // Null pieces must add nothing, and bare breaks must add empty paragraphs.
  QTest::newRow("empty pieces and bare breaks") << QStringList{
      QString(), QStringLiteral("\n"), QString(), QStringLiteral("\n\n"), QStringLiteral("x")};
  QTest::newRow("surrogates and mixed") << QStringList{
      QStringLiteral("正在统计所有文件/文件夹..."), QStringLiteral("😀 ok\t标签"), rowNumbers(300)};
}

// Every append is checked against a plain text edit given the same inserts.
void LogViewTest::readsBackAsAPlainTextEditWould() {
  QFETCH(QStringList, appends);
  LogView log;
  QPlainTextEdit edit;
  for (const QString& piece : appends) {
    log.appendText(piece);
    // insertPlainText writes at the cursor, so the edit's cursor is moved to the end first;
    // comparing after every piece pins a mismatch to the piece that caused it.
    edit.moveCursor(QTextCursor::End);
    edit.insertPlainText(piece);
    QCOMPARE(log.toPlainText(), edit.toPlainText());
  }
  log.selectAll();
  QCOMPARE(log.selectedText(), edit.toPlainText());
  // setPlainText must replace everything appended so far, not add to it.
  log.setPlainText(appends.join(QString()));
  edit.setPlainText(appends.join(QString()));
  QCOMPARE(log.toPlainText(), edit.toPlainText());
}

void LogViewTest::wrappingKeepsEveryCharacterOnce() {
  const QStringList paragraphs{
      numbersParagraph(2000),
      QStringLiteral("初次使用说明：请先设置创意工坊位置，then press the button   to build it."),
      QString(400, u'x') + QStringLiteral(" tail"),
      QStringLiteral("😀😀😀 a😀b 😀"),
      QStringLiteral("     "),
      QString()};
  LogView log;
  // Joined with '\n', the six strings become six paragraphs, including one of blanks only and an
  // empty last one.
  log.appendText(paragraphs.join(u'\n'));
  log.show();
  QVERIFY(QTest::qWaitForWindowExposed(&log));
  const QFontMetricsF metrics(log.font());
  // From a box narrower than any character to one wider than any paragraph.
  for (int width : {1, 30, 57, 120, 333, 100000}) {
    log.resize(width, 120);
    QCoreApplication::processEvents();
    QCOMPARE(log.paragraphCount(), int(paragraphs.size()));
    const qreal room = log.viewport()->width() - 8;
    int lines = 0;
    for (int p = 0; p < paragraphs.size(); ++p) {
      const QStringList wrapped = log.wrappedLines(p);
      lines += int(wrapped.size());
      // Joining without separators must give the paragraph back, so wrapping neither drops nor
      // repeats a character.
      QCOMPARE(wrapped.join(QString()), paragraphs[p]);
      for (const QString& line : wrapped) {
        // An empty line is allowed only as the single line of an empty paragraph.
        QVERIFY2(!line.isEmpty() || wrapped.size() == 1, qPrintable(QString::number(width)));
        if (line.isEmpty()) continue;
        // A line that begins with a low surrogate would mean a pair was cut at the wrap.
        QVERIFY(!line.front().isLowSurrogate());
        // Where a number fits, its "、" stays with it, as a plain text edit keeps it.
        if (width >= 120) QVERIFY2(!line.startsWith(u'、'), qPrintable(line));
        // Only a line of one character, or blanks past the edge, overflow.
        const QString shown = QString(line).remove(QRegularExpression(QStringLiteral("[ \t]+$")));
        // Trailing blanks are removed first. A lone character, or a lone surrogate pair, is
        // exempt: at width 1 nothing fits, yet each one must still be placed somewhere.
        if (shown.size() > 2 || (shown.size() == 2 && !shown.front().isHighSurrogate()))
          QVERIFY2(metrics.horizontalAdvance(shown) <= room + 1,
                   qPrintable(QStringLiteral("%1: %2").arg(width).arg(line)));
      }
      if (width == 100000) QCOMPARE(wrapped.size(), qsizetype(1));
    }
    // lineCount must equal the sum of wrapped lines over all paragraphs.
    QCOMPARE(log.lineCount(), lines);
  }
}

void LogViewTest::dragSelectsAcrossLinesAndCopiesThem() {
  const QString first = numbersParagraph(60);
  const QString text = first + QStringLiteral("\n第二段\n第三段");
  LogView log;
  log.resize(160, 400);
  // With the scroll bar always shown, the viewport width stays the same after the text arrives, so
  // wrappedLines(0) still holds when the mouse is used.
  log.setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  log.appendText(text);
  log.show();
  QVERIFY(QTest::qWaitForWindowExposed(&log));
  log.verticalScrollBar()->setValue(0);
  const QStringList lines = log.wrappedLines(0);
  QVERIFY(lines.size() > 4);
  const int height = log.lineHeight();
  auto lineY = [&](int line) { return 4 + line * height + height / 2; };

  // From the start of the second line to the start of the second paragraph's line.
  QWidget* area = log.viewport();
  QTest::mousePress(area, Qt::LeftButton, {}, QPoint(1, lineY(1)));
  // The move is sent by hand with the left button held, because a drag needs a move with that
  // button down between the press and the release.
  QMouseEvent move(QEvent::MouseMove, QPointF(1, lineY(int(lines.size()) + 1)),
                   area->mapToGlobal(QPointF(1, lineY(int(lines.size()) + 1))), Qt::NoButton,
                   Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(area, &move);
  QTest::mouseRelease(area, Qt::LeftButton, {}, QPoint(1, lineY(int(lines.size()) + 1)));
  QApplication::clipboard()->clear();
  QTest::keyClick(&log, Qt::Key_C, Qt::ControlModifier);
  // Worked: the copy starts after the first wrapped line, at offset lines[0].size(). It ends at
  // the start of the third paragraph, first.size() + 1 for the break + 4 for the second paragraph
  // and its break.
  const qsizetype from = lines[0].size();
  const qsizetype to = first.size() + 1 + QStringLiteral("第二段\n").size();
  QCOMPARE(QApplication::clipboard()->text(), text.mid(from, to - from));

  QTest::keyClick(&log, Qt::Key_A, Qt::ControlModifier);
  QTest::keyClick(&log, Qt::Key_C, Qt::ControlModifier);
  QCOMPARE(QApplication::clipboard()->text(), text);
}

void LogViewTest::renderedLogScrollsToItsEndAndStartsAgainWhenCleared() {
  LogView box;
  box.resize(200, 100);
  box.show();
  QVERIFY(QTest::qWaitForWindowExposed(&box));
  std::string log = gbk("本窗口为信息显示窗口，欢迎使用！");
  size_t shown = 0;
  // shown counts the bytes of log already put in the box; renderLog advances it.
  renderLog(&box, log, shown);
  QCOMPARE(box.verticalScrollBar()->maximum(), 0);
  for (int round = 1; round <= 3; ++round) {
    // The box is scrolled to the top before each render, so reaching the maximum proves that
    // renderLog scrolled it.
    box.verticalScrollBar()->setValue(0);
    log += gbk(rowNumbers(100 * round).toStdString()) + "\r\n" + gbk("完毕");
    renderLog(&box, log, shown);
    QCOMPARE(shown, log.size());
    QVERIFY(box.verticalScrollBar()->maximum() > 0);
    QCOMPARE(box.verticalScrollBar()->value(), box.verticalScrollBar()->maximum());
    // The last line is the one at the bottom of the box.
    const int lastShown = (box.viewport()->height() - 4) / box.lineHeight() - 1;
    QCOMPARE(box.paragraphAt(QPoint(4, 4 + lastShown * box.lineHeight() + 1)),
             QStringLiteral("完毕"));
  }
  QCOMPARE(box.toPlainText(), toQLines(log));

  // A log that no longer starts with what was shown is shown afresh.
  box.selectAll();
  log = gbk("新的");
  // The new log does not begin with the bytes already shown, so renderLog must replace the text
  // and drop the selection.
  renderLog(&box, log, shown);
  QCOMPARE(box.toPlainText(), QStringLiteral("新的"));
  QVERIFY(!box.hasSelection());
  QCOMPARE(box.verticalScrollBar()->maximum(), 0);
  box.clear();
  QCOMPARE(box.toPlainText(), QString());
  // A cleared box still counts one, empty, line.
  QCOMPARE(box.lineCount(), 1);
}

QLX_GUI_TEST_MAIN(LogViewTest)
#include "log_view_test.moc"
