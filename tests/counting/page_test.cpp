// The channel pages: captions, creation values, the fill from reply 15, Set with
// the whole record (the other parts as last received or set), validation, Set
// while disconnected, the count-line buttons and clicks, the reply-14 message,
// and the rows on which the editor paints the lines.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <cstring>
#include <memory>

#include "../support/LanguageGuard.h"
#include "../support/NoWindow.h"
#include "../support/QtTestMain.h"
#include "../support/ScriptedOperator.h"
#include "app/ui/SlotTableAccess.h"
#include "app/Texts.h"
#include "counting/ui/CCH1Parameter.h"
#include "counting/ui/CCH2Parameter.h"
#include "livepage/ui/CameraPanel.h"
#include "app/ui/CurrentSlot.h"
#include "settings/ui/CParamSetting.h"
#include "settings/ui/PageSettings.h"

using namespace tarvo;
using namespace tarvo::testing;

namespace {

struct Packet {
  uint32_t code;
  Bytes payload;
};

struct Sender : PacketSender {
  std::vector<Packet> sent;
  int sendPacket(PacketHeader h, ByteView p) override {
    sent.push_back({h.code, Bytes(p.data, p.data + p.size)});
    return 1;
  }
};

// A reply 15 written out at the record's offsets.
struct Reply {
  Bytes b = Bytes(716, 0);
  void i32(size_t at, int32_t v) {
    uint32_t u = static_cast<uint32_t>(v);
    for (int i = 0; i < 4; ++i) b[at + i] = static_cast<uint8_t>(u >> (8 * i));
  }
  void i16(size_t at, int16_t v) {
    i32(at, 0), b[at] = static_cast<uint8_t>(v), b[at + 1] = static_cast<uint8_t>(v >> 8);
  }
  ParamRecord record() const {
    ParamRecord r;
    std::memcpy(r.bytes.data(), b.data(), 716);
    return r;
  }
};

int32_t le32(const Bytes& b, size_t at) {
  return static_cast<int32_t>(b[at] | b[at + 1] << 8 | b[at + 2] << 16 | static_cast<uint32_t>(b[at + 3]) << 24);
}

// A reply whose every byte differs from its neighbours, with sane values in the shown fields.
Reply patternedReply() {
  Reply r;
  for (size_t i = 0; i < 716; ++i) r.b[i] = static_cast<uint8_t>(i * 7 + 3);
  for (size_t P : {size_t{288}, size_t{500}}) {
    r.i32(P + 0, 2);                                                                 // install altitude
    r.i32(P + 4, 100);                                                               // noise filter
    r.i32(P + 8, 10);                                                                // left
    r.i32(P + 12, 340);                                                              // right
    r.i32(P + 16, 5);                                                                // top
    r.i32(P + 20, 280);                                                              // bottom
    r.i32(P + 24, 1);                                                                // enable
    r.i32(P + 28, 1);                                                                // counter rule
    r.i32(P + 32, 3);                                                                // door delay
    r.i32(P + 36, 2);                                                                // filter height
    r.i32(P + 40, 4);                                                                // counter type
    r.b[P + 44] = 0x00, r.b[P + 45] = 0x00, r.b[P + 46] = 0x20, r.b[P + 47] = 0x41;  // 10.0f
    r.i32(P + 48, 80);                                                               // line 1
    r.i32(P + 52, 200);                                                              // line 2
    r.i32(P + 56, 33);                                                               // head size
    r.i32(P + 60, -44);                                                              // foreground
    r.i32(P + 72, 3);   // n1, slots after the third as patterned
    r.i32(P + 144, 2);  // n2
  }
  return r;
}

cv::Mat cleanPicture() {
  cv::Mat m(288, 704, CV_8UC3, cv::Scalar(40, 50, 60));    // blue 40, green 50, red 60
  m(cv::Rect(0, 0, 352, 4)).setTo(cv::Scalar(0, 0, 200));  // the bottom four rows of the picture, red
  return m;
}

class ChannelPage : public ::testing::Test {
 protected:
  tarvo::testing::LanguageGuard language;  // restores the language after TearDown
  void SetUp() override {
    app();
    setLanguageId(2);
    setOperator(&op);
    g_paramRecord.replace(ParamRecord{});
  }
  void TearDown() override { setOperator(nullptr); }

