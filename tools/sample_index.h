#pragma once

#include <string>

#include "index/record.h"

namespace qlx {

// Writes n records with realistic field sizes into an existing, empty index:
// names of about 40 bytes (Chinese and Latin), authors, preview addresses,
// descriptions of about 1,500 bytes with line markers, types, tags, dates.
// Codes are 9-digit WorkshopIds starting at firstCode.
bool fillSampleIndex(const std::string& path, int n, long long firstCode = 100000000);

// The sample record k (1-based) as written by fillSampleIndex.
IndexRecord sampleRecord(int k, long long firstCode = 100000000);

}  // namespace qlx
