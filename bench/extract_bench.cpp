// Getting MOD information, preview addresses, and type, tags and update date
// from 10,000 stored pages of about 200 KB, next to grep -ci over the same
// files for the marker each operation must find, timed in the same run.
//
//   build-dir/bench/extract_bench [--benchmark_filter=...]
//   QLX_BENCH_PAGES=2000 to use fewer pages.
// Counters: grep_ms is the anchor's wall-clock time, ratio our time over
// it; cpu_ms and grep_cpu_ms are the CPU times of both and cpu_ratio their
// ratio, steadier than wall-clock times on a busy machine.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>

#include "cpu_time.h"
#include "index/index_store.h"
#include "platform/files.h"
#include "quiet_port.h"
#include "windows/common/main_state.h"
#include "windows/edit/categories.h"
#include "windows/main/mod_info.h"
#include "windows/main/previews.h"
#include "workshop/page.h"

namespace fs = std::filesystem;
using namespace qlx;

namespace {

const char* const kNames[] = {
    "更好的殖民者 Better Colonists", "ハードコアSK 日本語版",          "Vanilla Expanded 🍖 Cooking",
    "中世纪 - 城堡与骑士 (1.5)",     "Ｑｕａｌｉｔｙ ｏｆ Ｌｉｆｅ ✨", "Simple Sidearms",
};
const char* const kAuthors[] = {"老猫", "Oskar Potocki", "ヒロ", "Mlie 🐱", "Jecrell"};

std::string filler(std::mt19937& rng, size_t line) {
  switch (rng() % 6) {
    case 0:
      return "\t\t<div class=\"commentthread_comment_text\" id=\"comment_content_" +
             std::to_string(rng()) +
             "\">\t\t\t感谢作者，这个MOD很好用！ありがとう 👍 works fine with 1.5</div>";
    case 1:
      return "\t<a class=\"btn_grey_black btn_small_thin\" href=\"https://steamcommunity.com/sharedfiles/"
             "filedetails/?id=" +
             std::to_string(rng()) + "\"><span>Subscribe</span></a>";
    case 2:
      return "\t\t\t<script type=\"text/javascript\">g_rgItemState[" + std::to_string(line) +
             "] = { \"owned\": false, \"visible\": true };</script>";
    case 3:
      return "<img src=\"https://steamuserimages-a.akamaihd.net/ugc/" + std::to_string(rng()) +
             "/AB12CD34EF56/\" width=\"64\" height=\"64\" alt=\"\" />";
    case 4: return "\t\t</div>";
    default:
      return "\t\t<span class=\"commentthread_comment_timestamp\" title=\"2015年3月24日 下午8:00:00\">24 Mar @ 8:00pm</span>";
  }
}

// A page laid out like a stored workshop page: the head with title, preview
// link and the session script, the author and description about a third in,
// then comments and the footer. About 200 KB, CR LF line ends.
std::string makePage(std::mt19937& rng, int k) {
  std::string s;
  s.reserve(210 * 1024);
  auto line = [&](const std::string& l) {
    s += l;
    s += "\r\n";
  };
  auto fill = [&](size_t bytes) {
    size_t n = 0;
    while (s.size() < bytes) line(filler(rng, n++));
  };
  line("<!DOCTYPE html>");
  line("<html class=\" responsive\" lang=\"en\">");
  line("<head>");
  line("\t\t<meta http-equiv=\"Content-Type\" content=\"text/html; charset=UTF-8\">");
  line("\t\t\t<title>Steam Workshop :: " + std::string(kNames[k % 6]) + " #" + std::to_string(k) +
       "</title>");
  fill(6 * 1024);
  line("<link rel=\"image_src\" href=\"https://steamuserimages-a.akamaihd.net/ugc/" +
       std::to_string(rng()) + "/0A1B2C3D4E5F/\">                  ");
  fill(30 * 1024);
  line("\t\t\tvar session_id = \"" + std::to_string(rng()) + "\";");
  fill(70 * 1024);
  line(
      "\t\t\t\t<div class=\"linkAuthor\"><a href=\"https://steamcommunity.com/id/x/myworkshopfiles/?appid=255710\">" +
      std::string(kAuthors[k % 5]) + "</a>      </div>");
  fill(80 * 1024);
  line("\t\t\t<div class=\"detailBox altFooter\">");
  line("\t\t\t\t<div class=\"workshopItemDescriptionTitle\">Description</div>");
  std::string desc;
  while (desc.size() < 3000)
    desc +=
        "这是一个大型模组，增加了许多新的物品和事件。<br>日本語の説明もあります。<br>Adds 🚀 new stuff.<br>";
  line("\t\t\t\t<div class=\"workshopItemDescription\" id=\"highlightContent\">" + desc + "</div>");
  fill(150 * 1024);
  line(
      "\t<div class=\"workshopTags\"><span class=\"workshopTagsTitle\">Type:&nbsp;</span>"
      "<a href=\"https://steamcommunity.com/workshop/browse/?appid=255710&requiredtags[]=Mod\">Mod</a>, "
      "<a href=\"https://steamcommunity.com/workshop/browse/?appid=255710&requiredtags[]=Weapons\">武器</a></div>");
  fill(152 * 1024);
  line("\t\t\t\t\t<div class=\"detailsStatsContainerRight\">");
  line("\t\t\t\t\t\t<div class=\"detailsStatRight\">1.272 MB</div>");
  line("\t\t\t\t\t\t<div class=\"detailsStatRight\">" + std::to_string(1 + k % 28) + " Mar @ " +
       std::to_string(1 + k % 12) + ":0" + std::to_string(k % 10) + "pm</div>");
  fill(200 * 1024);
  line("</body>");
  line("</html>");
  return s;
}

// The same page in today's layout: indented lines, the name in its own
// div, the creator in the creators block, the picture host sizing by query.
std::string makeTodayPage(std::mt19937& rng, int k) {
  std::string s;
  s.reserve(210 * 1024);
  auto line = [&](const std::string& l) {
    s += l;
    s += "\n";
  };
  auto fill = [&](size_t bytes) {
    size_t n = 0;
    while (s.size() < bytes) line("\t\t\t" + filler(rng, n++));
  };
  line("<!DOCTYPE html>");
  line("<html class=\" responsive\" lang=\"en\">");
  line("<head>");
  line("\t\t<title>Steam Workshop::" + std::string(kNames[k % 6]) + " #" + std::to_string(k) +
       "</title>");
  fill(6 * 1024);
  line(
      "\t\t\t<link rel=\"image_src\" href=\"https://images.steamusercontent.com/ugc/" +
      std::to_string(rng()) +
      "/0A1B2C3D4E5F/?imw=512&amp;&amp;ima=fit&amp;impolicy=Letterbox&amp;imcolor=%23000000&amp;letterbox=false\">");
  fill(30 * 1024);
  line("\t\tvar SESSION_ID = '" + std::to_string(rng()) + "';");
  fill(60 * 1024);
  line("\t\t\t<div class=\"workshopItemTitle\">" + std::string(kNames[k % 6]) + " &amp; #" +
       std::to_string(k) + "</div>");
  fill(100 * 1024);
  line("\t<div class=\"creatorsBlock\">");
  line("\t\t\t\t<div class=\"friendBlock persona offline\" data-miniprofile=\"1\" >");
  line("\t\t\t<div class=\"friendBlockContent\">");
  line("\t\t\t\t" + std::string(kAuthors[k % 5]) + "<br>");
  fill(110 * 1024);
  line("\t\t\t<div class=\"detailBox altFooter\">");
  line("\t\t\t\t<div class=\"workshopItemDescriptionTitle\">Description</div>");
  std::string desc;
  while (desc.size() < 3000)
    desc +=
        "这是一个大型模组，增加了许多新的物品和事件。<br>日本語の説明もあります。<br>Adds 🚀 new stuff.<br>";
  line("\t\t\t\t\t\t\t\t<div class=\"workshopItemDescription\" id=\"highlightContent\">" + desc +
       "</div>");
  fill(200 * 1024);
  line("</body>");
  line("</html>");
  return s;
}

struct Corpus {
  fs::path root;
  std::string runDir, content;
  int pages = 0;
  double grepMs = 0, grepDetailsMs = 0, grepCpuMs = 0, grepDetailsCpuMs = 0;
  long long grepLines = 0;