  template <typename Page>
  std::unique_ptr<Page> make() {
    ChannelPageLinks links;
    links.sender = [this]() -> PacketSender* { return connected ? &sender : nullptr; };
    links.picture = [this](int channel) {
      pictureRequests.push_back(channel);
      return havePicture ? cleanPicture() : cv::Mat();
    };
    auto page = std::make_unique<Page>(nullptr, links);
    page->resize(page->sizeHint());
    return page;
  }
  // What the reply-15 handling does: store the record, then fill both pages.
  void deliver(const ParamRecord& r, CChannelParameter& a, CChannelParameter& b) {
    g_paramRecord.replace(r);
    a.fillFromParamRecord(r);
    b.fillFromParamRecord(r);
  }
  template <typename T>
  T* named(QWidget* page, const char* caption) {
    T* w = findNamed<T>(page, QString::fromUtf8(caption));
    EXPECT_NE(w, nullptr) << caption;
    return w;
  }
  void type(QWidget* page, const char* caption, const char* text) { named<QLineEdit>(page, caption)->setText(text); }
  void press(QWidget* page, const char* caption) { named<QPushButton>(page, caption)->click(); }
  std::vector<Packet> sentWith(uint32_t code) const {
    std::vector<Packet> out;
    for (const Packet& p : sender.sent)
      if (p.code == code) out.push_back(p);
    return out;
  }
  // A left press at row `row` of the picture area (page coordinates).
  void clickRow(CChannelParameter& page, int row, int x = 40) {
    QRect r = page.pictureRectOnPage();
    QTest::mouseClick(&page, Qt::LeftButton, {}, QPoint(r.left() + x, r.top() + row));
  }

  ScriptedOperator op;
  Sender sender;
  bool connected = true;
  bool havePicture = true;
  std::vector<int> pictureRequests;
};

}  // namespace

TEST_F(ChannelPage, CaptionsInEveryLanguage) {
  struct Case {
    int language;
    int channel;
    std::vector<const char*> captions;
  };
  const Case cases[] = {
      {2,
       1,
       {"Counter Rule", "up-in,down-out", "down-in,up-out", "Noise Filter:", "Head size Filter:", "Forg Threshold:",
        "Left Limit:", "Right Limit:", "Top Limit:", "Bottom Limit:", "Filter Height:", "Sensitivity:", "Counter Type:",
        "Door Delay:", "Enable Counte", "Set CH1 Detect Param", "Get CH1 Detect Param", "upLine", "downLine"}},
      {2, 2, {"Set CH2 Detect Param", "Get CH2 Detect Param", "Noise Filter:"}},
      {1,
       1,
       {"计数规则", "上进下出", "下进上出", "噪声过滤:", "人头大小过滤:", "前景阈值:", "左边界:", "右边界:", "上边界;",
        "下边界:", "过滤高度:", "灵敏度:", "计数类型:", "开关门延迟:", "使能计数", "保存更改参数 ", "获取通道1检测参数",
        "计数线1", "计数线2"}},
      {1, 2, {"保存更改参数", "获取通道2检测参数"}},
      {0,
       1,
       {"Reglas de contador", "Subir-en baja", "Baja-en subir", "Filtro de ruido:", "Filtro de La cabeza:",
        "Perspec Umbral:", "El límite izquierdo:", "Límite de la derecha:", "En la frontera", "El límite inferior",
        "Filtro de altura:", "Sensibilidad:", "Mostrador tipo:", "La puerta Retraso:", "Que puede contar",
        "Set CH1 Detec Pa", "Get CH1 Detec Pa", "linea acendiente", "Linea decendiente"}},
      {0, 2, {"Filtro de ruido", "Filtro de La cabeza", "Set CH2 Detec Pa", "Get CH2 Detec Pa"}},
  };
  for (const Case& c : cases) {
    setLanguageId(c.language);
    std::unique_ptr<CChannelParameter> page;
    if (c.channel == 1)
      page = make<CCH1Parameter>();
    else
      page = make<CCH2Parameter>();
    for (const char* caption : c.captions)
      EXPECT_NE(findNamed<QWidget>(page.get(), QString::fromUtf8(caption)), nullptr)
          << "language " << c.language << " channel " << c.channel << ": " << caption;
    auto* list = page->findChild<QComboBox*>();
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->count(), 4);
    const char* none = c.language == 0 ? "00. Ninguno" : c.language == 1 ? "00. 无" : "00. None";
    EXPECT_EQ(list->itemText(0).toStdString(), none);
    EXPECT_EQ(list->itemText(1).toStdString(), "01. 80cm");
    EXPECT_EQ(list->itemText(2).toStdString(), "02. 100cm");
    EXPECT_EQ(list->itemText(3).toStdString(), "03. 120cm");
  }
  setLanguageId(0);
  auto ch2 = make<CCH2Parameter>();
  EXPECT_EQ(findNamed<QWidget>(ch2.get(), QString::fromUtf8("Filtro de ruido:")), nullptr);
}

