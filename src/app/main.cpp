#include <QApplication>
#include <QDir>
#include <cstdio>

#include "desktop.h"
#include "platform/curl_http.h"
#include "program/command_line.h"
#include "program/first_run.h"
#include "setup_dialog.h"
#include "text.h"
#include "window_set.h"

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
  qlx::setUpDesktopIntegration(app);
  const auto http = qlx::makeCurlHttpClient();
  const std::string ownDir =
      qlx::fromQ(QDir::toNativeSeparators(QCoreApplication::applicationDirPath()));
  const std::string runDir = qlx::chooseRunDir(cl.dir, ownDir);
  // A first start in the per-user data folder that holds neither file, or
  // --setup: the set-up window before the main window.
  const bool firstStart = qlx::setupWanted(cl.dir, ownDir, runDir);
  bool setUp = false;
  if (firstStart || cl.setup) {
    setUp = qlx::runSetup(runDir, qlx::findWorkshopFolders(), firstStart) == qlx::SetupStep::Done;
    if (!setUp && firstStart) return 0;
  }
  // The windows' states, then the windows over them; they go in reverse.
  qlx::WindowSet windows(qlx::toQ(runDir), http.get());
  qlx::MainWindow& window = windows.mainWindow;
  window.show();
  if (!window.startUp()) return 0;
  if (setUp) window.offerNewIndex();
  return app.exec();
}
