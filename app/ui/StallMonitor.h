#pragma once
// Measures how late the UI event loop serves a short timer: the longest stall of
// the window, and how many stalls of 16 ms and of 50 ms or more there were.
// Reported through the logging category "tarvo.stall" (off by default).
#include <QElapsedTimer>
#include <QObject>

class QTimer;

namespace tarvo {

class StallMonitor : public QObject {
  Q_OBJECT
 public:
  explicit StallMonitor(QObject* parent = nullptr);
  static bool enabled();
  qint64 longestStallMs() const { return longest_; }
  struct Counts {
    qint64 longestMs;
    int noticeable;  // of a frame or more
    int longer;      // 50 ms or more
    int longest100;  // 100 ms or more
  };
  Counts counts() const { return {longest_, noticeable_, long_, veryLong_}; }
  void report() const;

 private:
  void tick();
  QTimer* timer_;
  QElapsedTimer clock_;
  qint64 last_ = 0;
  qint64 longest_ = 0;
  qint64 lastReport_ = 0;
  int noticeable_ = 0;  // stalls of a frame or more
  int long_ = 0;        // stalls an operator feels
  int veryLong_ = 0;    // 100 ms or more: the goal on a machine with every core busy
};

}  // namespace tarvo
