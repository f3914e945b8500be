// Each library of the Windows SDK once, in a folder named in Chinese as depot laptops have them;
// prints one line per library and exits non-zero when any of them fails.
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QTemporaryDir>
#include <cstdio>
#include <libpq-fe.h>
#include <opencv2/imgproc.hpp>
#include <sqlite3.h>
#include <string>
#include <turbojpeg.h>
#include <vector>
#include <xlsxwriter.h>

namespace {
// Counts the FAIL lines; main turns it into the exit code.
int failures = 0;
// Pads the name to 12 columns and both verdicts to four characters, so the details line up. Every
// check must end here, because a failure that is not reported does not reach the exit code.
void report(const char* what, bool ok, const std::string& detail) {
  std::printf("%-12s %s %s\n", what, ok ? "ok  " : "FAIL", detail.c_str());
  if (!ok) ++failures;
}

void checkOpenCv() {
  cv::Mat bgr(4, 4, CV_8UC3, cv::Scalar(10, 20, 30)), gray;
  cv::cvtColor(bgr, gray, cv::COLOR_BGR2GRAY);
  const int v = gray.at<uchar>(0, 0);  // 0.114*10 + 0.587*20 + 0.299*30 = 21.85
  // The weighted sum rounds to 22. Had the channels been taken in the opposite order, 0.299*10 +
  // 0.587*20 + 0.114*30 = 18.15 would give 18 and fail.
  report("opencv", v == 22, "gray " + std::to_string(v));
}

void checkTurboJpeg() {
  std::vector<unsigned char> rgb(16 * 16 * 3, 200);
  tjhandle c = tjInitCompress(), d = tjInitDecompress();
  unsigned char* jpeg = nullptr;
  unsigned long size = 0;
  // The null buffer and zero size make the library allocate the JPEG itself. Pitch 0 means tightly
  // packed rows, here 16 * 3 = 48 bytes.
  bool ok = c && d && tjCompress2(c, rgb.data(), 16, 0, 16, TJPF_RGB, &jpeg, &size, TJSAMP_444, 90, 0) == 0;
  std::vector<unsigned char> back(rgb.size());
  // JPEG is lossy, so the first byte may be up to 2 away from the 200 put in.
  ok = ok && tjDecompress2(d, jpeg, size, back.data(), 16, 0, 16, TJPF_RGB, 0) == 0 && back[0] >= 198 && back[0] <= 202;
  report("turbojpeg", ok, std::to_string(size) + " bytes");
  // The library allocated this buffer, so its own function must release it.
  tjFree(jpeg);
  if (c) tjDestroy(c);
  if (d) tjDestroy(d);
}

void checkXlsx(const QString& dir) {
  const QString path = dir + "/check.xlsx";
  lxw_workbook* wb = workbook_new(path.toUtf8().constData());
  if (wb) worksheet_write_string(workbook_add_worksheet(wb, nullptr), 0, 0, "\xe8\xbd\xa6\xe8\xbe\x86", nullptr);
  // Closing is what writes the file and frees the workbook, so the size can only be tested
  // afterwards.
  const lxw_error e = wb ? workbook_close(wb) : LXW_ERROR_CREATING_XLSX_FILE;
  report("xlsxwriter", e == LXW_NO_ERROR && QFile(path).size() > 0, lxw_strerror(e));
}

void checkSqlite(const QString& dir) {
  sqlite3* db = nullptr;
  // SQLite may put off creating the file until the first write; the CREATE TABLE forces one before
  // the existence test.
  bool ok = sqlite3_open((dir + "/check.db").toUtf8().constData(), &db) == SQLITE_OK &&
            sqlite3_exec(db, "CREATE TABLE t(x INTEGER PRIMARY KEY)", nullptr, nullptr, nullptr) == SQLITE_OK;
  // Present only when the library was built with column metadata.
  const char* type = nullptr;
  ok = ok &&
       sqlite3_table_column_metadata(db, nullptr, "t", "x", &type, nullptr, nullptr, nullptr, nullptr) == SQLITE_OK;
  report("sqlite3", ok && QFile::exists(dir + "/check.db"), sqlite3_libversion());
  // A failed open can still hand back a handle, so the close is not conditional.
  sqlite3_close(db);
}

void checkPq() {
  const int v = PQlibVersion();
  report("libpq", v == TARVO_PQ_VERSION, std::to_string(v));
}
}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QTemporaryDir base;
  const QString dir = base.path() + QString::fromUtf8("/\xe8\xbd\xa6\xe8\xbe\x86");
  // The folder has to exist before checkXlsx and checkSqlite run, since neither creates it.
  report("qt", base.isValid() && QDir().mkpath(dir),
         std::string(qVersion()) + " " + QApplication::platformName().toStdString());
  QLabel label(QString::fromUtf8("\xe8\xbd\xa6\xe8\xbe\x86"));
  label.show();
  // Lets Qt handle the pending show events before the window is tested.
  QApplication::processEvents();
  report("qt-widgets", label.isVisible() && label.winId() != 0,
         "visible " + std::to_string(label.isVisible()) + ", window " + std::to_string(label.winId() != 0));
  checkOpenCv();
  checkTurboJpeg();
  checkXlsx(dir);
  checkSqlite(dir);
  checkPq();
  return failures == 0 ? 0 : 1;
}
