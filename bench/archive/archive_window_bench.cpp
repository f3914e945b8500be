// The archive window's longest UI stall while the range changes, over 1,000,000 archived records
// (three years of one bus) on SQLite and (given a server) PostgreSQL. The window runs as in the
// client (offscreen here); a StallMonitor measures how late the event loop serves a 5 ms timer
// from the first range change until the last answer is shown.
// Usage: archive_window_bench [--pg CONNINFO]   (bench/archive/run.sh starts a throw-away server)
#include <QApplication>
#include <QElapsedTimer>
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "app/ui/StallMonitor.h"
#include "app/Texts.h"
#include "archive/ui/ArchiveWindow.h"

using namespace tarvo;

namespace {

constexpr size_t RECORDS = 1000000;
constexpr size_t REPLY = 174762;
const ArchiveDevice BUS{"192.168.1.254", "V3.0.10", "00-1a-2b-3c-4d-5e", "BUS-17"};

// Records `first`.. spread evenly over 2011-01-01 to 2013-12-31; mostly boardings, some station
// statistics and door records, a few with impossible times.
std::vector<CountRecord> log(size_t first, size_t n) {
  std::vector<CountRecord> v(n);
  const long span = 1095L * 86400;
  for (size_t i = 0; i < n; ++i) {
    CountRecord& r = v[i];
    size_t k = first + i;
    r.id = static_cast<int32_t>(k + 1);
    r.type = static_cast<int8_t>(k % 10 < 8 ? 7 + k % 4 : (k % 10 == 8 ? 14 : 35));
    long second = static_cast<long>(k * span / RECORDS);
    int dayIndex = static_cast<int>(second / 86400);
    int day = addDays(20110101, dayIndex);
    r.year = static_cast<int8_t>(day / 10000 - 2000);
    r.month = static_cast<int8_t>(day / 100 % 100);
    r.day = static_cast<int8_t>(day % 100);
    r.hour = static_cast<int8_t>(second / 3600 % 24);
    r.minute = static_cast<int8_t>(second / 60 % 60);
    r.second = static_cast<int8_t>(second % 60);
    if (k % 50000 == 7) r.month = 13;
    r.validity = 'A';
    r.inCount = static_cast<int32_t>(k % 7);
    r.outCount = static_cast<int32_t>(k % 5);
    r.latitudeHemisphere = 'N';
    r.longitudeHemisphere = 'E';
  }
  return v;
}

bool settle(ArchiveWindow& w, int ms = 600000) {
  QElapsedTimer t;
  t.start();
  while (!w.idle() && t.elapsed() < ms) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
  return w.idle();
}

// Lets the event loop run (paints included) for a while.
void spin(int ms) {
  QElapsedTimer t;
  t.start();
  while (t.elapsed() < ms) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

struct Step {
  const char* name;
  int from, to;
};

void run(const char* name, const std::function<std::unique_ptr<ArchiveStore>()>& open) {
  {
    QElapsedTimer fill;
    fill.start();
    auto store = open();
    for (size_t first = 0; first < RECORDS; first += REPLY)
      store->store(BUS, log(first, std::min(REPLY, RECORDS - first)));
    std::printf("%s: %lld records archived in %lld ms\n", name, static_cast<long long>(store->recordCount()),
                static_cast<long long>(fill.elapsed()));
  }
  ArchiveWindow window(open(), ChartRule{});
  window.show();
  if (!settle(window)) std::printf("%s: the window did not settle\n", name);
  spin(200);
  const Step steps[] = {
      {"a day", 20130507, 20130507},      {"a week", 20130501, 20130507},       {"a month", 20130501, 20130531},
      {"six months", 20130101, 20130630}, {"three years", 20110101, 20131231},  {"1900 to 2127", 19000101, 21271231},
      {"ten years", 20050101, 20141231},  {"a week again", 20120301, 20120307},
  };
  qint64 longest = 0;
  for (const Step& s : steps) {
    StallMonitor monitor;
    QElapsedTimer answer;
    answer.start();
    window.setRange(s.from, s.to);
    settle(window);
    qint64 answered = answer.elapsed();
    spin(100);  // the repaint after the answer
    longest = std::max(longest, monitor.longestStallMs());
    std::printf("%s: %-13s %5zu bars, answer in %5lld ms, longest UI stall %3lld ms\n", name, s.name,
                window.summary().labels.size(), static_cast<long long>(answered),
                static_cast<long long>(monitor.longestStallMs()));
  }
  // An operator stepping the date by day, faster than the answers come.
  {
    StallMonitor monitor;
    QElapsedTimer answer;
    answer.start();
    for (int i = 0; i < 30; ++i) {
      window.setRange(addDays(20110101, i * 20), addDays(20130101, i * 10));
      spin(10);
    }
    settle(window);
    spin(100);
    longest = std::max(longest, monitor.longestStallMs());
    std::printf("%s: 30 ranges 10 ms apart, last answer after %lld ms, longest UI stall %lld ms\n", name,
                static_cast<long long>(answer.elapsed()), static_cast<long long>(monitor.longestStallMs()));
  }
  std::printf("%s: the archive window's longest UI stall while changing range over %zu records: %lld ms\n", name,
              RECORDS, static_cast<long long>(longest));
}

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
  QApplication app(argc, argv);
  setLanguageId(2);
  std::string pg;
  for (int i = 1; i + 1 < argc; ++i)
    if (std::strcmp(argv[i], "--pg") == 0) pg = argv[i + 1];
  std::string dir = (std::filesystem::temp_directory_path() / "tarvo-archive-window-bench").string();
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  run("SQLite", [&] { return openSqliteArchive(dir + "/records.sqlite"); });
  std::filesystem::remove_all(dir);
  if (!pg.empty()) run("PostgreSQL", [&] { return openPostgresArchive(pg); });
  return 0;
}