TEST_F(ChannelPage, CreationValuesAndRequest) {
  auto page = make<CCH1Parameter>();
  ASSERT_EQ(sender.sent.size(), 1u);
  EXPECT_EQ(sender.sent[0].code, CMD_GET_PARAMS);
  EXPECT_TRUE(sender.sent[0].payload.empty());
  EXPECT_EQ(named<QLineEdit>(page.get(), "Sensitivity:")->text(), "25");
  EXPECT_EQ(named<QLineEdit>(page.get(), "Left Limit:")->text(), "0");
  EXPECT_EQ(page->findChild<QComboBox*>()->currentText(), "00. None");
  EXPECT_TRUE(named<QRadioButton>(page.get(), "up-in,down-out")->isChecked());
  EXPECT_FALSE(named<QCheckBox>(page.get(), "Enable Counte")->isChecked());
  // The install-altitude group exists but is never shown.
  page->show();
  for (auto* b : page->findChildren<QRadioButton*>())
    if (b->text() == "0") {
      EXPECT_FALSE(b->isVisible());
    }

  connected = false;
  sender.sent.clear();
  auto quiet = make<CCH2Parameter>();
  EXPECT_TRUE(sender.sent.empty());
  EXPECT_TRUE(op.shown.empty());
}

TEST_F(ChannelPage, GetSendsCode15OnlyWhenConnected) {
  auto page = make<CCH2Parameter>();
  sender.sent.clear();
  press(page.get(), "Get CH2 Detect Param");
  ASSERT_EQ(sender.sent.size(), 1u);
  EXPECT_EQ(sender.sent[0].code, CMD_GET_PARAMS);
  connected = false;
  press(page.get(), "Get CH2 Detect Param");
  EXPECT_EQ(sender.sent.size(), 1u);
}

TEST_F(ChannelPage, SensitivityGoesOutAsFloatBytes) {
  auto page = make<CCH1Parameter>();
  sender.sent.clear();
  press(page.get(), "Set CH1 Detect Param");
  auto sets = sentWith(14);
  ASSERT_EQ(sets.size(), 1u);
  ASSERT_EQ(sets[0].payload.size(), 716u);
  const Bytes& p = sets[0].payload;
  EXPECT_EQ(Bytes(p.begin() + 288 + 44, p.begin() + 288 + 48), (Bytes{0x00, 0x00, 0xC8, 0x41}));
  EXPECT_EQ(le32(p, 288 + 52), 288);  // count line 2 at its creation value
  EXPECT_EQ(le32(p, 288 + 68), -1);   // direction value before any reply
  EXPECT_TRUE(op.shown.empty());
}

TEST_F(ChannelPage, ReplyFillsTheControls) {
  auto ch1 = make<CCH1Parameter>();
  auto ch2 = make<CCH2Parameter>();
  Reply r = patternedReply();
  r.i32(500 + 8, 123);
  deliver(r.record(), *ch1, *ch2);
  EXPECT_EQ(named<QLineEdit>(ch1.get(), "Left Limit:")->text(), "10");
  EXPECT_EQ(named<QLineEdit>(ch2.get(), "Left Limit:")->text(), "123");
  EXPECT_EQ(named<QLineEdit>(ch1.get(), "Sensitivity:")->text(), "10");
  EXPECT_EQ(named<QLineEdit>(ch1.get(), "Forg Threshold:")->text(), "-44");
  EXPECT_EQ(ch1->findChild<QComboBox*>()->currentIndex(), 2);
  EXPECT_TRUE(named<QRadioButton>(ch1.get(), "down-in,up-out")->isChecked());
  EXPECT_TRUE(named<QCheckBox>(ch1.get(), "Enable Counte")->isChecked());
  EXPECT_EQ(ch1->editor()->line1Y(), 80);
  EXPECT_EQ(ch1->editor()->line2Y(), 200);
}

