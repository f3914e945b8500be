/*
 * Measures how late a 5 ms timer fires on the event loop of the thread that created it, and logs
 * the longest delay about every ten seconds.
 */
#include "app/StallMonitor.h"

#include <QLoggingCategory>
#include <QTimer>

Q_LOGGING_CATEGORY(lcStall, "tarvo.stall", QtWarningMsg)

namespace tarvo {

namespace {
constexpr int kPeriodMs = 5;
}

bool StallMonitor::enabled() { return lcStall().isDebugEnabled(); }

StallMonitor::StallMonitor(QObject* parent) : QObject(parent), timer_(new QTimer(this)) {
  timer_->setTimerType(Qt::PreciseTimer);
  connect(timer_, &QTimer::timeout, this, &StallMonitor::tick);
  clock_.start();
  last_ = clock_.elapsed();
  timer_->start(kPeriodMs);
}

void StallMonitor::tick() {
  qint64 now = clock_.elapsed();
  // A tick 25 ms after the previous one is 25 - 5 = 20 ms late; an early tick gives a negative
  // value.
  qint64 late = now - last_ - kPeriodMs;
  last_ = now;
  if (late > longest_) longest_ = late;
  if (now - lastReport_ >= 10000) {
    lastReport_ = now;
    report();
  }
}

void StallMonitor::report() const { qCDebug(lcStall, "longest UI stall %lld ms", static_cast<long long>(longest_)); }

}  // namespace tarvo
