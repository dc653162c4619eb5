#pragma once

#include <cstddef>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "platform/http.h"

namespace qlx {

class FileBatch;

// One job of a download loop: the addresses to try, in order. The next form
// is asked for only when the reply to the one before is not enough (see
// FetchLoop::enough). No forms: nothing is fetched and the job is applied
// with a failed reply.
struct FetchJob {
  std::vector<std::string> forms;
  // The files the job reads and writes; two jobs with the same key never
  // overlap (see FetchPipeline::keyBusy). Empty: no such care.
  std::string key;
};

// What the loop asks of its caller. Jobs are numbered from 0 in the order
// next() gives them; before() and apply() are called in that order, on the
// calling thread, whatever order the replies come in.
struct FetchLoop {
  enum class Next { Job, Wait, End };
  // Decides the next job (cheap checks only). Wait: the job cannot be
  // decided before the jobs given so far are applied and settle() has run;
  // next() is then called again for the same job.
  std::function<Next(FetchJob&)> next;
  // Before job i's reply is awaited: events, status text. False stops the
  // loop; job i and those after it are not applied.
  std::function<bool(size_t i)> before;
  // Whether a reply to form f of job i ends the job. Unset: every reply does.
  std::function<bool(size_t i, size_t f, const HttpReply&)> enough;
  // Job i's last reply and the number of forms asked for.
  std::function<void(size_t i, HttpReply& reply, size_t formsAsked)> apply;
  // Puts what the applied jobs wrote where the next decisions can see it.
  std::function<void()> settle;
  // Called when the loop is about to wait for the network with every
  // request it may have in flight started: the moment for slow work that
  // the network would otherwise wait for.
  std::function<void()> beforeWait;
  // Called while waiting for the network, at least every
  // FetchPacing::idleEveryMs; stopped() is asked after it.
  std::function<void()> idle;
  std::function<bool()> stopped;
};

// How the loop treats a server that asks it to slow down.
struct FetchPacing {
  // The longest pause a Retry-After is obeyed for.
  int maxPauseMs = 60000;
  // The pause after a 429 without Retry-After.
  int defaultPauseMs = 1000;
  // The longest the loop waits for the network without calling idle, even
  // while replies to other jobs keep coming in.
  int idleEveryMs = 30;
};

// Runs a download loop with up to `transfers` requests in flight. With 1 it
// is the plain loop: decide, fetch, apply, one job after another. A reply
// of 429 or 503, or a failed request, halves the number in flight (down to
// 1) and a Retry-After pauses new requests for the time asked; every
// `limit` good replies in a row let one more request in flight again, up to
// `transfers`, or after a 429 or 503 up to the number it was halved to. Jobs are never asked for
// twice: a failed job is applied as failed. When the loop stops, the requests in flight are
// abandoned.
class FetchPipeline {
 public:
  FetchPipeline(HttpClient* http, int transfers, FetchPacing pacing = {});
  // False when it stopped (stopped() or before() said so).
  bool run(FetchLoop& loop);
  // Whether a job with this key was given since the last settle().
  bool keyBusy(const std::string& key) const { return keys_.count(key) > 0; }
  // The most requests that were ever in flight at once (for tests).
  size_t peakInFlight() const { return peak_; }

 private:
  HttpClient* http_;
  int transfers_;
  FetchPacing pacing_;
  std::set<std::string> keys_;
  size_t peak_ = 0;
};

// Runs a loop whose jobs write their files through `files`: what is written
// is synced while requests are out, settled whenever the loop asks, and put
// in place at the end (also after a stop). False when it stopped.
bool runWritingFiles(FetchPipeline& pipeline, FetchLoop& loop, FileBatch& files);

}  // namespace qlx
