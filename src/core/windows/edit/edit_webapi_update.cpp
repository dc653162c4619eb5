/*
 * Runs the shared workshop-interface update on EditWindow's list by filling a WebApiTarget with
 * that list and the window's callbacks and passing it on with MainWindow's context.
 */
#include "windows/edit/edit_webapi_update.h"

#include <string>
#include <utility>

#include "windows/common/webapi_update.h"

namespace qlx {

void updateFromWebApi(EditContext& ctx) {
  EditState& s = ctx.state;
  MainState& m = ctx.main.state;
  WebApiTarget t{s.list,
                 [](int f) {
                   for (int c = 0; c < editcol::kCount; ++c)
                     if (editColumnField(c) == f) return c;
                   return -1;
                 },
                 [&ctx](const std::string& text) { return ctx.port.confirm(text); },
                 [&ctx](int ms) { ctx.port.processEvents(ms); },
                 [&s](std::string text) { s.statusText = std::move(text); },
                 [&s](const std::string& text) { s.appendLog(text); },
                 [&s] { return s.progress; },
                 [&s, &m] { return s.stopRequested || m.stopRequested; }};
  updateFromWebApi(t, ctx.main);
}

}  // namespace qlx
