#include "platform/fetch_pipeline.h"

#include <algorithm>
#include <chrono>
#include <deque>
#include <thread>

#include "platform/files.h"

namespace qlx {

FetchPipeline::FetchPipeline(HttpClient* http, int transfers, FetchPacing pacing)
    : http_(http), transfers_(std::max(1, transfers)), pacing_(pacing) {}

bool FetchPipeline::run(FetchLoop& loop) {
  using Clock = std::chrono::steady_clock;
  struct Slot {
    FetchJob job;
    size_t form = 0;   // the form asked for, or to be asked for next
    size_t asked = 0;  // forms asked for so far
    bool inFlight = false;
    bool done = false;
    bool announced = false;  // before() has run
    HttpReply reply;
  };
  // The jobs decided and not yet applied; the front one is job `first`.
  std::deque<Slot> window;
  size_t first = 0;
  const size_t lookahead = transfers_ == 1 ? 1 : static_cast<size_t>(transfers_) * 4;
  std::unique_ptr<HttpBatch> batch = http_ ? http_->startBatch(transfers_) : nullptr;
  size_t inFlight = 0, limit = static_cast<size_t>(transfers_), goodInRow = 0;
  // The most the server has not refused; a 429 or 503 lowers it for good.
  size_t ceiling = limit;
  Clock::time_point pauseUntil{};
  bool end = false;
  std::vector<std::pair<uint64_t, HttpReply>> done;
  keys_.clear();
  auto stopped = [&] { return loop.stopped && loop.stopped(); };
  // The window is kept painting (and its status line naming the job waited
  // for) while the loop waits, whether or not the batch gets to call idle
  // itself: it may return at every reply to another job.
  auto lastIdle = Clock::now();
  std::function<void()> idle;
  if (loop.idle)
    idle = [&] {
      loop.idle();
      lastIdle = Clock::now();
    };
  const auto idleEvery = std::chrono::milliseconds(pacing_.idleEveryMs);

  // A server that is overloaded (429, 503) or drops requests gets fewer
  // of them at once, and the pause it asks for; good replies win the
  // number back one at a time, up to what an overloaded server took.
  auto pace = [&](const HttpReply& r) {
    const bool overloaded = r.ok && (r.status == 429 || r.status == 503);
    if (!r.ok || overloaded) {
      limit = std::max<size_t>(1, limit / 2);
      if (overloaded) ceiling = std::min(ceiling, limit);
      goodInRow = 0;
      long long ms = r.retryAfterMs;
      if (r.status == 429 && ms < 0) ms = pacing_.defaultPauseMs;
      if (ms > 0)
        pauseUntil = std::max(
            pauseUntil,
            Clock::now() + std::chrono::milliseconds(std::min<long long>(ms, pacing_.maxPauseMs)));
    } else if (++goodInRow >= limit) {
      goodInRow = 0;
      if (limit < ceiling) ++limit;
    }
  };

  for (;;) {
    // Decide the jobs ahead.
    while (!end && window.size() < lookahead) {
      FetchJob job;
      const FetchLoop::Next r = loop.next(job);
      if (r == FetchLoop::Next::End) {
        end = true;
      } else if (r == FetchLoop::Next::Wait) {
        if (!window.empty()) break;  // the jobs before it are applied first
        if (loop.settle) loop.settle();
        keys_.clear();
        continue;
      } else {
        if (!job.key.empty()) keys_.insert(job.key);
        window.push_back(Slot{std::move(job)});
      }
    }
    if (window.empty()) return true;

    // Ask for what may be asked for now, in job order.
    for (size_t w = 0; w < window.size(); ++w) {
      Slot& s = window[w];
      if (s.done || s.inFlight) continue;
      if (!batch || s.form >= s.job.forms.size()) {
        s.done = true;
        continue;
      }
      if (inFlight >= limit || Clock::now() < pauseUntil) continue;
      batch->start(first + w, s.job.forms[s.form]);
      ++s.asked;
      s.inFlight = true;
      peak_ = std::max(peak_, ++inFlight);
    }

    Slot& front = window.front();
    if (!front.announced) {
      front.announced = true;
      if (loop.before && !loop.before(first)) return false;
    }
    if (stopped()) return false;
    if (front.done) {
      loop.apply(first, front.reply, front.asked);
      if (batch) batch->reuse(std::move(front.reply.body));
      window.pop_front();
      ++first;
      continue;
    }

    done.clear();
    if (loop.beforeWait) loop.beforeWait();
    if (inFlight > 0) {
      batch->wait(done, 100, idle);
      if (idle && Clock::now() - lastIdle >= idleEvery) idle();
    } else {
      // Paused with nothing in flight.
      if (idle) idle();
      const auto left = pauseUntil - Clock::now();
      std::this_thread::sleep_for(std::min<Clock::duration>(left, std::chrono::milliseconds(10)));
    }
    if (stopped()) return false;
    for (auto& [tag, reply] : done) {
      Slot& s = window[tag - first];
      s.inFlight = false;
      --inFlight;
      pace(reply);
      const bool last = s.form + 1 >= s.job.forms.size();
      if (last || !loop.enough || loop.enough(tag, s.form, reply)) {
        s.done = true;
        s.reply = std::move(reply);
      } else {
        ++s.form;
      }
    }
  }
}

bool runWritingFiles(FetchPipeline& pipeline, FetchLoop& loop, FileBatch& files) {
  loop.settle = [&files] { files.commit(); };
  loop.beforeWait = [&files] {
    files.startSyncs();
    files.commitIfDue();
  };
  const bool finished = pipeline.run(loop);
  files.commit();
  return finished;
}

}  // namespace qlx
