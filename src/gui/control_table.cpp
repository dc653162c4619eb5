#include "control_table.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFontMetricsF>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QStyleOption>
#include <algorithm>
#include <cmath>
#include <vector>

#include "log_view.h"

namespace qlx {

QFont layoutReferenceFont() {
  // DejaVu Sans at 12 pixels (9 points on a 96 dpi screen): what a plain
  // "Sans Serif" 9 pt is on the machines the tests run on. A pixel size, so
  // that a desktop whose fonts are larger in pixels (more dots per inch)
  // lays the windows out larger.
  QFont font(QStringLiteral("DejaVu Sans"));
  font.setStyleHint(QFont::SansSerif);
  font.setPixelSize(12);
  return font;
}

double layoutScale(const QFont& font) {
  static const double reference = QFontMetricsF(layoutReferenceFont()).height();
  const double height = QFontMetricsF(font).height();
  return reference > 0 && height > 0 ? height / reference : 1.0;
}

int scaled(int pixels, double scale) { return static_cast<int>(std::lround(pixels * scale)); }

namespace {

using Kind = ControlKind;

// The width a control needs to show its caption whole (a combo box: its
// longest item), with the style's frame, indicator and the focus frame drawn
// around the text; 0 for a control without one.
int captionWidth(const QWidget* w) {
  QStyle* style = w->style();
  const QFontMetrics fm = w->fontMetrics();
  if (const auto* label = qobject_cast<const QLabel*>(w)) {
    if (label->text().isEmpty()) return 0;
    return fm.horizontalAdvance(label->text()) + 2 * label->margin() + w->width() -
           w->contentsRect().width();
  }
  if (const auto* button = qobject_cast<const QPushButton*>(w)) {
    if (button->text().isEmpty()) return 0;
    QStyleOptionButton opt;
    opt.initFrom(w);
    opt.text = button->text();
    const QRect contents = style->subElementRect(QStyle::SE_PushButtonContents, &opt, w);
    return fm.horizontalAdvance(opt.text) + w->width() - contents.width();
  }
  const auto* check = qobject_cast<const QCheckBox*>(w);
  const auto* radio = qobject_cast<const QRadioButton*>(w);
  if (check || radio) {
    QStyleOptionButton opt;
    opt.initFrom(w);
    opt.text = check ? check->text() : radio->text();
    if (opt.text.isEmpty()) return 0;
    // Laid out on a wide control, the click area (indicator, text and the
    // focus frame around it) ends where the control must end.
    opt.rect = QRect(0, 0, fm.horizontalAdvance(opt.text) + 10 * fm.height(), w->height());
    const QRect click = style->subElementRect(
        check ? QStyle::SE_CheckBoxClickRect : QStyle::SE_RadioButtonClickRect, &opt, w);
    return click.right() + 1;
  }
  if (const auto* combo = qobject_cast<const QComboBox*>(w)) {
    int widest = 0;
    for (int k = 0; k < combo->count(); ++k)
      widest = std::max(widest, fm.horizontalAdvance(combo->itemText(k)));
    if (widest == 0) return 0;
    QStyleOptionComboBox opt;
    opt.initFrom(w);
    opt.editable = combo->isEditable();
    opt.frame = combo->hasFrame();
    const QRect field =
        style->subControlRect(QStyle::CC_ComboBox, &opt, QStyle::SC_ComboBoxEditField, w);
    // The item's text is drawn one pixel in from each side of the field.
    return widest + 2 + w->width() - field.width();
  }
  return 0;
}

bool hasCaption(Kind kind) {
  switch (kind) {
    case Kind::Label:
    case Kind::Button:
    case Kind::Check:
    case Kind::Radio:
    case Kind::Combo:
    case Kind::Link: return true;
    default: return false;
  }
}

bool isEditBox(Kind kind) { return kind == Kind::Edit || kind == Kind::ReadOnlyEdit; }

struct Built {
  const ControlRow* row;
  QWidget* widget;
};

// Widens controls to the right for their captions (see buildControlTable).
class Widening {
 public:
  Widening(QWidget* root, std::vector<Built>& built, QSize area)
      : root_(root), built_(built), area_(area), rootWidth_(area.width()) {}

  int rootWidth() const { return rootWidth_; }

