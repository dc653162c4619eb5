/*
 * Runs the shared web-API update on MainWindow's list by handing it a WebApiTarget whose callbacks
 * reach the main window's confirm dialog, event pump, status line, log, progress flag and stop
 * request. The status line is shown first when progress display is on and is hidden once the
 * update returns.
 */
#include "windows/main/main_webapi_update.h"

#include <string>
#include <utility>

#include "windows/common/webapi_update.h"

namespace qlx {

void updateFromWebApi(MainContext& ctx) {
  MainState& s = ctx.state;
  // Field numbers start at 1 and list columns at 0, so field f sits in column f - 1, as in the
  // rows built at start-up.
  WebApiTarget t{s.list, [](int f) { return f - 1; },
                 [&ctx](const std::string& text) { return ctx.port.confirm(text); },
                 [&ctx](int ms) { ctx.port.processEvents(ms); },
                 [&s](std::string text) { s.statusText = std::move(text); },
                 [&s](const std::string& text) { s.appendLog(text); }, [&s] { return s.progress; },
                 [&s] { return s.stopRequested; },
                 // The final status stays in sight for a moment, as after the other operations.
                 [&ctx] {
                   ctx.port.processEvents(ctx.finishWaitMs);
                   ctx.state.statusVisible = false;
                 }};
  op::showStatusIfProgress(ctx);
  updateFromWebApi(t, ctx);
  s.statusVisible = false;
}

}  // namespace qlx
