#include <QApplication>
#include <QDir>
#include <cstdio>

#include "main_window.h"
#include "platform/curl_http.h"
#include "program/command_line.h"
#include "text.h"

int main(int argc, char* argv[]) {
  // Read before the window toolkit starts: --help and --version answer on
  // the terminal, with no display needed.
  qlx::CommandLine cl = qlx::parseCommandLine(argc, argv);
  switch (cl.action) {
    case qlx::CommandLine::Action::Help:
      std::fputs(qlx::helpText("qinglanxia").c_str(), stdout);
      return 0;
    case qlx::CommandLine::Action::Version: std::printf("qinglanxia %s\n", QLX_VERSION); return 0;
    case qlx::CommandLine::Action::Usage:
      std::fprintf(stderr, "qinglanxia: %s\n%s", cl.error.c_str(),
                   qlx::helpText("qinglanxia").c_str());
      return 2;
    case qlx::CommandLine::Action::Run: break;
  }
  int qtArgc = static_cast<int>(cl.rest.size());
  cl.rest.push_back(nullptr);
  QApplication app(qtArgc, cl.rest.data());
  const auto http = qlx::makeCurlHttpClient();
  const std::string ownDir =
      qlx::fromQ(QDir::toNativeSeparators(QCoreApplication::applicationDirPath()));
  qlx::MainWindow window(qlx::toQ(qlx::chooseRunDir(cl.dir, ownDir)), http.get());
  window.show();
  if (!window.startUp()) return 0;
  return app.exec();
}