TEST_F(ChannelPage, ChoicesOutsideTheirGroupsGoBackAsMinusOne) {
  struct Case {
    size_t offset;
    int32_t value;
  };
  for (const Case& c : {Case{28, 2}, Case{0, 5}, Case{36, 4}}) {
    auto ch1 = make<CCH1Parameter>();
    auto ch2 = make<CCH2Parameter>();
    Reply r = patternedReply();
    r.i32(288 + c.offset, c.value);
    deliver(r.record(), *ch1, *ch2);
    if (c.offset == 28) {
      EXPECT_FALSE(named<QRadioButton>(ch1.get(), "up-in,down-out")->isChecked());
      EXPECT_FALSE(named<QRadioButton>(ch1.get(), "down-in,up-out")->isChecked());
    }
    if (c.offset == 36) {
      EXPECT_EQ(ch1->findChild<QComboBox*>()->currentIndex(), -1);
    }
    sender.sent.clear();
    press(ch1.get(), "Set CH1 Detect Param");
    auto sets = sentWith(14);
    ASSERT_EQ(sets.size(), 1u);
    EXPECT_EQ(le32(sets[0].payload, 288 + c.offset), -1) << "offset " << c.offset;
  }
}

TEST_F(ChannelPage, PointsGoBackWithTheLaterSlotsAsReceived) {
  auto ch1 = make<CCH1Parameter>();
  auto ch2 = make<CCH2Parameter>();
  Reply r = patternedReply();
  r.i32(288 + 72, 2);
  r.i16(288 + 76, 10), r.i16(288 + 78, 20), r.i16(288 + 80, 30), r.i16(288 + 82, 40);
  deliver(r.record(), *ch1, *ch2);
  sender.sent.clear();
  press(ch1.get(), "Set CH1 Detect Param");
  auto sets = sentWith(14);
  ASSERT_EQ(sets.size(), 1u);
  const Bytes& p = sets[0].payload;
  EXPECT_EQ(le32(p, 288 + 72), 2);
  EXPECT_EQ(Bytes(p.begin() + 288 + 76, p.begin() + 288 + 84), (Bytes{10, 0, 20, 0, 30, 0, 40, 0}));
  // Nothing the page edits changed, so the whole record goes back as it came.
  EXPECT_EQ(p, r.b);
}

