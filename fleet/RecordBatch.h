#pragma once
// The depot window's record download: one job per chosen slot, each a request 17 on its
// own link, each reply written by the record writers to its own file in one folder.
#include <cstddef>
#include <ctime>
#include <memory>
#include <string>
#include <vector>

#include "archive/ArchivedRecord.h"
#include "link/LinkIdentity.h"

namespace tarvo {

class PacketSender;

enum class JobState { Waiting, Downloading, Written, Failed, NotConnected };

struct JobStatus {
  int slot = -1;
  JobState state = JobState::Waiting;
  size_t records = 0;  // written
  std::string reason;  // why it failed
  std::string path;    // the file it writes
};

// The text a row shows for a job's state, in the current language.
std::string jobText(const JobStatus& s);

// "Records-<address>-Y-M-D-h-m-s.txt|xlsx", numbers without leading zeros.
std::string batchFileName(const std::string& address, const std::tm& at, bool workbook);

class RecordBatch {
 public:
  struct Target {
    int slot;
    std::string address;
    PacketSender* sender;  // null or not connected: skipped
    bool connected;
    ArchiveDevice device = {};                    // for the records archive, as the slot's page knows it
    std::shared_ptr<LinkIdentity> identity = {};  // of the link the request goes out on
  };
  // format 0 text, 1 workbook; `func` the Func setting; `at` the PC time of the press.
  RecordBatch(std::string folder, int format, int func, const std::tm& at);
  ~RecordBatch();  // abandons what is still owed
  RecordBatch(const RecordBatch&) = delete;
  RecordBatch& operator=(const RecordBatch&) = delete;

  // Sends every connected target's request at once (UI thread).
  void start(const std::vector<Target>& targets);
  std::vector<JobStatus> statuses() const;
  bool finished() const;  // every job written, failed or skipped
  // Replies still owed are dropped when they come; nothing more is written.
  void abandon();

  struct Summary {
    int written = 0, failed = 0, notConnected = 0;
  };
  Summary summary() const;
  // "12 written, 1 failed, 3 not connected" and the folder on the next line.
  std::string summaryText() const;
  const std::string& folder() const { return folder_; }

 private:
  struct Job;
  std::string folder_;
  int format_;
  int func_;
  std::tm at_;
  std::vector<std::shared_ptr<Job>> jobs_;
};

}  // namespace tarvo
