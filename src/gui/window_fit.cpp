#include "window_fit.h"

#include <QCoreApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QMainWindow>
#include <QScreen>
#include <QScrollArea>
#include <QSettings>
#include <QStyle>
#include <QVBoxLayout>
#include <algorithm>

namespace qlx {
namespace {

const QPoint kDefaultOffset(50, 50);
// The room a window manager's frame and title bar take around a window,
// counted before the window is shown and the real frame is known.
const QSize kFrameAllowance(16, 48);
// A resizable window never gets smaller than this.
const QSize kSmallest(240, 160);

QString settingsGroup(const QWidget* window) {
  return QStringLiteral("windows/") + window->objectName();
}

struct Remembered {
  QScreen* screen = nullptr;  // nullptr: nothing remembered, or that screen is gone
  QPoint offset;              // from the screen's top left
  QSize size;
  bool maximized = false;
};

// Places are kept only by a program that has said whose settings they are
// (the program, and the tests with their own folder): never by a benchmark
// or a tool that shows a window.
bool keepsPlaces() { return !QCoreApplication::organizationName().isEmpty(); }

Remembered remembered(const QWidget* window) {
  if (!keepsPlaces()) return {};
  QSettings settings;
  settings.beginGroup(settingsGroup(window));
  Remembered r;
  if (!settings.contains(QStringLiteral("screen"))) return r;
  const QString name = settings.value(QStringLiteral("screen")).toString();
  for (QScreen* s : QGuiApplication::screens()) {
    if (s->name() == name) {
      r.screen = s;
      break;
    }
  }
  r.offset = settings.value(QStringLiteral("offset")).toPoint();
  r.size = settings.value(QStringLiteral("size")).toSize();
  r.maximized = settings.value(QStringLiteral("maximized")).toBool();
  return r;
}

void remember(const QWidget* window) {
  QScreen* screen = window->screen();
  if (!keepsPlaces() || !screen || window->isMinimized()) return;
  QSettings settings;
  settings.beginGroup(settingsGroup(window));
  settings.setValue(QStringLiteral("screen"), screen->name());
  settings.setValue(QStringLiteral("maximized"), window->isMaximized());
  // A maximized window keeps the place and size it is restored to.
  if (window->isMaximized() || window->isFullScreen()) return;
  settings.setValue(QStringLiteral("offset"), window->pos() - screen->geometry().topLeft());
  settings.setValue(QStringLiteral("size"), window->size());
}

// Remembers a window's size and place each time it is hidden.
class PlaceKeeper final : public QObject {
 public:
  explicit PlaceKeeper(QWidget* window) : QObject(window) { window->installEventFilter(this); }

  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Hide && watched == parent())
      remember(static_cast<QWidget*>(watched));
    return false;
  }
};

// Puts the controls of area, sized to size, into a scroll area that fills
// the window.
void putInScrollArea(QWidget* window, QWidget* area, QSize size) {
  auto* scroll = new QScrollArea;
  scroll->setObjectName(QStringLiteral("scrollArea"));
  scroll->setFrameShape(QFrame::NoFrame);
  auto* main = qobject_cast<QMainWindow*>(window);
  if (main && main->centralWidget() == area) {
    main->takeCentralWidget();
    area->setFixedSize(size);
    scroll->setWidget(area);
    main->setCentralWidget(scroll);
    return;
  }
  // The controls move from the window onto a page of the scroll area; those
  // hidden stay hidden.
  auto* page = new QWidget;
  page->setObjectName(QStringLiteral("controlArea"));
  for (QWidget* child : area->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
    if (!child->isWindow()) child->setParent(page);
  page->setFixedSize(size);
  scroll->setWidget(page);
  auto* layout = new QVBoxLayout(window);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(scroll);
}

}  // namespace

void fitWindow(QWidget* window, QWidget* area, QSize size, const QWidget* owner) {
  const Remembered last = remembered(window);
  QScreen* screen = last.screen                ? last.screen
                    : owner && owner->screen() ? owner->screen()
                                               : QGuiApplication::primaryScreen();
  const QRect free = screen->availableGeometry();
  const QSize room = free.size() - kFrameAllowance;
  const bool fits = size.width() <= room.width() && size.height() <= room.height();
  QSize shown = size;
  if (fits) {
    window->setFixedSize(size);
  } else {
    putInScrollArea(window, area, size);
    // Room for the scroll bars, so that a window cut only in height does
    // not need a horizontal bar too.
    const int bar = window->style()->pixelMetric(QStyle::PM_ScrollBarExtent);
    const QSize largest = size + QSize(bar, bar);
    window->setMinimumSize(kSmallest.boundedTo(size));
    window->setMaximumSize(largest);
    QSize want = size;
    if (size.height() > room.height()) want.rwidth() += bar;
    if (size.width() > room.width()) want.rheight() += bar;
    if (last.screen && last.size.isValid()) want = last.size;
    shown = want.boundedTo(largest).boundedTo(room).expandedTo(window->minimumSize());
    window->resize(shown);
    if (last.screen && last.maximized) window->setWindowState(Qt::WindowMaximized);
  }
  QPoint place =
      last.screen ? screen->geometry().topLeft() + last.offset : free.topLeft() + kDefaultOffset;
  // The whole window lies inside the screen's free area.
  const QSize frame = shown + kFrameAllowance;
  place.setX(std::max(free.left(), std::min(place.x(), free.x() + free.width() - frame.width())));
  place.setY(std::max(free.top(), std::min(place.y(), free.y() + free.height() - frame.height())));
  window->move(place);
  new PlaceKeeper(window);
}

}  // namespace qlx
