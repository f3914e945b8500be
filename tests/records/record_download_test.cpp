/*
 * Runs record downloads from the button press to the saved file, with a scripted operator, a fake
 * page and a fake sender around a real RecordDownload. A press asks the operator for a file name
 * and sends the request through the page's sender; the test then plays the device by calling
 * onRecords, onRecordsArriving or onRecordsLost on a receive thread. Messages and window changes
 * come back to the UI thread through the page's onUi, where the fake notes them. The language, the
 * operator, the progress window, g_processCtrl and the shutdown state are shared by the whole
 * program, so the tests set or restore them around each run.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QLabel>
#include <algorithm>
#include <atomic>
#include <filesystem>
#include <thread>

#include "../support/LanguageGuard.h"
#include "../support/OnReceiveThread.h"
#include "../support/QtTestMain.h"
#include "../support/ScriptedOperator.h"
#include "app/Texts.h"
#include "app/ui/UiThread.h"
#include "app/ui/CProgressBar.h"
#include "livepage/ProcessCtrl.h"
#include "records/CountRecord.h"
#include "records/ui/RecordDownload.h"
#include "records/RecordWriter.h"
#include "RecordBytes.h"
#include "TempDir.h"

using namespace tarvo;
using tarvo::testing::onReceiveThread;

namespace {

// Keeps the headers only; the payload is ignored. A failed send returns -1 and leaves no trace in
// sent, a good one returns 1.
struct FakeSender : PacketSender {
  std::vector<PacketHeader> sent;
  bool down = false;  // the link dropped: every send fails
  int sendPacket(PacketHeader h, ByteView) override {
    if (down) return -1;
    sent.push_back(h);
    return 1;
  }
};

// A live page as the record part sees it; remembers whether the progress window
// was open after each hop onto the UI thread.
struct FakePage : PageContext {
  bool connected = true;
  FakeSender link;
  AppConfig cfg;
  // Gets one entry for each onUi call, so its length also tells how many hops a download made.
  std::vector<bool> windowOpenAfterHop;
  std::function<void()> afterHop;   // runs on the UI thread after each hop
  std::function<void()> beforeHop;  // and this one before it
  int slotIndex() const override { return 0; }
  bool slotConnected() const override { return connected; }
  PacketSender* sender() override { return &link; }
  // The order matters: beforeHop sees the screen as the previous hop left it, and the window state
  // is noted before afterHop can change anything, such as by starting the shutdown.
  void onUi(const std::function<void()>& fn) override {
    runOnUi([&] {
      if (beforeHop) beforeHop();
      fn();
      windowOpenAfterHop.push_back(progressWindowOpen());
      if (afterHop) afterHop();
    });
  }
  QWidget* widget() override { return nullptr; }
  const AppConfig& config() const override { return cfg; }
  // The first field is the device name that the receiving line shows.
  ArchiveDevice archiveDevice() const override { return {"127.0.0.1", "", "", ""}; }
};

// The line above the progress bar as the window shows it now; empty without a window.
QString progressLine() {
  // Touches widgets, so it has to run on the UI thread; code on the receive thread goes through
  // runOnUi.
  if (!progressWindow()) return {};
  progressWindow()->showLine();  // what its own timer does ten times a second
  QLabel* line = progressWindow()->findChild<QLabel*>();
  // A window without a label gives a text of its own, so that a failure can be told from having no
  // window.
  return line ? line->text() : QString("(no line)");
}

// Builds a payload of n records with ids 1 to n and one common type; the other fields keep the
// defaults of Rec.
Bytes records(int n, int type = 7) {
  std::vector<recordtest::Rec> v(static_cast<size_t>(n));
  for (int i = 0; i < n; ++i) {
    v[static_cast<size_t>(i)].id = i + 1;
    v[static_cast<size_t>(i)].type = static_cast<int8_t>(type);
    // Two people counts in one integer, 2 high and 5 low: 0x00020005.
    v[static_cast<size_t>(i)].in = recordtest::halves(2, 5);
  }
  return recordtest::payloadOf(v);
}

// Members are destroyed in reverse order, so the download goes before the page, folder and
// operator it works with.
struct DownloadTest : ::testing::Test {
  tarvo::testing::LanguageGuard language;  // restores the language after TearDown
  tarvo::testing::ScriptedOperator op;
  FakePage page;
  recordtest::TempDir dir;
  std::unique_ptr<RecordDownload> download;
  void SetUp() override {
    // The Qt application has to exist before any window is made.
    tarvo::testing::app();
    setOperator(&op);
    setLanguageId(2);
    download = std::make_unique<RecordDownload>(page);
  }
  void TearDown() override {
    // Takes down a window that a failed test left open, which the next test would otherwise find.
    closeProgressWindow(&page);
    setOperator(nullptr);
  }
};

}  // namespace

TEST_F(DownloadTest, NotConnectedShowsTheMessageAndAsksForNoFile) {
  page.connected = false;
  const char* texts[3] = {"La red esta desconectada!", "网络未连接！", "The network disconnect!"};
  for (int lang = 0; lang < 3; ++lang) {
    setLanguageId(lang);
    op.shown.clear();
    // The remainder alternates between text (0) and workbook (1), so both buttons meet the check.
    download->onDownloadPressed(lang % 2);
    ASSERT_EQ(op.shown.size(), 1u);
    EXPECT_EQ(op.shown[0].text, texts[lang]);
    EXPECT_EQ(op.shown[0].modality, Modality::System);
  }
  // The connection is tested before the file dialog, so the operator is not asked for a name that
  // could not be used.
  EXPECT_TRUE(op.defaultNames.empty());
  EXPECT_TRUE(page.link.sent.empty());
}

TEST_F(DownloadTest, CancelledDialogShowsOpenFailedAndSendsNothing) {
  // No file is scripted, which stands for a cancelled dialog.
  download->onDownloadPressed(0);
  EXPECT_EQ(op.texts(), std::vector<std::string>{"Open file failed!"});
  EXPECT_EQ(op.shown[0].modality, Modality::System);
  EXPECT_TRUE(page.link.sent.empty());
  EXPECT_EQ(download->recordPath(), "");
}

TEST_F(DownloadTest, DefaultNamesFiltersAndTheRequest) {
  // Each dialog takes the next name in the list, so the first press gets the text file and the
  // second the workbook.
  op.files = {dir.file("a.txt"), dir.file("b.xlsx")};
  download->onDownloadPressed(0);
  download->onDownloadPressed(1);
  // The parts of the date and time are not padded with zeros.
  EXPECT_EQ(op.defaultNames, (std::vector<std::string>{"Records-2026-3-5-7-8-9.txt", "Records-2026-3-5-7-8-9.xlsx"}));
  EXPECT_EQ(op.fileFilters, (std::vector<std::string>{"txt Files (*.txt)|*.txt|All Files (*.*)|*.*||",
                                                      "excel Files (*.xlsx)|*.xlsx|All Files (*.*)|*.*||"}));
  ASSERT_EQ(page.link.sent.size(), 2u);
  // Both formats send the same request without a payload; the format matters only when the reply
  // is written.
  for (const PacketHeader& h : page.link.sent) {
    EXPECT_EQ(h.code, CMD_RECORDS);
    EXPECT_EQ(h.length, 0u);
  }
  EXPECT_EQ(download->recordFormat(), 1);
  EXPECT_EQ(download->recordPath(), dir.file("b.xlsx"));
  EXPECT_TRUE(op.shown.empty());
}

TEST_F(DownloadTest, TextReplyIsWrittenWithFuncAndDoneIsShown) {
  // With func 1 a record of type 19 counts as front and back, which is why the text below holds
  // the back door's word.
  page.cfg.func = 1;
  op.files = {dir.file("r.txt")};
  download->onDownloadPressed(0);
  Bytes p = records(3, 19);
  onReceiveThread([&] { download->onRecords(p, 3); });
  std::string text = recordtest::readAll(dir.file("r.txt"));
  EXPECT_EQ(text.rfind("RecordID|Type|", 0), 0u);
  // The id is padded to eight digits, so this finds the row of the third record.
  EXPECT_NE(text.find("00000003|Back Station Stat|"), std::string::npos);
  EXPECT_EQ(op.texts(), std::vector<std::string>{"Download is done!"});
  EXPECT_EQ(op.shown[0].modality, Modality::System);
  // The single hop is the one for the message.
  EXPECT_EQ(page.windowOpenAfterHop, std::vector<bool>{false});  // no progress window for text
}

// While the reply comes the window says how many records have come, then what is being written;
// the text download has its window from its receiving.
TEST_F(DownloadTest, TheProgressWindowSaysWhatTheDownloadDoes) {
  struct Case {
    int lang, format;
    const char* receiving;
    const char* writing;
  } cases[] = {
      {2, 1, "Receiving records from 127.0.0.1: 12,345 of 174,762", "Writing the workbook…"},
      {2, 0, "Receiving records from 127.0.0.1: 12,345 of 174,762", "Writing the text file…"},
      {0, 1, "Recibiendo registros de 127.0.0.1: 12.345 de 174.762", "Escribiendo el libro de cálculo…"},
      {1, 0, "正在从 127.0.0.1 接收记录：12,345 / 174,762", "正在写入文本文件…"},
  };
  // The total on screen comes from the byte length, 174762 * 36 = 6291432, and not from the 250
  // passed as the count.
  const size_t length = 174762 * CountRecord::SIZE;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.writing);
    setLanguageId(c.lang);
    op.shown.clear();
    op.files = {dir.file(c.format ? "p.xlsx" : "p.txt")};
    download->onDownloadPressed(c.format);
    QString receiving;
    onReceiveThread([&] {
      download->onRecordsArriving(0, length, 250);
      // The 20 extra bytes are part of the next record: 444440 / 36 is 12345 and a rest, and only
      // whole records are shown.
      download->onRecordsArriving(12345 * CountRecord::SIZE + 20, length, 250);
      // Read inside the receive step, while the reply is still on its way and the window is up.
      runOnUi([&] { receiving = progressLine(); });
    });
    EXPECT_EQ(receiving.toStdString(), c.receiving);
    std::vector<std::string> seen;  // the line at each hop while the file is written
    // The window is closed again before onRecords returns, so the writing line can only be caught
    // from within the hops.
    page.beforeHop = [&] { seen.push_back(progressLine().toStdString()); };
    Bytes p = records(250);
    onReceiveThread([&] { download->onRecords(p, 250); });
    // The hook refers to seen, which ends with this pass of the loop; a later hop would write to a
    // dead object.
    page.beforeHop = nullptr;
    EXPECT_NE(std::find(seen.begin(), seen.end(), c.writing), seen.end());
    EXPECT_FALSE(progressWindowOpen());
    EXPECT_EQ(op.shown.back().text, pickText("Descarga de registro exitosa", "下载记录完成", "Download is done!"));
  }
}

TEST_F(DownloadTest, WorkbookReplyDrivesTheProgressWindow) {
  op.files = {dir.file("r.xlsx")};
  download->onDownloadPressed(1);
  Bytes p = records(250);
  onReceiveThread([&] { download->onRecords(p, 250); });
  std::string file = recordtest::readAll(dir.file("r.xlsx"));
  // A workbook is a zip archive, and those start with "PK".
  EXPECT_EQ(file.substr(0, 2), "PK");
  // The top of the bar is the record count plus 3, and writing ends one short of it: 250 gives 253
  // and 252.
  EXPECT_EQ(g_processCtrl.maxV.load(), 253);
  EXPECT_EQ(g_processCtrl.curPos.load(), 252);
  // Opened, closed, then the message: the bar follows the rows by itself, no row waits for it.
  EXPECT_EQ(page.windowOpenAfterHop, (std::vector<bool>{true, false, false}));
  EXPECT_FALSE(progressWindowOpen());
  EXPECT_EQ(op.texts(), std::vector<std::string>{"Download is done!"});
}

TEST_F(DownloadTest, ARecordCountNearTheLimitGivesTheBarItsTopWithoutWrapping) {
  // Count plus 3 must not overflow. INT32_MAX - 2 would pass the limit by one and is held at
  // INT32_MAX, INT32_MAX - 3 reaches it exactly, and INT32_MAX - 4 gives INT32_MAX - 1.
  const std::pair<int32_t, int32_t> cases[] = {{INT32_MAX, INT32_MAX},
                                               {INT32_MAX - 2, INT32_MAX},
                                               {INT32_MAX - 3, INT32_MAX},
                                               {INT32_MAX - 4, INT32_MAX - 1}};
  for (auto [count, top] : cases) {
    SCOPED_TRACE(count);
    op.files = {dir.file("near-limit.xlsx")};
    download->onDownloadPressed(1);
    Bytes p = records(3);  // the device claims far more than it sends
    onReceiveThread([&] { download->onRecords(p, count); });
    EXPECT_EQ(g_processCtrl.maxV.load(), top);
    EXPECT_FALSE(progressWindowOpen());
  }
}

TEST_F(DownloadTest, TheChoiceAndPathOfTheLastPressWin) {
  op.files = {dir.file("first.xlsx"), dir.file("second.txt")};
  download->onDownloadPressed(1);
  download->onDownloadPressed(0);
  Bytes p = records(2);
  // Two presses bring two replies, and nothing in a reply tells which press it answers. Both are
  // written with the latest choice, the second over the first.
  onReceiveThread([&] { download->onRecords(p, 2); });
  onReceiveThread([&] { download->onRecords(p, 2); });
  // The folder holds one file, so the first press's name was never created.
  EXPECT_EQ(dir.entries(), std::vector<std::string>{"second.txt"});
  EXPECT_EQ(recordtest::readAll(dir.file("second.txt")).rfind("RecordID", 0), 0u);
  EXPECT_EQ(op.texts(), (std::vector<std::string>{"Download is done!", "Download is done!"}));
}

TEST_F(DownloadTest, WriteFailureIsToldAndNoDoneMessage) {
  struct Case {
    int lang, format;
    const char* prefix;
    const char* reason;
  } cases[] = {{2, 0, "Could not write the file: ", " (the folder does not exist)"},
               {2, 1, "Could not write the file: ", " (the folder does not exist)"},
               {0, 0, "No se pudo escribir el archivo: ", " (la carpeta no existe)"},
               {1, 1, "无法写入文件：", "（文件夹不存在）"}};
  // The parent folder does not exist, so the file cannot be created in either format.
  std::string bad = dir.file("missing-folder/records");
  for (auto c : cases) {
    setLanguageId(c.lang);
    op.shown.clear();
    page.windowOpenAfterHop.clear();
    op.files = {bad};
    download->onDownloadPressed(c.format);
    Bytes p = records(5);
    onReceiveThread([&] { download->onRecords(p, 5); });
    EXPECT_EQ(op.texts(), std::vector<std::string>{std::string(c.prefix) + bad + c.reason});
    EXPECT_FALSE(progressWindowOpen());
    // Even the workbook download shows no progress window when its file cannot be written.
    for (bool open : page.windowOpenAfterHop) EXPECT_FALSE(open);
  }
  EXPECT_EQ(dir.entries(), std::vector<std::string>{});
}

TEST_F(DownloadTest, ShortReplyWritesWhatCameAndSaysSo) {
  for (int format : {0, 1}) {
    op.shown.clear();
    op.files = {dir.file(format ? "s.xlsx" : "s.txt")};
    download->onDownloadPressed(format);
    Bytes p = records(4);
    // 4 * 36 - 10 = 134 bytes, which is three whole records and a piece of a fourth that is left
    // out.
    p.resize(p.size() - 10);
    onReceiveThread([&] { download->onRecords(p, 9); });
    // The saved file is reported first, then the shortfall against the 9 records announced.
    EXPECT_EQ(op.texts(), (std::vector<std::string>{"Download is done!",
                                                    "The device sent 3 of 9 records; the 3 received were saved."}));
  }
}

// The link dropped, or the reply had not begun in time: the operator hears of it, and the file
// chosen is left as it was.
TEST_F(DownloadTest, ALostDownloadIsToldAndLeavesTheFileAlone) {
  const char* texts[3] = {"El equipo se desconectó antes de que llegaran los registros; no se guardó nada.",
                          "记录传来之前设备已失去联系，未保存任何内容。",
                          "The device went away before the records came; nothing was saved."};
  const std::string path = dir.file("kept.txt");
  // Known content shows whether a press alone already truncates the chosen file; it may be touched
  // only once records are there to write.
  recordtest::writeAll(path, "the previous download");
  for (int lang = 0; lang < 3; ++lang)
    for (RecordLoss why : {RecordLoss::LinkDropped, RecordLoss::NoReply}) {
      SCOPED_TRACE(lang);
      setLanguageId(lang);
      op.shown.clear();
      op.files = {path};
      download->onDownloadPressed(lang % 2);
      // Either reason for the loss gives the operator the same message.
      onReceiveThread([&] { download->onRecordsLost(why); });
      ASSERT_EQ(op.texts(), std::vector<std::string>{texts[lang]});
      EXPECT_EQ(op.shown[0].modality, Modality::System);
      EXPECT_FALSE(progressWindowOpen());
    }
  EXPECT_EQ(recordtest::readAll(path), "the previous download");
  // Also rules out a partial file left beside the old one.
  EXPECT_EQ(dir.entries(), std::vector<std::string>{"kept.txt"});
}

// The slot still reads as connected in the pause after a drop, but the request cannot go out.
TEST_F(DownloadTest, ARequestThatCannotGoOutIsToldAsALostDownload) {
  // page.connected stays true, so the press gets past the connection check and fails only at the
  // send.
  page.link.down = true;
  op.files = {dir.file("never.txt")};
  download->onDownloadPressed(0);
  // The message comes from within the press itself; no reply or loss is delivered here.
  ASSERT_EQ(op.texts(), std::vector<std::string>{"The device went away before the records came; nothing was saved."});
  EXPECT_EQ(op.shown[0].modality, Modality::System);
  EXPECT_TRUE(dir.entries().empty());
}

TEST_F(DownloadTest, ReplyWithoutAPressIsDropped) {
  // Without a press there is no chosen path, so the records have nowhere to go and the operator is
  // not bothered.
  Bytes p = records(2);
  onReceiveThread([&] { download->onRecords(p, 2); });
  EXPECT_TRUE(op.shown.empty());
  EXPECT_TRUE(dir.entries().empty());
}

// Closing the program while a download is being written gives the file up: nothing lands at
// the chosen name and the file that was there stays.
TEST_F(DownloadTest, ClosingTheProgramAbandonsTheFileBeingWritten) {
  // Enough rows that stopping early is clearly different from finishing.
  const int n = 20000;
  Bytes p = records(n);
  for (int format : {1, 0}) {
    const std::string path = dir.file(format ? "old.xlsx" : "old.txt");
    recordtest::writeAll(path, "the previous download");
    op.files = {path};
    op.shown.clear();
    download->onDownloadPressed(format);
    // The position is global and keeps the value of the last download, so it is cleared for the
    // check below.
    g_processCtrl.curPos = 0;
    // The window is closed while the records are written (the workbook: when the bar first moves).
    page.afterHop = [] { beginUiShutdown(); };
    onReceiveThread([&] {
      // A text download makes its only hop for the final message, too late for the hook, so the
      // shutdown begins before the writing does.
      if (format == 0) beginUiShutdown();
      download->onRecords(p, n);
    });
    page.afterHop = nullptr;
    // Without this the next pass and the tests after it would still find the program closing.
    resetUiShutdown();
    EXPECT_EQ(recordtest::readAll(path), "the previous download") << format;
    EXPECT_EQ(dir.entries(), std::vector<std::string>{format ? "old.xlsx" : "old.txt"}) << "no partial left";
    // The streamed text is evaluated only when the check fails, so front() is not called on an
    // empty list.
    EXPECT_TRUE(op.shown.empty()) << op.shown.front().text;
    if (format == 1) {
      // A full run would end at 20002, counted as in the 250-row test. The bound leaves room for
      // the rows written between two looks at the stop request.
      EXPECT_LT(g_processCtrl.curPos.load(), 100 + static_cast<int>(RecordWriteOptions::STOP_EVERY) + 3);
    }
    // The next pass expects to find only its own file in the folder.
    std::filesystem::remove(path);
  }
}