  explicit Corpus(bool today = false) {
    const char* env = std::getenv("QLX_BENCH_PAGES");
    pages = env ? std::atoi(env) : 10000;
    root =
        fs::temp_directory_path() / ("qlx-extract-bench-" + std::to_string(std::random_device{}()));
    fs::create_directories(root / "content");
    runDir = root.string();
    content = (root / "content").string();
    std::mt19937 rng(1);
    for (int k = 1; k <= pages; ++k) {
      const std::string code = std::to_string(100000000 + k);
      fs::create_directories(root / "content" / code);
      std::ofstream(root / "content" / code / (code + ".info.txt"), std::ios::binary)
          << (today ? makeTodayPage(rng, k) : makePage(rng, k));
    }
  }
  ~Corpus() {
    std::error_code ec;
    fs::remove_all(root, ec);
  }
  // A fresh index of every MOD with nothing filled in.
  void freshIndex(MainState& state) {
    const std::string path = joinPath(runDir, "DOZevu.edb");
    removeFile(path);
    IndexStore::create(path);
    IndexStore store;
    store.open(path);
    state.list.clear();
    for (int k = 1; k <= pages; ++k) {
      const std::string code = std::to_string(100000000 + k);
      store.addRecord(k, code);
      state.list.appendRow({std::to_string(k), code});
    }
    store.close();
  }
  // grep over the same page files, page cache as warm as for the operation;
  // its CPU time goes to cpuMs.
  double timeGrep(const std::string& marker, double& cpuMs) {
    const std::string cmd =
        "grep -rci '" + marker + "' '" + content + "' > '" + runDir + "/grep.out'";
    if (std::system(cmd.c_str()) != 0) return 0;
    const double cpu0 = qlx::bench::childrenCpuMs();
    const auto t0 = std::chrono::steady_clock::now();
    if (std::system(cmd.c_str()) != 0) return 0;
    const double ms =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
    cpuMs = qlx::bench::childrenCpuMs() - cpu0;
    return ms;
  }
  void timeGrep() { grepMs = timeGrep("var session_id", grepCpuMs); }
};

Corpus& corpus() {
  static Corpus c;
  return c;
}

Corpus& todayCorpus() {
  static Corpus c(true);
  return c;
}

// Runs an operation over the corpus, each time on a fresh index.
void runOverCorpus(benchmark::State& st, void (*operation)(MainContext&), Corpus& c = corpus()) {
  if (c.grepMs == 0) c.timeGrep();
  MainState state;
  state.contentFolder = c.content;
  state.progress = false;
  qlx::bench::QuietPort port;
  MainContext ctx{state, port, c.runDir, nullptr, 0};
  double ms = 0, cpuMs = 0;
  for (auto _ : st) {
    st.PauseTiming();
    c.freshIndex(state);
    st.ResumeTiming();
    const double cpu0 = qlx::bench::processCpuMs();
    const auto t0 = std::chrono::steady_clock::now();
    operation(ctx);
    ms += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
    cpuMs += qlx::bench::processCpuMs() - cpu0;
  }
  const double n = static_cast<double>(st.iterations());
  st.counters["pages"] = c.pages;
  st.counters["grep_ms"] = c.grepMs;
  st.counters["grep_cpu_ms"] = c.grepCpuMs;
  st.counters["cpu_ms"] = cpuMs / n;
  if (c.grepMs > 0) st.counters["ratio"] = ms / n / c.grepMs;
  if (c.grepCpuMs > 0) st.counters["cpu_ratio"] = cpuMs / n / c.grepCpuMs;
}

void BM_ExtractModInfo(benchmark::State& st) {
  runOverCorpus(st, extractModInfo);
  st.counters["bytes_per_second"] =
      benchmark::Counter(static_cast<double>(st.iterations()) * corpus().pages * 200 * 1024,
                         benchmark::Counter::kIsRate);
}
BENCHMARK(BM_ExtractModInfo)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

void BM_ExtractPreviewAddresses(benchmark::State& st) {
  runOverCorpus(st, extractPreviewAddresses);
}
BENCHMARK(BM_ExtractPreviewAddresses)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

// Pages in today's layout: the classic markers are looked for first, then
// today's, in the same page held once in memory. grep looks for the session
// marker as before.
void BM_ExtractModInfoTodaysLayout(benchmark::State& st) {
  runOverCorpus(st, extractModInfo, todayCorpus());
  IndexStore store;
  store.open(joinPath(todayCorpus().runDir, "DOZevu.edb"));
  store.goTo(1);
  if (store.currentRecord().author.empty() || store.currentRecord().name.empty())
    st.SkipWithError("today's pages gave no name or author");
}
BENCHMARK(BM_ExtractModInfoTodaysLayout)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3)
    ->UseRealTime();

