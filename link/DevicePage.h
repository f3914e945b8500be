#pragma once
// What the link tells a device's page. The link calls these on its own threads
// (connection and receive thread); implementations hop onto the UI thread
// themselves and return when the page has acted, so the calling thread waits
// exactly as long as the page takes (a message box included).
#include <cstdint>
#include <string>

#include "link/DeviceRecords.h"
#include "link/LinkProblem.h"
#include "link/UploadGate.h"
#include "link/CameraSink.h"
#include "link/MaintenanceSink.h"
#include "link/RecordSink.h"
#include "link/SettingsSink.h"

namespace tarvo {

enum class LinkStatus { Connecting, Connected };

class StatusSink {
 public:
  virtual ~StatusSink() = default;
  virtual void showLinkStatus(LinkStatus) {}
  // Called when the reason changes, not for every attempt: a dead address is retried many times a second.
  virtual void showLinkProblem(LinkProblem) {}
  virtual void showFirmware(const std::string& /*version*/) {}
  virtual void showClock(const DeviceClock&) {}
  virtual void showDoors(const DoorStatus&) {}
  virtual void showRecordCount(int32_t) {}
  virtual void showGps(const GpsFix&) {}
  // The receive thread ends: the link is down (a recording must be finished).
  virtual void onConnectionEnded() {}
};

// A slot's status goes to its page and, when set, to one watcher (the depot window's feed).
class StatusTee : public StatusSink {
 public:
  StatusTee(StatusSink& page, StatusSink* watcher) : page_(page), watcher_(watcher) {}
  void showLinkStatus(LinkStatus s) override {
    each([&](StatusSink& t) { t.showLinkStatus(s); });
  }
  void showLinkProblem(LinkProblem p) override {
    each([&](StatusSink& t) { t.showLinkProblem(p); });
  }
  void showFirmware(const std::string& v) override {
    each([&](StatusSink& t) { t.showFirmware(v); });
  }
  void showClock(const DeviceClock& c) override {
    each([&](StatusSink& t) { t.showClock(c); });
  }
  void showDoors(const DoorStatus& d) override {
    each([&](StatusSink& t) { t.showDoors(d); });
  }
  void showRecordCount(int32_t n) override {
    each([&](StatusSink& t) { t.showRecordCount(n); });
  }
  void showGps(const GpsFix& g) override {
    each([&](StatusSink& t) { t.showGps(g); });
  }
  void onConnectionEnded() override {
    each([](StatusSink& t) { t.onConnectionEnded(); });
  }

 private:
  template <typename F>
  void each(F&& f) {
    if (watcher_) f(*watcher_);
    f(page_);
  }
  StatusSink& page_;
  StatusSink* watcher_;
};

class DevicePage {
 public:
  virtual ~DevicePage() = default;
  virtual StatusSink& status() = 0;
  virtual MaintenanceSink& maintenance() = 0;
  virtual CameraSink& camera() = 0;
  virtual RecordSink& records() = 0;
  virtual SettingsSink& settings() = 0;
  // The device's one upload at a time: the buttons claim it, the receive thread sends what it holds.
  UploadGate& uploads() { return uploads_; }

 private:
  UploadGate uploads_;
};

// A page that ignores everything: the default until a feature's part of the page exists.
class NullDevicePage : public DevicePage {
 public:
  StatusSink& status() override { return status_; }
  MaintenanceSink& maintenance() override { return maintenance_; }
  CameraSink& camera() override { return camera_; }
  RecordSink& records() override { return records_; }
  SettingsSink& settings() override { return settings_; }

 private:
  StatusSink status_;
  MaintenanceSink maintenance_;
  CameraSink camera_;
  RecordSink records_;
  SettingsSink settings_;
};

}  // namespace tarvo
