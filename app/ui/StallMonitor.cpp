#include "app/ui/StallMonitor.h"

#include <QLoggingCategory>
#include <QTime>
#include <QTimer>

Q_LOGGING_CATEGORY(lcStall, "tarvo.stall", QtWarningMsg)

namespace tarvo {

namespace {
constexpr int kPeriodMs = 5;
constexpr int kNoticeableMs = 16;  // one frame at 60 Hz: a stutter an operator may see
constexpr int kLongMs = 50;        // a pause an operator feels
}  // namespace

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
  qint64 late = now - last_ - kPeriodMs;
  last_ = now;
  if (late > longest_) longest_ = late;
  if (late >= kNoticeableMs) ++noticeable_;
  if (late >= 100) ++veryLong_;
  if (late >= kLongMs) {
    ++long_;
    // When, so a long stall can be matched with what the operator (or a script) did then.
    qCDebug(lcStall, "UI stall %lld ms, ended at %s", static_cast<long long>(late),
            qPrintable(QTime::currentTime().toString("hh:mm:ss.zzz")));
  }
  if (now - lastReport_ >= 10000) {
    lastReport_ = now;
    report();
  }
}

void StallMonitor::report() const {
  qCDebug(lcStall, "longest UI stall %lld ms, stalls >= %d ms: %d, >= %d ms: %d", static_cast<long long>(longest_),
          kNoticeableMs, noticeable_, kLongMs, long_);
}

}  // namespace tarvo
