/*
 * Both entry points return at once, changing nothing in the context.
 */
#include "search/jump.h"

namespace qlx {
void jumpToNumber(MainContext&, bool) {}
void findAuthorsWorks(MainContext&) {}
}  // namespace qlx
