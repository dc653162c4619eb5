#include <QApplication>
#include <QDir>

#include "main_window.h"
#include "platform/curl_http.h"

int main(int argc, char* argv[]) {
  QApplication app(argc, argv);
  const auto http = qlx::makeCurlHttpClient();
  // The run directory is the program's own folder.
  qlx::MainWindow window(QDir::toNativeSeparators(QCoreApplication::applicationDirPath()), http.get());
  window.show();
  if (!window.startUp()) return 0;
  return app.exec();
}
