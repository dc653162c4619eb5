#pragma once

#include <QAbstractScrollArea>
#include <QFontMetricsF>
#include <QString>
#include <QStringList>
#include <array>
#include <memory>
#include <vector>

namespace qlx {

// A read-only box for a window's result log. A search can add a single
// paragraph of 49,000 row numbers, and the box must not cost more than the
// search: appending lays out only the added text, with a line breaker that
// sums cached character widths, and painting draws only the visible lines.
//
// The text reads back exactly as a plain text edit would give it after the
// same inserts: line ends of every kind become "\n".
class LogView final : public QAbstractScrollArea {
  Q_OBJECT

 public:
  explicit LogView(QWidget* parent = nullptr);
  ~LogView() override;
  Q_DISABLE_COPY_MOVE(LogView)

  void appendText(QStringView text);
  void setPlainText(const QString& text);
  void clear();
  QString toPlainText() const;

  bool hasSelection() const { return anchor_ != cursor_; }
  QString selectedText() const;
  void selectAll();
  // Selects the characters [from, to) of toPlainText().
  void select(qsizetype from, qsizetype to);
  void copy() const;

  void scrollToEnd();
  // The paragraph shown at a point of the viewport.
  QString paragraphAt(QPoint viewportPoint) const;
  // The lines a paragraph is wrapped into at the current width.
  QStringList wrappedLines(int paragraph) const;
  int paragraphCount() const { return static_cast<int>(paras_.size()); }
  int lineCount() const { return totalLines_; }
  int lineHeight() const { return lineHeight_; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void changeEvent(QEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;
  void scrollContentsBy(int dx, int dy) override;

 private:
  struct Paragraph {
    QString text;
    qsizetype start = 0;           // offset of text in toPlainText()
    std::vector<qsizetype> lines;  // start of each line within text
  };

  void fontChanged();
  qreal advance(QStringView text, qsizetype& i);
  void wrap(Paragraph& p, size_t fromLine);
  void rewrapAll();
  void updateLines(size_t from);
  void updateScrollBar();
  int wrapWidth() const;
  int viewHeight() const;
  int visibleLines() const;
  // The paragraph and line of a line number counted over the whole text.
  std::pair<size_t, size_t> lineAt(int line) const;
  qsizetype offsetAt(QPoint viewportPoint);
  void moveCursorTo(qsizetype offset, bool keepAnchor);
  qreal textWidth(QStringView text);

  QFontMetricsF metrics_;
  std::vector<Paragraph> paras_;
  std::vector<int> firstLine_;  // line number of each paragraph's first line
  int totalLines_ = 1;
  int wrappedFor_ = -1;
  int lineHeight_ = 1;
  qreal ascent_ = 0;
  // Widths of the characters met so far, in pages of 256 code units.
  std::array<std::unique_ptr<qreal[]>, 256> widths_;
  std::array<qreal, 128> ascii_{};
  qsizetype anchor_ = 0, cursor_ = 0;
  bool selecting_ = false;
};

}  // namespace qlx
