#pragma once
// What the link tells a device's page. The link calls these on its own threads
// (connection and receive thread); implementations hop onto the UI thread
// themselves and return when the page has acted, so the calling thread waits
// exactly as long as the page takes (a message box included).
#include <cstdint>
#include <string>

#include "link/DeviceRecords.h"
#include "livepage/CameraSink.h"
#include "livepage/MaintenanceSink.h"
#include "records/RecordSink.h"
#include "settings/SettingsSink.h"

namespace tarvo {

enum class LinkStatus { Connecting, Connected };

class StatusSink {
 public:
  virtual ~StatusSink() = default;
  virtual void showLinkStatus(LinkStatus) {}
  virtual void showFirmware(const std::string& /*version*/) {}
  virtual void showClock(const DeviceClock&) {}
  virtual void showDoors(const DoorStatus&) {}
  virtual void showRecordCount(int32_t) {}
  virtual void showGps(const GpsFix&) {}
  // The receive thread ends: the link is down (a recording must be finished).
  virtual void onConnectionEnded() {}
};

class DevicePage {
 public:
  virtual ~DevicePage() = default;
  virtual StatusSink& status() = 0;
  virtual MaintenanceSink& maintenance() = 0;
  virtual CameraSink& camera() = 0;
  virtual RecordSink& records() = 0;
  virtual SettingsSink& settings() = 0;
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
