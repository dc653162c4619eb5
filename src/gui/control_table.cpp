#include "control_table.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>

namespace qlx {

void buildControlTable(QWidget* root, std::span<const ControlRow> rows,
                       const std::function<QWidget*(const ControlRow&, QWidget*)>& makeOwn) {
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
      case ControlKind::Memo:
      case ControlKind::ReadOnlyMemo: {
        auto* e = new QPlainTextEdit(parent);
        e->setReadOnly(row.kind == ControlKind::ReadOnlyMemo);
        e->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
        w = e;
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
    w->setGeometry(row.x, row.y, row.w, row.h);
  }
}

}  // namespace qlx
