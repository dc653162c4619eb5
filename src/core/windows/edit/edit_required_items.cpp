/*
 * Puts EditWindow's list under the shared required-items checks. editTarget packs the list, event
 * processing, status, log, progress and stop state into a RequiredTarget, which both entry points
 * hand to the common code together with MainWindow's context.
 */
#include "windows/edit/edit_required_items.h"

#include <string>
#include <utility>

#include "windows/common/required_items.h"

namespace qlx {

namespace {

// The callbacks capture the context and states by reference, so a target is used only within the
// call that builds it.
RequiredTarget editTarget(EditContext& ctx) {
  EditState& s = ctx.state;
  MainState& m = ctx.main.state;
  return RequiredTarget{s.list,
                        [&ctx](int ms) { ctx.port.processEvents(ms); },
                        [&s](std::string text) { s.statusText = std::move(text); },
                        [&s](const std::string& text) { s.appendLog(text); },
                        [&s] { return s.progress; },
                        [&s, &m] { return s.stopRequested || m.stopRequested; },
                        [&ctx](int row) { ctx.port.ensureRowVisible(row); }};
}

}  // namespace

void checkMissingRequirements(EditContext& ctx) {
  RequiredTarget t = editTarget(ctx);
  checkMissingRequirements(t, ctx.main);
}

void findItemsRequiring(EditContext& ctx, int row) {
  RequiredTarget t = editTarget(ctx);
  findItemsRequiring(t, ctx.main, row);
}

}  // namespace qlx
