// Record writers against their baselines:
//   text:     writeTextRecords   vs fprintf per line (the same bytes, checked first at the largest
//             reply in every language and with both Func values)
//   workbook: writeXlsxRecords   vs a bare libxlsxwriter loop writing the same cells and formats
//             (as it is, and with the same flush to disk the writer does before its rename)
// at 1,000, 10,000 and 174,762 records (the largest reply), and the workbook writer's
// peak memory, measured in a fresh process.
//   the workbook as the operator sees it: the real main window against the simulator holding
//             174,762 records, from Save to "Download is done!", against the same writer on the
//             same records in a driver, the two taking turns round after round.
//             Goal: the client <= 1.1 x the driver.
//
//   records_bench [--benchmark_...] [--client-rounds N]
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <array>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <iconv.h>
#include <filesystem>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>
#include <xlsxwriter.h>

#include "app/ui/CTabSheet.h"
#include "app/ui/CTarvoClientDlg.h"
#include "app/ui/Operator.h"
#include "app/Texts.h"
#include "devsim/SimServer.h"
#include "link/Trace.h"
#include "livepage/ui/CTarvoMainClient.h"
#include "records/CountRecord.h"
#include "records/TextRecordWriter.h"
#include "records/XlsxRecordWriter.h"
#include "../BenchLoad.h"

using namespace tarvo;

