#include "fleet/RecordBatch.h"

#include <atomic>
#include <mutex>

#include "app/Texts.h"
#include "archive/ArchiveFeed.h"
#include "link/DeviceSlot.h"
#include "link/Requests.h"
#include "records/TextRecordWriter.h"
#include "records/XlsxRecordWriter.h"

namespace tarvo {

// Lives as long as its request is owed on the link, which may outlast the window.
struct RecordBatch::Job : RecordSink {
  mutable std::mutex mutex;
  JobStatus status;
  int format = 0;
  int func = 0;
  std::atomic<bool> abandoned{false};
  RecordRoutes* routes = nullptr;  // the slot's, which outlives the batch
  ArchiveDevice device;
  std::shared_ptr<LinkIdentity> identity;

  // Slot and path stay as start() set them, while a count or reason left out is cleared.
  void set(JobState s, size_t records = 0, std::string reason = {}) {
    std::lock_guard<std::mutex> lock(mutex);
    status.state = s;
    status.records = records;
    status.reason = std::move(reason);
  }
  JobStatus get() const {
    std::lock_guard<std::mutex> lock(mutex);
    return status;
  }

  // The slot's receive thread, as for the page's own download.
  void onRecords(ByteView payload, int32_t recordNum) override {
    if (abandoned) return;
    RecordWriteOptions options;
    options.func = func;
    const std::string path = get().path;
    RecordWriteResult r = format == 1 ? writeXlsxRecords(path, payload, recordNum, options)
                                      : writeTextRecords(path, payload, recordNum, options);
    // As the page's own download: the archive takes a copy and stores it on its own thread.
    if (ArchiveFeed* feed = archiveFeed()) feed->submit(device, identity, payload, recordNum);
    if (r.ok()) return set(JobState::Written, r.recordsWritten);
    std::string why = r.status == RecordWriteResult::Status::CreateFailed
                          ? pickText("Failed Excel server fallido", "创建Excel服务失败!", "Create Excel Server Failed")
                          : pickText("no se pudo escribir", "无法写入", "could not write");
    if (!r.detail.empty()) why += " (" + r.detail + ")";
    set(JobState::Failed, 0, why);
  }
  // Its reply, should it come after all, goes nowhere: the link's routes drop it.
  void onRecordsLost(RecordLoss why) override {
    if (why == RecordLoss::NoReply)
      return set(JobState::Failed, 0, pickText("sin respuesta", "设备无应答", "no reply"));
    set(JobState::Failed, 0, pickText("se perdió la conexión", "连接断开", "link dropped"));
  }
};

std::string jobText(const JobStatus& s) {
  switch (s.state) {
    case JobState::Waiting:
      return pickText("en espera", "等待中", "waiting");
    case JobState::Downloading:
      return pickText("descargando", "下载中", "downloading");
    case JobState::Written:
      return format(pickText("escrito, %zu registros", "已写入 %zu 条记录", "written, %zu records"), s.records);
    case JobState::Failed:
      return format(pickText("falló: %s", "失败：%s", "failed: %s"), s.reason.c_str());
    case JobState::NotConnected:
      return pickText("no conectado", "未连接", "not connected");
  }
  return {};
}

// tm counts years from 1900 and months from 0: tm_year 124 and tm_mon 2 give "2024-3".
std::string batchFileName(const std::string& address, const std::tm& t, bool workbook) {
  return format(workbook ? "Records-%s-%d-%d-%d-%d-%d-%d.xlsx" : "Records-%s-%d-%d-%d-%d-%d-%d.txt", address.c_str(),
                t.tm_year + 1900, t.tm_mon + 1, t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec);
}

RecordBatch::RecordBatch(std::string folder, int format, int func, const std::tm& at)
    : folder_(std::move(folder)), format_(format), func_(func), at_(at) {}

RecordBatch::~RecordBatch() { abandon(); }

void RecordBatch::start(const std::vector<Target>& targets) {
  for (const Target& t : targets) {
    auto job = std::make_shared<Job>();
    job->format = format_;
    job->func = func_;
    job->status.slot = t.slot;
    job->device = t.device;
    job->identity = t.identity;
    if (job->device.address.empty()) job->device.address = t.address;
    job->status.path = folder_ + "/" + batchFileName(t.address, at_, format_ == 1);
    jobs_.push_back(job);
    if (!t.connected || !t.sender) {
      job->set(JobState::NotConnected);
      continue;
    }
    // Marked before it is sent: the reply may be written before requestRecords returns.
    job->set(JobState::Downloading);
    job->routes = t.sender->recordRoutes();
    if (requestRecords(*t.sender, job) != 1)
      job->set(JobState::Failed, 0, pickText("la petición no salió", "请求未发出", "request not sent"));
  }
}

std::vector<JobStatus> RecordBatch::statuses() const {
  std::vector<JobStatus> out;
  for (auto& j : jobs_) {
    // This is a copy, so Waiting is only what the caller sees: with position 1 the job itself
    // still holds Downloading, and shows it once the position is 0.
    out.push_back(j->get());
    // Another reply 17 of that link (the page's own download) comes first.
    if (out.back().state == JobState::Downloading && j->routes && j->routes->position(j.get()) > 0)
      out.back().state = JobState::Waiting;
  }
  return out;
}

// A batch without jobs counts as finished.
bool RecordBatch::finished() const {
  for (auto& j : jobs_) {
    JobState s = j->get().state;
    if (s == JobState::Waiting || s == JobState::Downloading) return false;
  }
  return true;
}

void RecordBatch::abandon() {
  for (auto& j : jobs_) j->abandoned = true;
}

RecordBatch::Summary RecordBatch::summary() const {
  Summary s;
  for (auto& j : jobs_) {
    switch (j->get().state) {
      case JobState::Written:
        ++s.written;
        break;
      case JobState::Failed:
        ++s.failed;
        break;
      case JobState::NotConnected:
        ++s.notConnected;
        break;
      default:
        break;
    }
  }
  return s;
}

// The arguments are shared by the three languages, so each translation must keep this order of
// placeholders.
std::string RecordBatch::summaryText() const {
  Summary s = summary();
  return format(pickText("%d escritos, %d fallidos, %d sin conexión\n%s", "已写入 %d 个，失败 %d 个，未连接 %d 个\n%s",
                         "%d written, %d failed, %d not connected\n%s"),
                s.written, s.failed, s.notConnected, folder_.c_str());
}

}  // namespace tarvo
