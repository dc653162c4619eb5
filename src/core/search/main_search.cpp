/*
 * matchesCondition tests byte equality alone, ignoring fuzzy; the others do nothing, and every
 * typed character is accepted.
 */
#include "search/main_search.h"

namespace qlx {
bool matchesCondition(std::string_view s, std::string_view c, bool) { return s == c; }
void scrollRowNearTop(MainPort&, int, int, int) {}
void runMainSearch(MainContext&, bool) {}
bool searchConditionAccepts(const MainState&, char) { return true; }
}  // namespace qlx
