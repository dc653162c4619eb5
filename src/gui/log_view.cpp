#include "log_view.h"

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QTextLayout>
#include <algorithm>
#include <cmath>
#include <string_view>

namespace qlx {

namespace {

// The space a plain text edit leaves around its text.
constexpr int kMargin = 4;

bool isWide(QChar c) {
  const char16_t u = c.unicode();
  return (u >= 0x2E80 && u < 0xD800) || (u >= 0xF900 && u < 0xFB00) ||
         (u >= 0xFE30 && u < 0xFE50) || (u >= 0xFF00 && u < 0xFFF0);
}

// What the line breaker needs to know of a character, read from one table:
// CJK characters, between which a line may break; punctuation that closes,
// which a line does not start with; and punctuation that opens, which a line
// does not end with.
enum CharClass : unsigned char { kWide = 1, kCloses = 2, kOpens = 4 };

const std::array<unsigned char, 0x10000>& charClasses() {
  static const auto table = [] {
    std::array<unsigned char, 0x10000> t{};
    for (unsigned u = 0; u < t.size(); ++u)
      if (isWide(QChar(static_cast<char16_t>(u)))) t[u] |= kWide;
    for (char16_t u :
         std::u16string_view(u",.:;?!)]}%、。，．：；？！）」』】〉》〕〗〙〛｝］”’ー…‥・％"))
      t[u] |= kCloses;
    for (char16_t u : std::u16string_view(u"（「『【〈《〔〖〘〚｛［“‘")) t[u] |= kOpens;
    return t;
  }();
  return table;
}

// Whether a plain text edit would make the character a paragraph end (line
// ends of every kind) or a space (no-break space): toPlainText() gives back
// what it would.
bool isSpecial(char16_t u) {
  return u <= u'\r' ? (u == u'\n' || u == u'\r')
                    : (u == 0x00A0 || u == 0x2028 || u == 0x2029 || u == 0xFDD0 || u == 0xFDD1);
}

}  // namespace

LogView::LogView(QWidget* parent) : QAbstractScrollArea(parent), metrics_(font()) {
  paras_.emplace_back();
  paras_.back().lines.push_back(0);
  firstLine_.push_back(0);
  setFocusPolicy(Qt::StrongFocus);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  viewport()->setCursor(Qt::IBeamCursor);
  viewport()->setBackgroundRole(QPalette::Base);
  viewport()->setAutoFillBackground(true);
  verticalScrollBar()->setSingleStep(1);
  // The scroll bar moves at every line added. It paints its whole place
  // (over the window's own background where a style leaves anything out),
  // so its repaint stops there: the group box, the frame and the window
  // behind it are not painted again each time.
  verticalScrollBar()->setAutoFillBackground(true);
  fontChanged();
}

LogView::~LogView() = default;

void LogView::fontChanged() {
  metrics_ = QFontMetricsF(font());
  for (auto& page : widths_) page.reset();
  for (char16_t u = 0; u < 128; ++u) ascii_[u] = metrics_.horizontalAdvance(QChar(u));
  // One height for every line: that of a line holding Latin letters and
  // Chinese characters, whose glyphs may come from another font.
  QTextLayout sample(QStringLiteral("Ag序号"), font());
  sample.beginLayout();
  const QTextLine line = sample.createLine();
  sample.endLayout();
  lineHeight_ =
      std::max(1, static_cast<int>(std::ceil(std::max(line.height(), metrics_.height()))));
  ascent_ = std::max(line.ascent(), metrics_.ascent());
  wrappedFor_ = -1;
}

qreal LogView::advance(QStringView text, qsizetype& i) {
  const QChar c = text[i];
  if (c.isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
    const qreal w = metrics_.horizontalAdvance(text.mid(i, 2).toString());
    i += 2;
    return w;
  }
  ++i;
  auto& page = widths_[c.unicode() >> 8];
  if (!page) {
    page = std::make_unique<qreal[]>(256);
    std::fill_n(page.get(), 256, -1.0);
  }
  qreal& w = page[c.unicode() & 0xFF];
  if (w < 0) w = metrics_.horizontalAdvance(c);
  return w;
}

qreal LogView::textWidth(QStringView text) {
  qreal x = 0;
  for (qsizetype i = 0; i < text.size();) x += advance(text, i);
  return x;
}

int LogView::wrapWidth() const {
  // Before the box is first shown its viewport has not been placed yet; the
  // box's own size and its scroll bar give the same width.
  int width = viewport()->width();
  if (testAttribute(Qt::WA_PendingResizeEvent)) {
    width = contentsRect().width();
    if (verticalScrollBarPolicy() == Qt::ScrollBarAlwaysOn)
      width -= verticalScrollBar()->sizeHint().width();
  }
  return std::max(1, width - 2 * kMargin);
}

int LogView::viewHeight() const {
  return testAttribute(Qt::WA_PendingResizeEvent) ? contentsRect().height() : viewport()->height();
}

// Greedy: each line takes as much as fits and ends at the last place a line
// may start (after a blank, or before or after a CJK character unless
// punctuation keeps it to its neighbour); blanks hang past the edge; a word longer than the line is
// cut where it overflows. The lines before fromLine stay as they are, which is what lets an append
// lay out only the paragraph's last line and what follows it.
void LogView::wrap(Paragraph& p, size_t fromLine) {
  p.lines.resize(fromLine + 1);
  const QStringView text(p.text);
  const char16_t* units = text.utf16();
  const auto& classes = charClasses();
  const qreal width = wrappedFor_;
  qsizetype pos = p.lines.back();
  qsizetype i = pos;
  qsizetype lastBreak = -1;
  bool breakAfter = false;  // a line may start after the previous character
  qreal x = 0;
  while (i < text.size()) {
    const qsizetype at = i;
    const char16_t u = units[at];
    const unsigned char cls = classes[u];
    const bool blank = u == u' ' || u == u'\t';
    qreal w = 0;
    if (u < 128) {
      w = ascii_[u];
      ++i;
    } else {
      w = advance(text, i);
    }
    if (at > pos && (breakAfter || (cls & kWide)) && !(cls & kCloses)) lastBreak = at;
    breakAfter = blank || (cls & (kWide | kOpens)) == kWide;
    if (blank || x + w <= width || at == pos) {
      x += w;
      continue;
    }
    const qsizetype cut = lastBreak > pos ? lastBreak : at;
    p.lines.push_back(cut);
    pos = i = cut;
    lastBreak = -1;
    breakAfter = false;
    x = 0;
  }
}

void LogView::updateLines(size_t from) {
  firstLine_.resize(paras_.size());
  for (size_t k = from; k < paras_.size(); ++k)
    firstLine_[k] = (k == 0 ? 0 : firstLine_[k - 1] + static_cast<int>(paras_[k - 1].lines.size()));
  totalLines_ = firstLine_.back() + static_cast<int>(paras_.back().lines.size());
}

int LogView::visibleLines() const { return std::max(1, (viewHeight() - kMargin) / lineHeight_); }

void LogView::updateScrollBar() {
  QScrollBar* bar = verticalScrollBar();
  const int page = visibleLines();
  bar->setPageStep(page);
  bar->setRange(0, std::max(0, totalLines_ - page));
}

void LogView::rewrapAll() {
  const int width = wrapWidth();
  if (width == wrappedFor_) return;
  // Keep the text at the top of the box in view, or the end when it was shown.
  QScrollBar* bar = verticalScrollBar();
  const bool atEnd = bar->value() > 0 && bar->value() == bar->maximum();
  const auto [para, line] = lineAt(bar->value());
  const qsizetype topOffset = paras_[para].lines[line];
  wrappedFor_ = width;
  for (Paragraph& p : paras_) wrap(p, 0);
  updateLines(0);
  updateScrollBar();
  if (atEnd) {
    bar->setValue(bar->maximum());
  } else {
    const auto& lines = paras_[para].lines;
    const auto found = std::upper_bound(lines.begin(), lines.end(), topOffset) - lines.begin() - 1;
    bar->setValue(firstLine_[para] + static_cast<int>(found));
  }
  viewport()->update();
}

void LogView::appendText(QStringView text) {
  if (text.isEmpty()) return;
  if (wrappedFor_ < 0) rewrapAll();
  const size_t firstChanged = paras_.size() - 1;
  qsizetype run = 0;
  for (qsizetype i = 0; i < text.size(); ++i) {
    const char16_t u = text[i].unicode();
    if (!isSpecial(u)) continue;
    Paragraph& last = paras_.back();
    last.text += text.mid(run, i - run);
    run = i + 1;
    if (u == 0x00A0) {
      last.text += u' ';
      continue;
    }
    if (u == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n') run = ++i + 1;
    wrap(last, last.lines.size() - 1);
    Paragraph next;
    next.start = last.start + last.text.size() + 1;
    next.lines.push_back(0);
    paras_.push_back(std::move(next));
  }
  Paragraph& last = paras_.back();
  last.text += text.mid(run);
  wrap(last, last.lines.size() - 1);
  updateLines(firstChanged);
  updateScrollBar();
  viewport()->update();
}

void LogView::setPlainText(const QString& text) {
  clear();
  appendText(text);
}

void LogView::clear() {
  paras_.clear();
  paras_.emplace_back();
  paras_.back().lines.push_back(0);
  updateLines(0);
  anchor_ = cursor_ = 0;
  updateScrollBar();
  verticalScrollBar()->setValue(0);
  viewport()->update();
}

QString LogView::toPlainText() const {
  const Paragraph& last = paras_.back();
  QString out;
  out.reserve(last.start + last.text.size());
  for (size_t k = 0; k < paras_.size(); ++k) {
    if (k > 0) out += u'\n';
    out += paras_[k].text;
  }
  return out;
}

QString LogView::selectedText() const {
  const qsizetype from = std::min(anchor_, cursor_), to = std::max(anchor_, cursor_);
  return toPlainText().mid(from, to - from);
}

void LogView::select(qsizetype from, qsizetype to) {
  const qsizetype size = paras_.back().start + paras_.back().text.size();
  anchor_ = std::clamp<qsizetype>(from, 0, size);
  cursor_ = std::clamp<qsizetype>(to, 0, size);
  viewport()->update();
}

void LogView::selectAll() { select(0, paras_.back().start + paras_.back().text.size()); }

void LogView::copy() const {
  if (hasSelection()) QApplication::clipboard()->setText(selectedText());
}

void LogView::scrollToEnd() { verticalScrollBar()->setValue(verticalScrollBar()->maximum()); }

std::pair<size_t, size_t> LogView::lineAt(int line) const {
  line = std::clamp(line, 0, totalLines_ - 1);
  const size_t para = static_cast<size_t>(
      std::upper_bound(firstLine_.begin(), firstLine_.end(), line) - firstLine_.begin() - 1);
  return {para, static_cast<size_t>(line - firstLine_[para])};
}

QString LogView::paragraphAt(QPoint viewportPoint) const {
  const int line = verticalScrollBar()->value() + (viewportPoint.y() - kMargin) / lineHeight_;
  return paras_[lineAt(line).first].text;
}

QStringList LogView::wrappedLines(int paragraph) const {
  const Paragraph& p = paras_.at(static_cast<size_t>(paragraph));
  QStringList out;
  for (size_t k = 0; k < p.lines.size(); ++k) {
    const qsizetype end = k + 1 < p.lines.size() ? p.lines[k + 1] : p.text.size();
    out << p.text.mid(p.lines[k], end - p.lines[k]);
  }
  return out;
}

qsizetype LogView::offsetAt(QPoint viewportPoint) {
  const int y = viewportPoint.y() - kMargin;
  const int line = verticalScrollBar()->value() + (y < 0 ? -1 : y / lineHeight_);
  if (line < 0) return 0;
  if (line >= totalLines_) return paras_.back().start + paras_.back().text.size();
  const auto [para, k] = lineAt(line);
  const Paragraph& p = paras_[para];
  const qsizetype end = k + 1 < p.lines.size() ? p.lines[k + 1] : p.text.size();
  const QStringView text(p.text);
  qreal x = kMargin;
  for (qsizetype i = p.lines[k]; i < end;) {
    const qsizetype at = i;
    const qreal w = advance(text, i);
    if (viewportPoint.x() < x + w / 2) return p.start + at;
    x += w;
  }
  return p.start + end;
}

void LogView::paintEvent(QPaintEvent* /*event*/) {
  QPainter painter(viewport());
  painter.setFont(font());
  const QPalette& pal = palette();
  const qsizetype selFrom = std::min(anchor_, cursor_), selTo = std::max(anchor_, cursor_);
  const int first = verticalScrollBar()->value();
  const int height = viewport()->height();
  for (int line = first, y = kMargin; line < totalLines_ && y < height; ++line, y += lineHeight_) {
    const auto [para, k] = lineAt(line);
    const Paragraph& p = paras_[para];
    const qsizetype begin = p.lines[k];
    const qsizetype end = k + 1 < p.lines.size() ? p.lines[k + 1] : p.text.size();
    const QStringView text = QStringView(p.text).mid(begin, end - begin);
    const qreal baseline = y + ascent_;
    painter.setPen(pal.color(QPalette::Text));
    painter.drawText(QPointF(kMargin, baseline), text.toString());
    const qsizetype a = std::max(selFrom, p.start + begin) - p.start - begin;
    const qsizetype b = std::min(selTo, p.start + end) - p.start - begin;
    if (a < b) {
      const qreal x = kMargin + textWidth(text.first(a));
      const QStringView part = text.mid(a, b - a);
      painter.fillRect(QRectF(x, y, textWidth(part), lineHeight_), pal.color(QPalette::Highlight));
      painter.setPen(pal.color(QPalette::HighlightedText));
      painter.drawText(QPointF(x, baseline), part.toString());
    }
  }
}

void LogView::resizeEvent(QResizeEvent* event) {
  QAbstractScrollArea::resizeEvent(event);
  rewrapAll();
  updateScrollBar();
}

void LogView::changeEvent(QEvent* event) {
  QAbstractScrollArea::changeEvent(event);
  if (event->type() == QEvent::FontChange) {
    fontChanged();
    rewrapAll();
  }
}

void LogView::keyPressEvent(QKeyEvent* event) {
  QScrollBar* bar = verticalScrollBar();
  if (event == QKeySequence::SelectAll) {
    selectAll();
  } else if (event == QKeySequence::Copy) {
    copy();
  } else if (event == QKeySequence::MoveToStartOfDocument) {
    bar->setValue(0);
  } else if (event == QKeySequence::MoveToEndOfDocument) {
    bar->setValue(bar->maximum());
  } else {
    QAbstractScrollArea::keyPressEvent(event);
  }
}

void LogView::moveCursorTo(qsizetype offset, bool keepAnchor) {
  cursor_ = offset;
  if (!keepAnchor) anchor_ = offset;
  viewport()->update();
}

void LogView::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return;
  selecting_ = true;
  moveCursorTo(offsetAt(event->position().toPoint()), event->modifiers() & Qt::ShiftModifier);
}

void LogView::mouseMoveEvent(QMouseEvent* event) {
  if (!selecting_) return;
  const QPoint at = event->position().toPoint();
  // Dragging past the edge scrolls the text under the pointer.
  if (at.y() < 0) verticalScrollBar()->triggerAction(QAbstractSlider::SliderSingleStepSub);
  if (at.y() > viewport()->height())
    verticalScrollBar()->triggerAction(QAbstractSlider::SliderSingleStepAdd);
  moveCursorTo(offsetAt(at), true);
}

void LogView::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return;
  selecting_ = false;
  QClipboard* clipboard = QApplication::clipboard();
  if (hasSelection() && clipboard->supportsSelection())
    clipboard->setText(selectedText(), QClipboard::Selection);
}