  // Widens built_[k] by up to amount pixels; returns how many it got.
  int widen(size_t k, int amount) {
    QWidget* w = built_[k].widget;
    QWidget* container = w->parentWidget();
    const QRect g = w->geometry();
    const int right = g.x() + g.width();
    int granted = 0;
    if (Built* next = nextOnItsLine(k)) {
      granted = std::clamp(next->widget->x() - right, 0, amount);
      if (granted < amount && isEditBox(next->row->kind)) {
        // An edit box's text scrolls: it gives up to half its width.
        QRect e = next->widget->geometry();
        const int given = std::min(amount - granted, e.width() / 2);
        e.setLeft(e.left() + given);
        next->widget->setGeometry(e);
        granted += given;
      }
    } else if (container == root_) {
      // The window grows and keeps its margin to the right of the control.
      granted = amount;
      if (right + amount > rootWidth_)
        rootWidth_ = right + amount + std::max(0, area_.width() - right);
    } else {
      granted = std::clamp(container->contentsRect().right() + 1 - right, 0, amount);
      if (granted < amount) {
        for (size_t c = 0; c < built_.size(); ++c)
          if (built_[c].widget == container) granted += widen(c, amount - granted);
      }
    }
    w->resize(w->width() + granted, w->height());
    return granted;
  }

 private:
  // The nearest control to the right of built_[k] in the same container
  // that shares some of its lines; nullptr when there is none.
  Built* nextOnItsLine(size_t k) {
    const QRect g = built_[k].widget->geometry();
    Built* next = nullptr;
    for (Built& other : built_) {
      if (other.widget == built_[k].widget || other.row->kind == Kind::Hidden ||
          other.widget->parentWidget() != built_[k].widget->parentWidget())
        continue;
      const QRect o = other.widget->geometry();
      if (o.top() > g.bottom() || o.bottom() < g.top() || o.left() <= g.left()) continue;
      if (!next || o.left() < next->widget->x()) next = &other;
    }
    return next;
  }

  QWidget* root_;
  std::vector<Built>& built_;
  QSize area_;
  int rootWidth_;
};

}  // namespace

QSize buildControlTable(QWidget* root, QSize area, double scale, std::span<const ControlRow> rows,
                        const std::function<QWidget*(const ControlRow&, QWidget*)>& makeOwn) {
  std::vector<Built> built;
  built.reserve(rows.size());
  for (const ControlRow& row : rows) {
    QWidget* parent = row.parent ? root->findChild<QWidget*>(QString::fromUtf8(row.parent)) : root;
    const QString caption = QString::fromUtf8(row.caption);
    QWidget* w = nullptr;
    switch (row.kind) {
      case ControlKind::Group: w = new QGroupBox(caption, parent); break;
      case ControlKind::Label: w = new QLabel(caption, parent); break;
      case ControlKind::Edit:
      case ControlKind::ReadOnlyEdit: {
        auto* e = new QLineEdit(parent);
        e->setReadOnly(row.kind == ControlKind::ReadOnlyEdit);
        w = e;
        break;
      }
      case ControlKind::Memo: {
        auto* e = new QPlainTextEdit(parent);
        e->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
        e->setTabChangesFocus(true);
        w = e;
        break;
      }
      case ControlKind::ReadOnlyMemo:
      case ControlKind::Log: {
        // Read, not typed into: Tab goes on to the next control.
        auto* log = new LogView(parent);
        log->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
        log->setAccessibleName(QString::fromUtf8(row.name));
        w = log;
        break;
      }
      case ControlKind::Button: w = new QPushButton(caption, parent); break;
      case ControlKind::Check: {
        auto* c = new QCheckBox(caption, parent);
        c->setChecked(true);
        w = c;
        break;
      }
      case ControlKind::Radio: w = new QRadioButton(caption, parent); break;
      case ControlKind::Progress: w = new QProgressBar(parent); break;
      case ControlKind::List:
      case ControlKind::Combo:
      case ControlKind::Picture:
      case ControlKind::Link:
      case ControlKind::Hidden: w = makeOwn(row, parent); break;
    }
    w->setObjectName(QString::fromUtf8(row.name));
    // Edges are scaled, so controls that meet in the table still meet.
    const int left = scaled(row.x, scale), top = scaled(row.y, scale);
    w->setGeometry(left, top, scaled(row.x + row.w, scale) - left,
                   scaled(row.y + row.h, scale) - top);
    built.push_back({&row, w});
  }

  const QSize scaledArea(scaled(area.width(), scale), scaled(area.height(), scale));
  Widening widening(root, built, scaledArea);
  for (size_t k = 0; k < built.size(); ++k) {
    if (!hasCaption(built[k].row->kind)) continue;
    const int missing = captionWidth(built[k].widget) - built[k].widget->width();
    if (missing > 0) widening.widen(k, missing);
  }
  return {widening.rootWidth(), scaledArea.height()};
}

}  // namespace qlx