// A NaN or an infinity from the device shows as such and does not stand in the way of Set: left
// as it came, it goes back as it came, on either page.
TEST_F(ChannelPage, ASensitivityNoOneCanTypeGoesBackAsItCame) {
  struct Case {
    const char* name;
    uint8_t bytes[4];
    const char* shown;
  };
  const Case cases[] = {
      {"NaN", {0x00, 0x00, 0xC0, 0x7F}, "nan"},
      {"a negative NaN with a payload", {0x01, 0x00, 0xC0, 0xFF}, "-nan"},
      {"infinity", {0x00, 0x00, 0x80, 0x7F}, "inf"},
      {"minus infinity", {0x00, 0x00, 0x80, 0xFF}, "-inf"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto ch1 = make<CCH1Parameter>();
    auto ch2 = make<CCH2Parameter>();
    Reply r = patternedReply();
    for (size_t P : {size_t{288}, size_t{500}}) std::memcpy(&r.b[P + 44], c.bytes, 4);
    deliver(r.record(), *ch1, *ch2);
    EXPECT_EQ(named<QLineEdit>(ch1.get(), "Sensitivity:")->text(), c.shown);
    op.shown.clear();
    sender.sent.clear();
    press(ch1.get(), "Set CH1 Detect Param");
    press(ch2.get(), "Set CH2 Detect Param");
    EXPECT_TRUE(op.shown.empty()) << op.shown.front().text;
    auto sets = sentWith(14);
    ASSERT_EQ(sets.size(), 2u);
    EXPECT_EQ(sets[0].payload, r.b);
    EXPECT_EQ(sets[1].payload, r.b);
    // Typed over by the operator, a number goes out as typed.
    type(ch1.get(), "Sensitivity:", "12.5");
    sender.sent.clear();
    press(ch1.get(), "Set CH1 Detect Param");
    sets = sentWith(14);
    ASSERT_EQ(sets.size(), 1u);
    EXPECT_EQ(Bytes(sets[0].payload.begin() + 288 + 44, sets[0].payload.begin() + 288 + 48),
              (Bytes{0x00, 0x00, 0x48, 0x41}));
  }
}

TEST_F(ChannelPage, SetSendsTheOtherChannelAsLastReceived) {
  auto ch1 = make<CCH1Parameter>();
  auto ch2 = make<CCH2Parameter>();
  Reply r = patternedReply();
  deliver(r.record(), *ch1, *ch2);
  // Channel 2 shows edits that were never set.
  type(ch2.get(), "Left Limit:", "99");
  type(ch2.get(), "Sensitivity:", "7.5");
  named<QRadioButton>(ch2.get(), "up-in,down-out")->setChecked(true);
  type(ch1.get(), "Right Limit:", "300");
  sender.sent.clear();
  press(ch1.get(), "Set CH1 Detect Param");
  auto sets = sentWith(14);
  ASSERT_EQ(sets.size(), 1u);
  const Bytes& p = sets[0].payload;
  EXPECT_EQ(Bytes(p.begin() + 500, p.end()), Bytes(r.b.begin() + 500, r.b.end()));
  EXPECT_EQ(Bytes(p.begin(), p.begin() + 288), Bytes(r.b.begin(), r.b.begin() + 288));
  EXPECT_EQ(le32(p, 288 + 12), 300);

  // Channel 2's Set then carries channel 1's part as set.
  sender.sent.clear();
  press(ch2.get(), "Set CH2 Detect Param");
  sets = sentWith(14);
  ASSERT_EQ(sets.size(), 1u);
  EXPECT_EQ(le32(sets[0].payload, 288 + 12), 300);
  EXPECT_EQ(le32(sets[0].payload, 500 + 8), 99);
  EXPECT_EQ(le32(sets[0].payload, 500 + 28), 0);
}

TEST_F(ChannelPage, InvalidValuesShowTheMessageAndSendNothing) {
  struct Case {
    const char* field;
    const char* text;
    const char* message;
  };
  const Case cases[] = {{"Left Limit:", "361", "Please enter an integer between 0 and 360."},
                        {"Head size Filter:", "4x", "Please enter an integer."},
                        {"Sensitivity:", "high", "Please enter a number."}};
  for (const Case& c : cases) {
    auto ch1 = make<CCH1Parameter>();
    auto ch2 = make<CCH2Parameter>();
    Reply r = patternedReply();
    deliver(r.record(), *ch1, *ch2);
    ch1->show();
    type(ch1.get(), c.field, c.text);
    type(ch1.get(), "Top Limit:", "50");  // a valid edit beside it is not taken either
    sender.sent.clear();
    op.shown.clear();
    press(ch1.get(), "Set CH1 Detect Param");
    EXPECT_TRUE(sender.sent.empty()) << c.field;
    ASSERT_EQ(op.texts(), std::vector<std::string>{c.message});
    EXPECT_EQ(g_paramRecord.get().bytes, r.record().bytes) << "the record is not written";
    EXPECT_EQ(ch1->stored().topLimit, 5);
    EXPECT_EQ(ch1->focusWidget(), named<QLineEdit>(ch1.get(), c.field)) << "the failing field takes the focus";
  }
}

TEST_F(ChannelPage, SetWhileDisconnectedChangesTheRecordOnly) {
  auto ch1 = make<CCH1Parameter>();
  auto ch2 = make<CCH2Parameter>();
  Reply r = patternedReply();
  deliver(r.record(), *ch1, *ch2);
  connected = false;
  sender.sent.clear();
  type(ch1.get(), "Door Delay:", "12");
  press(ch1.get(), "Set CH1 Detect Param");
  EXPECT_TRUE(sender.sent.empty());
  EXPECT_TRUE(op.shown.empty());
  ParamRecord now = g_paramRecord.get();
  EXPECT_EQ(le32(Bytes(now.bytes.begin(), now.bytes.end()), 288 + 32), 12);
  // The part goes out with the next Set of any page.
  connected = true;
  press(ch2.get(), "Set CH2 Detect Param");
  auto sets = sentWith(14);
  ASSERT_EQ(sets.size(), 1u);
  EXPECT_EQ(le32(sets[0].payload, 288 + 32), 12);
}

TEST_F(ChannelPage, ReplyFourteenShowsTheSuccessMessage) {
  struct Context : PageContext {
    AppConfig cfg;
    int slotIndex() const override { return 0; }
    bool slotConnected() const override { return true; }
    PacketSender* sender() override { return nullptr; }
    void onUi(const std::function<void()>& fn) override { fn(); }
    QWidget* widget() override { return nullptr; }
    const AppConfig& config() const override { return cfg; }
  } context;
  PageSettings settings(context);
  const int32_t result = 0;
  settings.onParamsWritten(ByteView(reinterpret_cast<const uint8_t*>(&result), 4));
  EXPECT_EQ(op.texts(), std::vector<std::string>{"Detect parameter set succeed."});
  EXPECT_EQ(op.shown[0].modality, Modality::System);
}

TEST_F(ChannelPage, LineButtonsAndClicks) {
  auto page = make<CCH1Parameter>();
  page->show();
  // No line pending: a click changes nothing.
  clickRow(*page, 100);
  EXPECT_EQ(page->editor()->line1Y(), 0);
  // Picture area at its own size: row r of the area is view row r.
  press(page.get(), "upLine");
  clickRow(*page, 57);
  EXPECT_EQ(op.texts(), std::vector<std::string>{"Count line 1 error!"});
  EXPECT_EQ(op.shown[0].modality, Modality::System);
  EXPECT_EQ(page->editor()->pending(), PendingLine::None);
  press(page.get(), "upLine");
  clickRow(*page, 120);
  EXPECT_EQ(page->stored().countLine1Y, 120);
  press(page.get(), "downLine");
  clickRow(*page, 119);
  EXPECT_EQ(op.texts().back(), "Count line 2 can not on count line 1 up side");
  clickRow(*page, 200);  // the refused line is no longer pending
  EXPECT_EQ(page->stored().countLine2Y, 288);
  // A click outside keeps the line pending; the next one inside places it.
  press(page.get(), "downLine");
  QRect area = page->pictureRectOnPage();
  QTest::mouseClick(page.get(), Qt::LeftButton, {}, QPoint(area.right() + 5, area.top() + 150));
  EXPECT_EQ(page->editor()->pending(), PendingLine::Line2);
  // Pressing the other button replaces the pending line.
  press(page.get(), "upLine");
  EXPECT_EQ(page->editor()->pending(), PendingLine::Line1);
  press(page.get(), "downLine");
  // A right press only repaints.
  QTest::mouseClick(page.get(), Qt::RightButton, {}, QPoint(area.left() + 5, area.top() + 150));
  EXPECT_EQ(page->editor()->pending(), PendingLine::Line2);
  // A press on the picture itself reaches the page.
  QTest::mouseClick(page->editor(), Qt::LeftButton, {}, page->editor()->pictureRect().topLeft() + QPoint(20, 150));
  EXPECT_EQ(page->stored().countLine2Y, 150);
  EXPECT_EQ(page->editor()->line2Y(), 150);
  // The placed lines go out with Set.
  sender.sent.clear();
  press(page.get(), "Set CH1 Detect Param");
  auto sets = sentWith(14);
  ASSERT_EQ(sets.size(), 1u);
  EXPECT_EQ(le32(sets[0].payload, 288 + 48), 120);
  EXPECT_EQ(le32(sets[0].payload, 288 + 52), 150);
  EXPECT_EQ(op.texts().size(), 2u);
}

TEST_F(ChannelPage, TallPictureMapsClicksToViewRows) {
  auto page = make<CCH2Parameter>();
  int frame = 2 * page->editor()->frameWidth();
  page->editor()->setFixedSize(704 + frame, 576 + frame);
  page->resize(page->sizeHint());
  page->show();
  ASSERT_EQ(page->pictureRectOnPage().height(), 576);
  press(page.get(), "upLine");
  clickRow(*page, 100);
  EXPECT_EQ(op.texts(), std::vector<std::string>{"Count line 1 error!"});
  press(page.get(), "upLine");
  clickRow(*page, 200);  // view row 100
  EXPECT_EQ(page->stored().countLine1Y, 100);
  press(page.get(), "downLine");
  clickRow(*page, 461);  // view row 230
  EXPECT_EQ(page->stored().countLine2Y, 230);
  // The picture the page asks for is its own channel's.
  ASSERT_FALSE(pictureRequests.empty());
  for (int c : pictureRequests) EXPECT_EQ(c, 2);
}

TEST_F(ChannelPage, ClickGoesOnAfterAFailedCheck) {
  auto page = make<CCH1Parameter>();
  page->show();
  type(page.get(), "Left Limit:", "361");
  press(page.get(), "upLine");
  clickRow(*page, 90);
  EXPECT_EQ(op.texts(), std::vector<std::string>{"Please enter an integer between 0 and 360."});
  EXPECT_EQ(page->stored().countLine1Y, 90);
  EXPECT_EQ(page->stored().leftLimit, 0);
}

TEST_F(ChannelPage, NoPictureNoChange) {
  havePicture = false;
  auto page = make<CCH1Parameter>();
  page->show();
  press(page.get(), "upLine");
  clickRow(*page, 100);
  EXPECT_EQ(page->stored().countLine1Y, 0);
  EXPECT_EQ(page->editor()->pending(), PendingLine::Line1);
  EXPECT_TRUE(op.shown.empty());
  // Nothing is painted into the picture area.
  QImage shot = page->editor()->grab().toImage();
  QRect r = page->editor()->pictureRect();
  QColor ground = page->editor()->palette().color(QPalette::Window);
  EXPECT_EQ(shot.pixelColor(r.left() + 10, r.top() + 10), ground);
  EXPECT_EQ(shot.pixelColor(r.left() + 10, r.bottom() - 1), ground);
  // The picture arrives; the pending line is placed by the next click.
  havePicture = true;
  clickRow(*page, 100);
  EXPECT_EQ(page->stored().countLine1Y, 100);
}

// Line y lands y - 1 rows below the top edge of the picture, yellow for line 1 and cyan for line 2.
TEST_F(ChannelPage, PaintedLinesLandOnTheirRows) {
  auto ch1 = make<CCH1Parameter>();
  auto ch2 = make<CCH2Parameter>();
  Reply r = patternedReply();
  r.i32(288 + 48, 100);
  r.i32(288 + 52, 200);
  deliver(r.record(), *ch1, *ch2);
  ch1->show();
  QImage shot = ch1->editor()->grab().toImage();
  QRect area = ch1->editor()->pictureRect();
  ASSERT_EQ(area.size(), QSize(352, 288));
  auto at = [&](int x, int row) { return shot.pixelColor(area.left() + x, area.top() + row); };
  const QColor yellow(255, 255, 0), cyan(0, 255, 255), ground(60, 50, 40), red(200, 0, 0);
  // 2 pixels wide as OpenCV draws it: the row itself and one row on each side.
  for (int x : {0, 100, 351}) {
    for (int row : {98, 99, 100}) EXPECT_EQ(at(x, row), yellow) << x << "," << row;
    for (int row : {198, 199, 200}) EXPECT_EQ(at(x, row), cyan) << x << "," << row;
    for (int row : {97, 101, 197, 201}) EXPECT_EQ(at(x, row), ground) << x << "," << row;
  }
  // Stored bottom-up: the first stored rows are the bottom of the picture.
  EXPECT_EQ(at(10, 287), red);
  EXPECT_EQ(at(10, 284), red);
  EXPECT_EQ(at(10, 283), ground);
  EXPECT_EQ(at(10, 0), ground);

  // A placed line is painted at its new row.
  ch1->onUpLine();
  clickRow(*ch1, 150);
  shot = ch1->editor()->grab().toImage();
  EXPECT_EQ(at(50, 149), yellow);
  EXPECT_EQ(at(50, 151), ground);
  EXPECT_EQ(at(50, 99), ground);
}

// The settings window holds the two channel pages in its last two tabs and fills them from reply 15.
TEST_F(ChannelPage, SettingsWindowHoldsTheChannelPages) {
  CParamSetting window;
  ASSERT_EQ(window.tabs()->count(), 4);
  EXPECT_EQ(window.tabs()->tabText(2), "CH1 Param Setting");
  EXPECT_EQ(window.tabs()->tabText(3), "CH2 Param Setting");
  auto* ch1 = dynamic_cast<CCH1Parameter*>(window.channelPage(1));
  auto* ch2 = dynamic_cast<CCH2Parameter*>(window.channelPage(2));
  ASSERT_NE(ch1, nullptr);
  ASSERT_NE(ch2, nullptr);
  Reply r = patternedReply();
  r.i32(500 + 16, 77);
  window.fillParamRecord(r.record());
  EXPECT_EQ(named<QLineEdit>(ch1, "Top Limit:")->text(), "5");
  EXPECT_EQ(named<QLineEdit>(ch2, "Top Limit:")->text(), "77");
  EXPECT_EQ(g_paramRecord.get().bytes, r.record().bytes);
}

namespace {

// A live page reduced to its camera panel, on a real slot of the program's slot table.
struct CameraOnlyPage : DevicePage, PageContext {
  NullDevicePage rest;
  AppConfig cfg;
  std::unique_ptr<CameraPanel> panel;
  CameraOnlyPage() : panel(std::make_unique<CameraPanel>(*this, nullptr)) {}
  StatusSink& status() override { return rest.status(); }
  MaintenanceSink& maintenance() override { return rest.maintenance(); }
  CameraSink& camera() override { return *panel; }
  RecordSink& records() override { return rest.records(); }
  SettingsSink& settings() override { return rest.settings(); }
  int slotIndex() const override { return 0; }
  bool slotConnected() const override { return false; }
  PacketSender* sender() override { return nullptr; }
  void onUi(const std::function<void()>& fn) override { fn(); }
  QWidget* widget() override { return panel.get(); }
  const AppConfig& config() const override { return cfg; }
};

}  // namespace

// Without injected links a page paints the clean image of the live page of currentSlotIndex.
TEST_F(ChannelPage, DefaultPictureIsTheCurrentSlotsCleanImage) {
  tarvo::testing::NoWindow window;
  Timings t;
  t.timeoutMs = 100;
  t.reconnectPauseMs = 50;
  t.socketPollMs = 20;
  t.firstPictureDelayMs = t.secondPictureDelayMs = 600000;
  auto table = std::make_unique<SlotTable>(window, t);
  setSlotTable(table.get());
  std::shared_ptr<CameraOnlyPage> live;
  // Port 1 on loopback refuses: the slot stays in use, retrying, and never sends.
  ASSERT_EQ(table->openDeviceSlot("127.0.0.1", 1, [&](int) { return live = std::make_shared<CameraOnlyPage>(); }),
            SlotTable::OpenResult::Opened);
  currentSlotIndex = 0;

  CCH1Parameter ch1;
  CCH2Parameter ch2;
  EXPECT_FALSE(ch1.editor()->hasPicture());
  Bytes frames(2 * 960 * 576, 128);
  live->panel->onChannelPicture(0, frames, ImageInfo{});
  EXPECT_TRUE(ch1.editor()->hasPicture());
  EXPECT_FALSE(ch2.editor()->hasPicture()) << "channel 2 has no picture yet";
  ch1.resize(ch1.sizeHint());
  ch1.show();
  QImage shot = ch1.editor()->grab().toImage();
  QRect area = ch1.editor()->pictureRect();
  EXPECT_EQ(shot.pixelColor(area.left() + 30, area.top() + 150), QColor(128, 128, 128));
  EXPECT_EQ(shot.pixelColor(area.left() + 30, area.bottom() - 1), QColor(0, 255, 255));  // line 2 at 288

  currentSlotIndex = 5;  // a slot not in use
  EXPECT_FALSE(ch1.editor()->hasPicture());
  currentSlotIndex = 0;
  table->releaseSlot(0);
  EXPECT_FALSE(ch1.editor()->hasPicture()) << "a released slot's page is not read";
  table->stopAll();
  ASSERT_TRUE(QTest::qWaitFor([&] { return table->allThreadsEnded(); }, 30000));
  table->joinAll();
  setSlotTable(nullptr);
  currentSlotIndex = -1;
}
