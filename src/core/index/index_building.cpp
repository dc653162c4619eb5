#include "index/index_building.h"

namespace qlx {
void buildNewIndex(MainContext&) {}
void appendIndex(MainContext&) {}
}  // namespace qlx
