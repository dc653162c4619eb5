#include "header_sort.h"

#include <QHeaderView>
#include <QPainter>
#include <QPolygon>
#include <QTableView>

namespace qlx {

QPixmap headerArrow(int image) {
  QPixmap p(8, 7);
  p.fill(Qt::transparent);
  QPainter painter(&p);
  painter.setPen(QColor(0x40, 0x40, 0x40));
  // Apex on the top row and base on the bottom row, or the other way round.
  const QPolygon up({QPoint(3, 0), QPoint(4, 0), QPoint(7, 6), QPoint(0, 6)});
  const QPolygon down({QPoint(0, 0), QPoint(7, 0), QPoint(4, 6), QPoint(3, 6)});
  painter.drawPolygon(image == 0 ? up : down);
  return p;
}

void installHeaderSort(QTableView* view, SortState& sort, ListState& list, ColumnKinds kinds,
                       std::string& statusText,
                       std::function<void(const std::function<void()>&)> run) {
  QHeaderView* header = view->horizontalHeader();
  header->setSectionsClickable(true);
  // The view would select the whole column (every row, as rows are selected
  // whole) when its header is pressed.
  QObject::disconnect(header, SIGNAL(sectionPressed(int)), view, nullptr);
  QObject::disconnect(header, SIGNAL(sectionEntered(int)), view, nullptr);
  QObject::connect(
      header, &QHeaderView::sectionClicked, view,
      [&sort, &list, kinds = std::move(kinds), &statusText, run = std::move(run)](int column) {
        run([&sort, &list, &kinds, &statusText, column] {
          columnHeaderClicked(sort, list, column, kinds, statusText);
        });
      });
}

}  // namespace qlx
