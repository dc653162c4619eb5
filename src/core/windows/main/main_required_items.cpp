/*
 * Binds MainWindow's list, status line, log, progress flag, stop request, row scrolling and
 * closing pause into a RequiredTarget, so the shared required-items operations can run on the main
 * list. Each entry point builds that target, shows the status line when progress display is on,
 * runs the shared operation and then hides the status line again.
 */
#include "windows/main/main_required_items.h"

#include <string>
#include <utility>

#include "windows/common/required_items.h"

namespace qlx {

namespace {

// Every callback holds references to ctx or its state, so the target is valid only while ctx
// lives; each entry point builds a fresh one and drops it on return.
RequiredTarget mainTarget(MainContext& ctx) {
  MainState& s = ctx.state;
  return RequiredTarget{s.list, [&ctx](int ms) { ctx.port.processEvents(ms); },
                        [&s](std::string text) { s.statusText = std::move(text); },
                        [&s](const std::string& text) { s.appendLog(text); },
                        [&s] { return s.progress; }, [&s] { return s.stopRequested; },
                        [&ctx](int row) { ctx.port.ensureRowVisible(row); },
                        // The final status stays in sight for a moment, as after the other
                        // operations.
                        [&ctx] {
                          ctx.port.processEvents(ctx.finishWaitMs);
                          ctx.state.statusVisible = false;
                        }};
}

}  // namespace

void checkMissingRequirements(MainContext& ctx) {
  RequiredTarget t = mainTarget(ctx);
  op::showStatusIfProgress(ctx);
  checkMissingRequirements(t, ctx);
  // The status line is hidden again here as well as in the closing callback, whichever way the
  // shared operation returned.
  ctx.state.statusVisible = false;
}

void findItemsRequiring(MainContext& ctx, int row) {
  RequiredTarget t = mainTarget(ctx);
  op::showStatusIfProgress(ctx);
  findItemsRequiring(t, ctx, row);
  ctx.state.statusVisible = false;
}

}  // namespace qlx
