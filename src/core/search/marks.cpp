/*
 * The three mark operations return at once, leaving list and log unchanged.
 */
#include "search/marks.h"

namespace qlx {
void markHighlightedRows(ListState&, std::string&, const std::function<void()>&) {}
void markAllRows(ListState&, std::string&) {}
void unmarkAllRows(ListState&, std::string&, bool) {}
}  // namespace qlx
