// Record writers against their baselines:
//   text:     writeTextRecords   vs fprintf per line (the same bytes, checked first)
//   workbook: writeXlsxRecords   vs a bare libxlsxwriter loop writing the same cells and format
//             (as it is, and with the same flush to disk the writer does before its rename)
// at 1,000, 10,000 and 174,762 records (the largest reply), and the workbook writer's
// peak memory, measured in a fresh process.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>
#include <xlsxwriter.h>

#include "app/Texts.h"
#include "records/CountRecord.h"
#include "records/TextRecordWriter.h"
#include "records/XlsxRecordWriter.h"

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

// The plain way: one fprintf per line, in the English file format.
bool fprintfWriter(const std::string& path, ByteView payload, int n, int func) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  std::fputs("RecordID|Type|Time|InNum|OutNum|Latitude|LatitudeI|Longitude|LongitudeI|Speed|Valid\r\n\r\n", f);
  size_t count = wholeRecords(payload, n);
  for (size_t i = 0; i < count; ++i) {
    CountRecord r = recordAt(payload, i);
    const char* w = RecordTypeTable::word(r.type, 2);
    if (!w) continue;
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
        head("Front Station Stat");
        std::fprintf(f, "%d|%d", highHalf(r.inCount), highHalf(r.outCount));
        tail();
        head("Back Station Stat");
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

// The bare library loop: the same sheet, widths, merge, format and cell texts
// (made before timing), no temporary file, no checks.
bool bareXlsx(const std::string& path, const std::vector<XlsxRowTexts>& rows, bool sync) {
  lxw_workbook_options o{};
  o.constant_memory = LXW_TRUE;
  lxw_workbook* wb = workbook_new_opt(path.c_str(), &o);
  lxw_worksheet* ws = workbook_add_worksheet(wb, "Record");
  lxw_format* f = workbook_add_format(wb);
  format_set_text_wrap(f);
  format_set_align(f, LXW_ALIGN_CENTER);
  format_set_align(f, LXW_ALIGN_VERTICAL_CENTER);
  const double widths[12] = {10, 20, 30, 10, 10, 10, 10, 5, 10, 5, 10, 10};
  for (lxw_col_t c = 0; c < 12; ++c) worksheet_set_column(ws, c, c, widths[c], nullptr);
  worksheet_merge_range(ws, 0, 0, 0, 11, "Statistics on the number of recording data", f);
  for (lxw_col_t c = 0; c < 12; ++c) worksheet_write_string(ws, 1, c, "Heading", f);
  lxw_row_t r = 2;
  for (const XlsxRowTexts& row : rows) {
    for (lxw_col_t c = 0; c < 12; ++c) worksheet_write_string(ws, r, c, row.cells[c].c_str(), f);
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

std::vector<XlsxRowTexts> rowTexts(const Bytes& payload, int n) {
  std::vector<XlsxRowTexts> rows;
  rows.reserve(static_cast<size_t>(n));
  for (int i = 0; i < n; ++i)
    rows.push_back(xlsxRowTexts(ByteView(payload.data() + 36 * static_cast<size_t>(i), 36), FUNC));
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
  std::vector<XlsxRowTexts> rows = rowTexts(payloadFor(n), n);
  for (auto _ : s)
    if (!bareXlsx(scratch("b.xlsx"), rows, false)) s.SkipWithError("write failed");
  s.SetItemsProcessed(s.iterations() * n);
}

void BM_XlsxBareLoopSynced(benchmark::State& s) {
  const int n = static_cast<int>(s.range(0));
  std::vector<XlsxRowTexts> rows = rowTexts(payloadFor(n), n);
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

// Both text writers must give the same bytes, or the comparison means nothing.
bool sameTextBytes() {
  const int n = 10000;
  const Bytes& p = payloadFor(n);
  RecordWriteOptions o;
  o.func = FUNC;
  if (!writeTextRecords(scratch("check-w.txt"), p, n, o).ok()) return false;
  if (!fprintfWriter(scratch("check-b.txt"), p, n, FUNC)) return false;
  std::string a = slurp(scratch("check-w.txt")), b = slurp(scratch("check-b.txt"));
  std::printf("text writers agree on %zu bytes: %s\n", a.size(), a == b ? "yes" : "NO");
  return !a.empty() && a == b;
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
  setLanguageId(2);
  if (!sameTextBytes()) {
    std::fprintf(stderr, "the text writers differ; no figures\n");
    return 1;
  }
  for (int n : {1000, 10000, 174762}) reportPeak(argv[0], n);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  std::filesystem::remove_all(std::filesystem::path(scratch("x")).parent_path());
  return 0;
}