namespace {

constexpr int FUNC = 1;

// Every type (28 and unknown ones included), paired and split counts, varied positions.
Bytes makePayload(int n) {
  Bytes out;
  out.reserve(static_cast<size_t>(n) * CountRecord::SIZE);
  for (int i = 0; i < n; ++i) {
    CountRecord r;
    r.id = i + 1;
    r.type = static_cast<int8_t>(i % 40);
    r.year = 13;
    r.month = static_cast<int8_t>(1 + i % 12);
    r.day = static_cast<int8_t>(1 + i % 28);
    r.hour = static_cast<int8_t>(i % 24);
    r.minute = static_cast<int8_t>(i % 60);
    r.second = static_cast<int8_t>((i * 7) % 60);
    r.validity = i % 3 ? 'A' : 'V';
    r.inCount = (r.type == 19 || r.type == 35) ? ((i % 50) << 16 | (i % 9)) : i % 1000;
    r.outCount = (r.type == 19 || r.type == 35) ? ((i % 31) << 16 | (i % 7)) : i % 777;
    r.latitude = 2234.5678f + static_cast<float>(i % 1000) * 0.0137f;
    r.longitude = 11358.1234f - static_cast<float>(i % 1000) * 0.0071f;
    r.speed = static_cast<float>(i % 120) + 0.25f;
    r.latitudeHemisphere = 'N';
    r.longitudeHemisphere = 'E';
    Bytes b = r.encode();
    out.insert(out.end(), b.begin(), b.end());
  }
  return out;
}

std::string scratch(const char* name) {
  static std::string dir = [] {
    std::string t = (std::filesystem::temp_directory_path() / "tarvo-bench-XXXXXX").string();
    if (!::mkdtemp(t.data())) std::abort();
    return t;
  }();
  return dir + "/" + name;
}

// The texts of the file in one language, in the file's bytes (Windows-1252 for Spanish, GBK for
// Chinese), made with the C library's converter on its own, not the writer's.
struct BaselineTexts {
  std::string header;
  std::vector<std::string> words;  // empty for a type without a word
  std::string front, back;
};

std::string toFileBytes(const char* utf8, int lang) {
  if (lang == 2) return utf8;
  iconv_t cd = ::iconv_open(lang == 1 ? "GBK" : "WINDOWS-1252", "UTF-8");
  std::string in = utf8, out(in.size() * 2 + 4, '\0');
  char* ip = in.data();
  char* op = out.data();
  size_t il = in.size(), ol = out.size();
  if (cd == reinterpret_cast<iconv_t>(-1) || ::iconv(cd, &ip, &il, &op, &ol) == static_cast<size_t>(-1)) std::abort();
  ::iconv_close(cd);
  out.resize(out.size() - ol);
  return out;
}

BaselineTexts baselineTexts(int lang) {
  static const char* headers[3] =
      {"", "记录编号|记录类型|记录时间|进入人数|出去人数|经度|经度方向|纬度|纬度方向|速度|数据可靠性\r\n\r\n",
       "RecordID|Type|Time|InNum|OutNum|Latitude|LatitudeI|Longitude|LongitudeI|Speed|Valid\r\n\r\n"};
  BaselineTexts t;
  t.header = toFileBytes(headers[lang], lang);
  for (int type = 0; type < RecordTypeTable::TYPE_COUNT; ++type) {
    const char* w = RecordTypeTable::word(type, lang);
    t.words.push_back(w ? toFileBytes(w, lang) : std::string());
  }
  const int current = languageId();
  setLanguageId(lang);
  t.front = toFileBytes(RecordTypeTable::frontWord(), lang);
  t.back = toFileBytes(RecordTypeTable::backWord(), lang);
  setLanguageId(current);
  return t;
}

// The plain way: one fprintf per line, in the file format of `lang` (English by default).
bool fprintfWriter(const std::string& path, ByteView payload, int n, int func, int lang = 2) {
  static BaselineTexts cached[3];
  static bool made[3] = {};
  if (!made[lang]) cached[lang] = baselineTexts(lang), made[lang] = true;
  const BaselineTexts& t = cached[lang];
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  std::fputs(t.header.c_str(), f);
  size_t count = wholeRecords(payload, n);
  for (size_t i = 0; i < count; ++i) {
    CountRecord r = recordAt(payload, i);
    if (!RecordTypeTable::known(r.type)) continue;
    const char* w = t.words[static_cast<size_t>(r.type)].c_str();
    float lon = static_cast<float>(r.longitudeDegrees());
    float lat = static_cast<float>(r.latitudeDegrees());
    auto tail = [&] {
      std::fprintf(f, "|%f|%c|%f|%c|%f|%c\r\n", lon, r.longitudeHemisphere, lat, r.latitudeHemisphere, r.speed,
                   r.validity);
    };
    auto head = [&](const char* word) {
      std::fprintf(f, "%08d|%s|%04d-%02d-%02d %02d:%02d:%02d|", r.id, word, r.fullYear(), r.month, r.day, r.hour,
                   r.minute, r.second);
    };
    switch (countKind(r.type, func)) {
      case CountKind::Paired:
        head(w);
        std::fprintf(f, "%04d(%04d)|%04d(%04d)", highHalf(r.inCount), lowHalf(r.inCount), highHalf(r.outCount),
                     lowHalf(r.outCount));
        tail();
        break;
      case CountKind::FrontBack:
        head(t.front.c_str());
        std::fprintf(f, "%d|%d", highHalf(r.inCount), highHalf(r.outCount));
        tail();
        head(t.back.c_str());
        std::fprintf(f, "%d|%d", lowHalf(r.inCount), lowHalf(r.outCount));
        tail();
        break;
      case CountKind::Single:
        head(w);
        std::fprintf(f, "%08d|%08d", r.inCount, r.outCount);
        tail();
        break;
    }
  }
  bool ok = std::fflush(f) == 0 && ::fsync(fileno(f)) == 0;  // as durable as the writer under test
  return std::fclose(f) == 0 && ok;
}

// One cell as the writer stores it: a plain number with its places, or text.
struct BareCell {
  std::string text;
  bool number = false;
  double value = 0;
  int decimals = 0;
};
using BareRow = std::array<BareCell, 12>;

// The bare library loop: the same sheet, widths, merge, formats and cells (made before
// timing), no partial file, no checks.
bool bareXlsx(const std::string& path, const std::vector<BareRow>& rows, bool sync) {
  lxw_workbook_options o{};
  o.constant_memory = LXW_TRUE;
  lxw_workbook* wb = workbook_new_opt(path.c_str(), &o);
  lxw_worksheet* ws = workbook_add_worksheet(wb, "Record");
  lxw_format* f = workbook_add_format(wb);
  format_set_text_wrap(f);
  format_set_align(f, LXW_ALIGN_CENTER);
  format_set_align(f, LXW_ALIGN_VERTICAL_CENTER);
  lxw_format* numbers[16] = {};
  for (int d : {0, 6}) {
    numbers[d] = workbook_add_format(wb);
    format_set_text_wrap(numbers[d]);
    format_set_align(numbers[d], LXW_ALIGN_CENTER);
    format_set_align(numbers[d], LXW_ALIGN_VERTICAL_CENTER);
    format_set_num_format(numbers[d], d ? "0.000000" : "0");
  }
  const double widths[12] = {10, 20, 30, 10, 10, 10, 10, 5, 10, 5, 10, 10};
  for (lxw_col_t c = 0; c < 12; ++c) worksheet_set_column(ws, c, c, widths[c], nullptr);
  worksheet_merge_range(ws, 0, 0, 0, 11, "Statistics on the number of recording data", f);
  for (lxw_col_t c = 0; c < 12; ++c) worksheet_write_string(ws, 1, c, "Heading", f);
  lxw_row_t r = 2;
  for (const BareRow& row : rows) {
    for (lxw_col_t c = 0; c < 12; ++c) {
      const BareCell& cell = row[c];
      if (cell.number)
        worksheet_write_number(ws, r, c, cell.value, numbers[cell.decimals]);
      else if (cell.text.empty())
        worksheet_write_blank(ws, r, c, f);
      else
        worksheet_write_string(ws, r, c, cell.text.c_str(), f);
    }
    ++r;
  }
  if (workbook_close(wb) != LXW_NO_ERROR) return false;
  if (!sync) return true;
  // Flushed to disk as the writer under test does before its rename.
  int fd = ::open(path.c_str(), O_RDONLY);
  bool ok = fd >= 0 && ::fsync(fd) == 0;
  if (fd >= 0) ::close(fd);
  return ok;
}

std::vector<BareRow> rowTexts(const Bytes& payload, int n) {
  std::vector<BareRow> rows;
  rows.reserve(static_cast<size_t>(n));
  for (int i = 0; i < n; ++i) {
    XlsxRowTexts t = xlsxRowTexts(ByteView(payload.data() + 36 * static_cast<size_t>(i), 36), FUNC);
    BareRow row;
    for (size_t c = 0; c < 12; ++c) {
      row[c].text = t.cells[c];
      row[c].number = xlsxPlainNumber(t.cells[c].c_str(), row[c].value, row[c].decimals);
      if (row[c].number && row[c].decimals != 0 && row[c].decimals != 6) std::abort();  // only these occur
    }
    rows.push_back(std::move(row));
  }
  return rows;
}

const Bytes& payloadFor(int n) {
  static std::vector<std::pair<int, Bytes>> cache;
  for (auto& [k, v] : cache)
    if (k == n) return v;
  cache.emplace_back(n, makePayload(n));
  return cache.back().second;
}

void BM_TextWriter(benchmark::State& s) {
  const int n = static_cast<int>(s.range(0));
  const Bytes& p = payloadFor(n);
  RecordWriteOptions o;
  o.func = FUNC;
  for (auto _ : s)
    if (!writeTextRecords(scratch("w.txt"), p, n, o).ok()) s.SkipWithError("write failed");
  s.SetItemsProcessed(s.iterations() * n);
}

void BM_TextFprintfBaseline(benchmark::State& s) {
  const int n = static_cast<int>(s.range(0));
  const Bytes& p = payloadFor(n);
  for (auto _ : s)
    if (!fprintfWriter(scratch("b.txt"), p, n, FUNC)) s.SkipWithError("write failed");
  s.SetItemsProcessed(s.iterations() * n);
}

void BM_XlsxWriter(benchmark::State& s) {
  const int n = static_cast<int>(s.range(0));
  const Bytes& p = payloadFor(n);
  RecordWriteOptions o;
  o.func = FUNC;
  o.progress = [](int row) { benchmark::DoNotOptimize(row); };
  for (auto _ : s)
    if (!writeXlsxRecords(scratch("w.xlsx"), p, n, o).ok()) s.SkipWithError("write failed");
  s.SetItemsProcessed(s.iterations() * n);
}

void BM_XlsxBareLoop(benchmark::State& s) {
  const int n = static_cast<int>(s.range(0));
  std::vector<BareRow> rows = rowTexts(payloadFor(n), n);
  for (auto _ : s)
    if (!bareXlsx(scratch("b.xlsx"), rows, false)) s.SkipWithError("write failed");
  s.SetItemsProcessed(s.iterations() * n);
}

void BM_XlsxBareLoopSynced(benchmark::State& s) {
  const int n = static_cast<int>(s.range(0));
  std::vector<BareRow> rows = rowTexts(payloadFor(n), n);
  for (auto _ : s)
    if (!bareXlsx(scratch("b.xlsx"), rows, true)) s.SkipWithError("write failed");
  s.SetItemsProcessed(s.iterations() * n);
}

#define SIZES Arg(1000)->Arg(10000)->Arg(174762)->Unit(benchmark::kMillisecond)->UseRealTime()
BENCHMARK(BM_TextWriter)->SIZES;
BENCHMARK(BM_TextFprintfBaseline)->SIZES;
// The largest workbook takes seconds: a fixed few rounds; the smaller ones run to the usual time.
#define SMALL Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond)->UseRealTime()
#define LARGE Arg(174762)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3)
BENCHMARK(BM_XlsxWriter)->SMALL;
BENCHMARK(BM_XlsxBareLoop)->SMALL;
BENCHMARK(BM_XlsxBareLoopSynced)->SMALL;
BENCHMARK(BM_XlsxWriter)->LARGE;
BENCHMARK(BM_XlsxBareLoop)->LARGE;
BENCHMARK(BM_XlsxBareLoopSynced)->LARGE;

// An operator who saves where told and notes when each message came.
struct TimingOperator : Operator {
  std::string savePath;
  std::mutex m;
  std::vector<std::pair<std::string, std::chrono::steady_clock::time_point>> shown;
  void info(const std::string& text, Modality, const std::string&) override {
    std::lock_guard<std::mutex> l(m);
    shown.emplace_back(text, std::chrono::steady_clock::now());
  }
  bool question(const std::string&, const std::string&, Modality, Answer, const std::function<bool()>&) override {
    return true;
  }
  std::optional<std::string> openFile(const std::string&, const std::string&) override { return std::nullopt; }
  std::optional<std::string> saveFile(const std::string&, const std::string&) override { return savePath; }
  std::optional<std::string> chooseFolder(const std::string&) override { return std::nullopt; }
  std::tm now() override {
    std::time_t t = std::time(nullptr);
    std::tm at{};
    localtime_r(&t, &at);
    return at;
  }
  // When `text` was shown at or after `since`, or nothing yet.
  std::optional<std::chrono::steady_clock::time_point> when(const std::string& text, size_t since) {
    std::lock_guard<std::mutex> l(m);
    for (size_t i = since; i < shown.size(); ++i)
      if (shown[i].first == text) return shown[i].second;
    return std::nullopt;
  }
  size_t count() {
    std::lock_guard<std::mutex> l(m);
    return shown.size();
  }
};

double processCpuSeconds() {
  rusage u{};
  ::getrusage(RUSAGE_SELF, &u);
  return u.ru_utime.tv_sec + u.ru_stime.tv_sec + (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

// The program's own event loop until `done` or `ms` have passed. Not QTest::qWaitFor: it sleeps
// between its looks, and a link thread's call into the UI thread would wait for the sleep.
bool runUntil(const std::function<bool()>& done, int ms) {
  QEventLoop loop;
  QTimer look;
  QElapsedTimer since;
  since.start();
  QObject::connect(&look, &QTimer::timeout, [&] {
    if (done() || since.elapsed() >= ms) loop.quit();
  });
  look.start(20);
  if (!done()) loop.exec();
  return done();
}

// The main window with one live page on a simulated device holding the largest log, at the
// program's own polling periods; each round saves a workbook and is timed against the writer
// alone on the same records.
struct ClientRounds {
  struct Round {
    std::string load;
    double driver = 0, client = 0;        // wall seconds
    double driverCpu = 0, clientCpu = 0;  // process CPU seconds meanwhile
  };
  std::vector<Round> rounds;

  bool run(int n) {
    if (std::getenv("TARVO_BENCH_TRACE"))
      setTraceSink([](const std::string& line) { std::fprintf(stderr, "trace: %s\n", line.c_str()); });
    TimingOperator op;
    setOperator(&op);
    sim::SimServer server;
    auto device = std::make_shared<sim::SimDevice>(sim::SimDevice::Options{});
    if (!sim::configureRecords(*device, "max")) return false;
    Bytes payload;
    int32_t recordNum;
    {
      std::lock_guard<std::mutex> l(device->mutex);
      payload = device->records.replyPayload();
      recordNum = device->recordCount;
    }
    uint16_t port = server.addDevice("127.0.0.1", 0, device);
    AppConfig c;
    c.languageId = 2;
    c.ipText = "127.0.0.1";
    c.port = port;
    bool ok = true;
    {
      CTarvoClientDlg window(c);
      window.show();
      qobject_cast<CTarvoMainClient*>(window.tabSheet()->widget(0))->onConnect();
      // The device's own page takes the start page's place once it is connected.
      ok = QTest::qWaitFor(
          [&] {
            return window.tabSheet()->tabText(0) == "127.0.0.1" && window.slotTable().slot(0).connected.load() == 1;
          },
          30000);
      // The slot's own page, not the start page it replaces.
      auto* page = dynamic_cast<CTarvoMainClient*>(window.slotTable().slot(0).page.get());
      if (!page) ok = false;
      QRadioButton* excel = nullptr;
      for (QRadioButton* b : ok ? page->findChildren<QRadioButton*>() : QList<QRadioButton*>{})
        if (b->accessibleName() == "excel") excel = b;
      QPushButton* download = nullptr;
      for (QPushButton* b : ok ? page->findChildren<QPushButton*>() : QList<QPushButton*>{})
        if (b->accessibleName() == "Download Record") download = b;
      if (!excel || !download) ok = false;
      if (ok) excel->setChecked(true);
      runUntil([] { return false; }, 2000);  // past the first polls of a new link
      RecordWriteOptions o;
      o.func = c.func;
      o.progress = [](int row) { benchmark::DoNotOptimize(row); };
      for (int k = 0; k < n && ok; ++k) {
        Round r;
        r.load = loadNow();
        // The driver on a thread of its own, as the client writes on the link's thread: the UI
        // thread keeps serving the page meanwhile, so the link stays as it is for the client.
        std::atomic<bool> written{false}, driverOk{false};
        double c0 = processCpuSeconds();
        auto t0 = std::chrono::steady_clock::now();
        std::thread driver([&] {
          driverOk = writeXlsxRecords(scratch("driver.xlsx"), payload, recordNum, o).ok();
          r.driver = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
          written = true;
        });
        runUntil([&] { return written.load(); }, 300000);
        driver.join();
        r.driverCpu = processCpuSeconds() - c0;
        ok = driverOk;
        DeviceSlot& slot = window.slotTable().slot(0);
        if (!runUntil([&] { return slot.connected.load() == 1 && slot.socket.load() >= 0; }, 30000))
          std::fprintf(stderr, "round %d: the link is down before the press\n", k + 1);
        op.savePath = scratch("client.xlsx");
        size_t since = op.count();
        c0 = processCpuSeconds();
        t0 = std::chrono::steady_clock::now();
        download->click();  // the dialog answers at once: the press is the Save
        ok = ok && runUntil([&] { return op.count() > since; }, 300000);
        std::optional<std::chrono::steady_clock::time_point> done = op.when("Download is done!", since);
        if (!done) {
          std::fprintf(stderr, "the client did not say the download was done (%.3f s after the press):\n",
                       std::chrono::duration<double>(op.shown[since].second - t0).count());
          for (size_t i = since; i < op.shown.size(); ++i) std::fprintf(stderr, "  %s\n", op.shown[i].first.c_str());
          ok = false;
          break;
        }
        r.client = std::chrono::duration<double>(*done - t0).count();
        r.clientCpu = processCpuSeconds() - c0;
        rounds.push_back(r);
        runUntil([] { return false; }, 500);  // the progress window closes, the page settles
      }
      window.shutdownLinks();
    }
    server.stop();
    setOperator(nullptr);
    return ok;
  }

  void report(int n) const {
    if (rounds.empty()) return;
    std::printf(
        "\nthe workbook of %d records, in turns: the writer in a driver, then the client from Save to "
        "\"Download is done!\"\n",
        n);
    std::printf("  round  load   driver s  (cpu)   client s  (cpu)   client / driver\n");
    std::vector<double> ratios;
    for (size_t k = 0; k < rounds.size(); ++k) {
      const Round& r = rounds[k];
      ratios.push_back(r.client / r.driver);
      std::printf("  %5zu  %5s  %8.3f  %6.3f  %8.3f  %6.3f  %8.3f\n", k + 1, r.load.c_str(), r.driver, r.driverCpu,
                  r.client, r.clientCpu, r.client / r.driver);
    }
    std::sort(ratios.begin(), ratios.end());
    std::printf("the client against the driver, the median round: %.3f x (goal <= 1.1 x), load now %s\n",
                ratios[ratios.size() / 2], loadNow().c_str());
  }
};

std::string slurp(const std::string& path) {
  std::string out;
  if (FILE* f = std::fopen(path.c_str(), "rb")) {
    char buf[65536];
    size_t k;
    while ((k = std::fread(buf, 1, sizeof buf, f)) > 0) out.append(buf, k);
    std::fclose(f);
  }
  return out;
}

// Both text writers must give the same bytes, or the comparison means nothing: checked on the
// largest reply in every language and with both Func values.
bool sameTextBytes() {
  const int n = 174762;
  const Bytes& p = payloadFor(n);
  const char* names[3] = {"Spanish", "Chinese", "English"};
  bool all = true;
  for (int lang = 0; lang < 3; ++lang)
    for (int func : {0, 1}) {
      setLanguageId(lang);
      RecordWriteOptions o;
      o.func = func;
      bool written = writeTextRecords(scratch("check-w.txt"), p, n, o).ok() &&
                     fprintfWriter(scratch("check-b.txt"), p, n, func, lang);
      std::string a = slurp(scratch("check-w.txt")), b = slurp(scratch("check-b.txt"));
      const bool same = written && !a.empty() && a == b;
      std::printf("text writers agree at %d records, %s, Func %d, on %zu bytes: %s\n", n, names[lang], func, a.size(),
                  same ? "yes" : "NO");
      all = all && same;
    }
  setLanguageId(2);
  return all;
}

long maxRssKb() {
  rusage u{};
  ::getrusage(RUSAGE_SELF, &u);
  return u.ru_maxrss;
}

// Child mode: write one workbook and report the process's memory high-water marks.
int peakChild(int n) {
  setLanguageId(2);
  Bytes p = makePayload(n);
  long before = maxRssKb();
  RecordWriteOptions o;
  o.func = FUNC;
  bool ok = writeXlsxRecords(scratch("peak.xlsx"), p, n, o).ok();
  long after = maxRssKb();
  std::printf("%ld %ld %d\n", before, after, ok ? 1 : 0);
  return ok ? 0 : 1;
}

void reportPeak(const char* self, int n) {
  std::string cmd = std::string("'") + self + "' --peak-child " + std::to_string(n);
  FILE* f = ::popen(cmd.c_str(), "r");
  long before = 0, after = 0;
  int ok = 0;
  if (!f || std::fscanf(f, "%ld %ld %d", &before, &after, &ok) != 3) {
    std::printf("peak memory at %d records: not measured\n", n);
  } else {
    std::printf("workbook writer peak RSS at %6d records: %.1f MB (process before writing: %.1f MB, %s)\n", n,
                after / 1024.0, before / 1024.0, ok ? "written" : "FAILED");
  }
  if (f) ::pclose(f);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::strcmp(argv[1], "--peak-child") == 0) return peakChild(std::atoi(argv[2]));
  int clientRounds = 5;
  std::vector<char*> args;
  for (int i = 0; i < argc; ++i) {
    if (std::strcmp(argv[i], "--client-rounds") == 0 && i + 1 < argc)
      clientRounds = std::atoi(argv[++i]);
    else
      args.push_back(argv[i]);
  }
  argc = static_cast<int>(args.size());
  argv = args.data();
  setLanguageId(2);
  // Before Qt sets the program's locale from the environment, as the check always ran.
  if (!sameTextBytes()) {
    std::fprintf(stderr, "the text writers differ; no figures\n");
    return 1;
  }
  for (int n : {1000, 10000, 174762}) reportPeak(argv[0], n);
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  if (clientRounds > 0) {
    ClientRounds client;
    if (!client.run(clientRounds)) std::fprintf(stderr, "the client rounds did not all run\n");
    client.report(174762);
  }
  benchmark::Shutdown();
  std::filesystem::remove_all(std::filesystem::path(scratch("x")).parent_path());
  return 0;
}
