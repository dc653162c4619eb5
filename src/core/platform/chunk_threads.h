#pragma once

#include <cstddef>
#include <functional>

namespace qlx {

// Runs work(who, chunk) once for every chunk in [0, chunks): the calling
// thread (who 0) and up to threads - 1 helpers (who 1, 2, ...) take the
// chunks in turn from one counter until none is left, so on a busy machine
// a helper that gets no processor leaves its share to the others instead
// of holding them up. Each `who` is used by one thread only, so work may
// keep per-thread buffers indexed by it.
//
// A helper that cannot be started, or whose work throws, leaves its
// chunks to the others; a chunk it had begun is run again on the calling
// thread (who 0) after every helper is joined. Returns once every chunk
// has run to its end, with every helper joined.
void runChunks(size_t chunks, unsigned threads,
               const std::function<void(unsigned who, size_t chunk)>& work);

}  // namespace qlx