void LogView::mouseDoubleClickEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return;
  const qsizetype at = offsetAt(event->position().toPoint());
  const auto found = std::upper_bound(paras_.begin(), paras_.end(), at,
                                      [](qsizetype o, const Paragraph& p) { return o < p.start; });
  const Paragraph& p = *(found - 1);
  const qsizetype i = at - p.start;
  if (i >= p.text.size()) return;
  // A word: a run of letters and digits, or one CJK character.
  auto inWord = [](QChar c) { return c.isLetterOrNumber() && !isWide(c); };
  qsizetype from = i, to = i + 1;
  if (inWord(p.text[i])) {
    while (from > 0 && inWord(p.text[from - 1])) --from;
    while (to < p.text.size() && inWord(p.text[to])) ++to;
  }
  select(p.start + from, p.start + to);
}

void LogView::contextMenuEvent(QContextMenuEvent* event) {
  QMenu menu(this);
  QAction* copyAction = menu.addAction(QStringLiteral("复制"), this, &LogView::copy);
  copyAction->setEnabled(hasSelection());
  menu.addAction(QStringLiteral("全选"), this, &LogView::selectAll);
  menu.exec(event->globalPos());
}

void LogView::scrollContentsBy(int /*dx*/, int /*dy*/) { viewport()->update(); }

}  // namespace qlx