// 提取分类及时间: the list rebuilt, then every page read once for its type,
// tags and date.
void BM_ExtractCategories(benchmark::State& st) {
  Corpus& c = corpus();
  if (c.grepDetailsMs == 0)
    c.grepDetailsMs = c.timeGrep("detailsStatsContainerRight", c.grepDetailsCpuMs);
  MainState state;
  state.contentFolder = c.content;
  qlx::bench::QuietPort port;
  MainContext ctx{state, port, c.runDir, nullptr, 0};
  c.freshIndex(state);
  std::ofstream(joinPath(c.runDir, "ZEZuroz.txt")) << c.content << "\r\n";
  EditState edit;
  qlx::bench::QuietEditPort editPort;
  EditContext ectx{edit, editPort, ctx};
  for (auto _ : st) extractCategories(ectx);
  if (edit.list.cell(0, editcol::kMainType) != "Type" ||
      edit.list.cell(0, editcol::kUpdated).empty())
    st.SkipWithError("the pages gave no type or date");
  st.counters["pages"] = c.pages;
  st.counters["grep_ms"] = c.grepDetailsMs;
  st.counters["grep_cpu_ms"] = c.grepDetailsCpuMs;
}
BENCHMARK(BM_ExtractCategories)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

// The four cuts one by one on a page in memory: each reads it for its marker.
void cutOneByOne(benchmark::State& st, const std::string& page) {
  for (auto _ : st) {
    benchmark::DoNotOptimize(page::isLive(page));
    benchmark::DoNotOptimize(page::author(page));
    benchmark::DoNotOptimize(page::name(page));
    benchmark::DoNotOptimize(page::description(page));
  }
  st.SetBytesProcessed(static_cast<int64_t>(st.iterations()) * static_cast<int64_t>(page.size()));
}

// The four cuts on one page in memory: the search cost alone.
void BM_CutsInMemory(benchmark::State& st) {
  std::mt19937 rng(2);
  cutOneByOne(st, makePage(rng, 3));
}
BENCHMARK(BM_CutsInMemory);

// The same on a page of today's layout, which lacks the classic author and
// title markers: the search reads the page to its end.
void BM_CutsInMemoryTodaysLayout(benchmark::State& st) {
  std::mt19937 rng(2);
  const std::string page = makeTodayPage(rng, 3);
  for (auto _ : st) benchmark::DoNotOptimize(page::modInfo(page));
  st.SetBytesProcessed(static_cast<int64_t>(st.iterations()) * static_cast<int64_t>(page.size()));
}
BENCHMARK(BM_CutsInMemoryTodaysLayout);

// The four cuts one by one on the same page.
void BM_CutsInMemoryTodaysLayoutOneByOne(benchmark::State& st) {
  std::mt19937 rng(2);
  cutOneByOne(st, makeTodayPage(rng, 3));
}
BENCHMARK(BM_CutsInMemoryTodaysLayoutOneByOne);

}  // namespace

BENCHMARK_MAIN();
