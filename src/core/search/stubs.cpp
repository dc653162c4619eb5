/*
 * Defines the search, jump and mark entry points together with no effect. matchesCondition is byte
 * equality whatever fuzzy says, searchConditionAccepts takes every character, and the rest return
 * at once.
 */
#include "search/jump.h"
#include "search/main_search.h"
#include "search/marks.h"

namespace qlx {
bool matchesCondition(std::string_view s, std::string_view c, bool) { return s == c; }
void scrollRowNearTop(MainPort&, int, int, int) {}
void runMainSearch(MainContext&, bool) {}
bool searchConditionAccepts(const MainState&, char) { return true; }
void jumpToNumber(MainContext&, bool) {}
void findAuthorsWorks(MainContext&) {}
void markHighlightedRows(ListState&, std::string&, const std::function<void()>&) {}
void markAllRows(ListState&, std::string&) {}
void unmarkAllRows(ListState&, std::string&, bool) {}
}  // namespace qlx
