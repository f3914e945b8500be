/*
 * Builds one channel's detection-parameter form and moves values between its controls, the decoded
 * copy in stored_ and the device. A record given to fillFromParamRecord is decoded into stored_
 * and shown. onSet goes the other way: it checks the controls against stored_, encodes stored_
 * into the shared g_paramRecord and sends the result. A count line is made pending by its button
 * and placed by a left press on the picture, and it too waits in stored_ until Set. Both
 * directions run through refresh, where 0 shows stored_ and 1 takes the controls.
 */
#include "counting/ui/CChannelParameter.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "app/ui/AccessKeys.h"
#include "app/ui/Operator.h"
#include "app/Texts.h"
#include "counting/ui/ChannelPicture.h"
#include "link/Requests.h"
#include "app/ui/CurrentSlot.h"
#include "app/ui/FormLayout.h"

namespace tarvo {

namespace {

// What differs between the two channel pages besides their part and picture.
struct ChannelTexts {
  // Only the Spanish field labels differ per channel; the Chinese and English ones are written
  // once in the constructor.
  const char* noiseFilterEs;
  const char* headSizeEs;
  const char* set[3];
  const char* get[3];
};

const ChannelTexts& textsOf(int channel) {
  static const ChannelTexts one{"Filtro de ruido:",
                                "Filtro de La cabeza:",
                                {"Set CH1 Detec Pa", "保存更改参数 ", "Set CH1 Detect Param"},
                                {"Get CH1 Detec Pa", "获取通道1检测参数", "Get CH1 Detect Param"}};
  static const ChannelTexts two{"Filtro de ruido",
                                "Filtro de La cabeza",
                                {"Set CH2 Detec Pa", "保存更改参数", "Set CH2 Detect Param"},
                                {"Get CH2 Detec Pa", "获取通道2检测参数", "Get CH2 Detect Param"}};
  return channel == 2 ? two : one;
}

// setEnglishCaption gets t[2] whatever language is shown, while the accessible name follows the
// shown caption.
QPushButton* captioned(const char* const (&t)[3]) {
  auto* b = new QPushButton(qs(pickText(t[0], t[1], t[2])));
  b->setAccessibleName(b->text());
  setEnglishCaption(b, t[2]);
  return b;
}

QPushButton* captioned(const char* es, const char* zh, const char* en) {
  const char* const t[3] = {es, zh, en};
  return captioned(t);
}

QRadioButton* choiceButton(QButtonGroup* group, int id, const QString& caption) {
  auto* b = new QRadioButton(caption);
  b->setAccessibleName(caption);
  group->addButton(b, id);
  return b;
}

// Checks the button at `id`, or none when `id` is outside the group.
void checkChoice(QButtonGroup* group, int id) {
  // An exclusive group refuses to uncheck its checked button, so exclusivity is lifted for the
  // loop; otherwise an id such as -1 could not clear the old choice. With nothing checked, form()
  // reads -1 back.
  group->setExclusive(false);
  for (QAbstractButton* b : group->buttons()) b->setChecked(group->id(b) == id);
  group->setExclusive(true);
}

std::string text(const QLineEdit* e) { return e->text().toStdString(); }

}  // namespace

// Any channel but 2 becomes 1 (0 or 3 opens channel 1), so channel_ is 1 or 2 everywhere below.
CChannelParameter::CChannelParameter(int channel, QWidget* parent, ChannelPageLinks links)
    : ParamRecordPage(parent), channel_(channel == 2 ? 2 : 1), links_(std::move(links)) {
  const ChannelTexts& t = textsOf(channel_);
  auto* page = new QHBoxLayout(this);
  auto* fields = new QVBoxLayout;
  page->addLayout(fields);

  auto* ruleGroup = new QGroupBox(qs(pickText("Reglas de contador", "计数规则", "Counter Rule")));
  ruleGroup->setAccessibleName(ruleGroup->title());
  rule_ = new QButtonGroup(this);
  auto* rl = new QHBoxLayout(ruleGroup);
  // The ids are what form() returns as counterRule, so they must stay with their captions if the
  // buttons are reordered.
  rl->addWidget(choiceButton(rule_, 0, qs(pickText("Subir-en baja", "上进下出", "up-in,down-out"))));
  rl->addWidget(choiceButton(rule_, 1, qs(pickText("Baja-en subir", "下进上出", "down-in,up-out"))));
  fields->addWidget(ruleGroup);

  // The install altitude has no visible control: its group is carried hidden.
  altitudeGroup_ = new QGroupBox(this);
  // The hidden buttons still carry data: showForm checks the stored choice and form() reads it
  // back, so the altitude is still in the form that Set takes.
  altitude_ = new QButtonGroup(this);
  auto* al = new QHBoxLayout(altitudeGroup_);
  for (int i = 0; i < ChannelDetectParams::INSTALL_ALTITUDE_CHOICES; ++i)
    al->addWidget(choiceButton(altitude_, i, QString::number(i)));
  altitudeGroup_->hide();

  auto* grid = new QGridLayout;
  fields->addLayout(grid);
  int row = 0;
  noiseFilter_ =
      addLabelled(grid, row++, 0, qs(pickText(t.noiseFilterEs, "噪声过滤:", "Noise Filter:")), new QLineEdit);
  headSize_ =
      addLabelled(grid, row++, 0, qs(pickText(t.headSizeEs, "人头大小过滤:", "Head size Filter:")), new QLineEdit);
  foreground_ =
      addLabelled(grid, row++, 0, qs(pickText("Perspec Umbral:", "前景阈值:", "Forg Threshold:")), new QLineEdit);
  left_ = addLabelled(grid, row++, 0, qs(pickText("El límite izquierdo:", "左边界:", "Left Limit:")), new QLineEdit);
  right_ = addLabelled(grid, row++, 0, qs(pickText("Límite de la derecha:", "右边界:", "Right Limit:")), new QLineEdit);
  top_ = addLabelled(grid, row++, 0, qs(pickText("En la frontera", "上边界;", "Top Limit:")), new QLineEdit);
  bottom_ = addLabelled(grid, row++, 0, qs(pickText("El límite inferior", "下边界:", "Bottom Limit:")), new QLineEdit);
  filterHeight_ =
      addLabelled(grid, row++, 0, qs(pickText("Filtro de altura:", "过滤高度:", "Filter Height:")), new QComboBox);
  // The item's index is the filterHeight value: picking "02. 100cm" gives 2, so new entries belong
  // at the end.
  filterHeight_->addItem(qs(pickText("00. Ninguno", "00. 无", "00. None")));
  filterHeight_->addItem("01. 80cm");
  filterHeight_->addItem("02. 100cm");
  filterHeight_->addItem("03. 120cm");
  filterHeight_->setCurrentIndex(0);
  sensitivity_ = addLabelled(grid, row++, 0, qs(pickText("Sensibilidad:", "灵敏度:", "Sensitivity:")), new QLineEdit);
  counterType_ =
      addLabelled(grid, row++, 0, qs(pickText("Mostrador tipo:", "计数类型:", "Counter Type:")), new QLineEdit);
  doorDelay_ =
      addLabelled(grid, row++, 0, qs(pickText("La puerta Retraso:", "开关门延迟:", "Door Delay:")), new QLineEdit);
  enable_ = new QCheckBox(qs(pickText("Que puede contar", "使能计数", "Enable Counte")));
  enable_->setAccessibleName(enable_->text());
  grid->addWidget(enable_, row++, 1);

  auto* buttons = new QHBoxLayout;
  set_ = captioned(t.set);
  get_ = captioned(t.get);
  buttons->addWidget(set_);
  buttons->addWidget(get_);
  fields->addLayout(buttons);
  fields->addStretch();

  auto* pictureColumn = new QVBoxLayout;
  page->addLayout(pictureColumn);
  // The editor keeps no picture of its own; it calls back for whatever the link or the current
  // slot holds at that moment.
  editor_ = new CountLineEditor([this] { return picture(); });
  pictureColumn->addWidget(editor_);
  auto* lineButtons = new QHBoxLayout;
  upLine_ = captioned("linea acendiente", "计数线1", "upLine");
  downLine_ = captioned("Linea decendiente", "计数线2", "downLine");
  lineButtons->addWidget(upLine_);
  lineButtons->addWidget(downLine_);
  lineButtons->addStretch();
  pictureColumn->addLayout(lineButtons);
  pictureColumn->addStretch();
  page->addStretch();

  connect(set_, &QPushButton::clicked, this, &CChannelParameter::onSet);
  connect(get_, &QPushButton::clicked, this, &CChannelParameter::onGet);
  connect(upLine_, &QPushButton::clicked, this, &CChannelParameter::onUpLine);
  connect(downLine_, &QPushButton::clicked, this, &CChannelParameter::onDownLine);

  // This only asks; refresh(0) fills the page from the initial stored_ until a record comes in.
  // That call stays last because it writes to the controls and the editor.
  if (PacketSender* s = sender()) requestParams(*s);
  refresh(0);
}

// Looked up at each use, so without a link the page follows a change of the current slot. A link
// that returns null is not replaced by the slot; the callers then send nothing.
PacketSender* CChannelParameter::sender() const { return links_.sender ? links_.sender() : currentSlotSender(); }

cv::Mat CChannelParameter::picture() const {
  return links_.picture ? links_.picture(channel_) : currentSlotCleanImage(channel_);
}

void CChannelParameter::onGet() {
  if (PacketSender* s = sender()) requestParams(*s);
}

void CChannelParameter::onSet() {
  if (!refresh(1)) return;
  // stored_ is encoded for this channel into the shared record, and the resulting record is sent
  // as a whole. The local copy keeps the data behind view() alive during setParams. Without a
  // sender the change stays in g_paramRecord, unsent.
  ParamRecord record = g_paramRecord.update([&](ParamRecord& r) { stored_.encodeInto(r, channel_); });
  if (PacketSender* s = sender()) setParams(*s, record.view());
}

void CChannelParameter::onUpLine() { editor_->setPending(PendingLine::Line1); }
void CChannelParameter::onDownLine() { editor_->setPending(PendingLine::Line2); }

void CChannelParameter::fillFromParamRecord(const ParamRecord& record) {
  // Replaces stored_ as a whole, so typed values and placed lines that were not yet Set give way
  // to those of the record.
  stored_ = ChannelDetectParams::decode(record, channel_);
  refresh(0);
}

// The line edits are passed on as raw text for takeChannelForm to judge.
ChannelForm CChannelParameter::form() const {
  ChannelForm f;
  f.counterRule = rule_->checkedId();
  f.installAltitude = altitude_->checkedId();
  f.filterHeight = filterHeight_->currentIndex();
  f.enableCounting = enable_->isChecked();
  f.noiseFilter = text(noiseFilter_);
  f.headSizeFilter = text(headSize_);
  f.foregroundThreshold = text(foreground_);
  f.leftLimit = text(left_);
  f.rightLimit = text(right_);
  f.topLimit = text(top_);
  f.bottomLimit = text(bottom_);
  f.sensitivity = text(sensitivity_);
  f.counterType = text(counterType_);
  f.doorDelay = text(doorDelay_);
  return f;
}

void CChannelParameter::showForm(const ChannelForm& f) {
  checkChoice(rule_, f.counterRule);
  checkChoice(altitude_, f.installAltitude);
  filterHeight_->setCurrentIndex(f.filterHeight);
  enable_->setChecked(f.enableCounting);
  noiseFilter_->setText(qs(f.noiseFilter));
  headSize_->setText(qs(f.headSizeFilter));
  foreground_->setText(qs(f.foregroundThreshold));
  left_->setText(qs(f.leftLimit));
  right_->setText(qs(f.rightLimit));
  top_->setText(qs(f.topLimit));
  bottom_->setText(qs(f.bottomLimit));
  sensitivity_->setText(qs(f.sensitivity));
  counterType_->setText(qs(f.counterType));
  doorDelay_->setText(qs(f.doorDelay));
}

// None gives null, and refresh then leaves the focus where it is.
QLineEdit* CChannelParameter::fieldEdit(ChannelField f) const {
  switch (f) {
    case ChannelField::NoiseFilter:
      return noiseFilter_;
    case ChannelField::HeadSizeFilter:
      return headSize_;
    case ChannelField::ForegroundThreshold:
      return foreground_;
    case ChannelField::LeftLimit:
      return left_;
    case ChannelField::RightLimit:
      return right_;
    case ChannelField::TopLimit:
      return top_;
    case ChannelField::BottomLimit:
      return bottom_;
    case ChannelField::Sensitivity:
      return sensitivity_;
    case ChannelField::CounterType:
      return counterType_;
    case ChannelField::DoorDelay:
      return doorDelay_;
    case ChannelField::None:
      break;
  }
  return nullptr;
}

// Returns false only when argument 1 meets a refused form; an argument other than 0 or 1 returns
// true and touches nothing.
bool CChannelParameter::refresh(int argument) {
  bool taken = true;
  if (argument == 0) {
    showForm(showChannelParams(stored_));
  } else if (argument == 1) {
    ChannelCheck c = takeChannelForm(form(), stored_);
    if (!c.ok()) {
      theOperator().info(c.message, Modality::Window);
      if (QLineEdit* e = fieldEdit(c.field)) e->setFocus();
      taken = false;
    }
  } else {
    return true;
  }
  // Reached after a refusal too. setLines alone repaints nothing, hence the update().
  editor_->setLines(stored_.countLine1Y, stored_.countLine2Y);
  editor_->update();
  return taken;
}

QRect CChannelParameter::pictureRectOnPage() const {
  QRect r = editor_->pictureRect();
  // With the editor at (300, 20) on the page and a frame of 1, the picture's corner (1, 1) becomes
  // (301, 21).
  return QRect(editor_->mapTo(this, r.topLeft()), r.size());
}

void CChannelParameter::onLeftPress(QPoint p) {
  refresh(1);  // the click goes on whether or not the values pass
  CountLineState state{editor_->pending(), stored_.countLine1Y, stored_.countLine2Y};
  QRect r = pictureRectOnPage();
  // Rectangle and point are both in page coordinates. clickPicture works on the local `state`, and
  // its lines reach stored_ only when the effect is Placed.
  ClickResult result = clickPicture(state, {r.x(), r.y(), r.width(), r.height()}, p.x(), p.y(), editor_->hasPicture());
  editor_->setPending(state.pending);
  switch (result.effect) {
    case ClickEffect::Nothing:
      break;
    case ClickEffect::Repaint:
      editor_->update();
      break;
    case ClickEffect::Refused:
      theOperator().info(lineMessageText(result.message), Modality::System);
      break;
    case ClickEffect::Placed:
      // The placed line is not sent until the next Set. The text fields are not rewritten here, so
      // refused input stays there to be corrected.
      stored_.countLine1Y = state.line1Y;
      stored_.countLine2Y = state.line2Y;
      editor_->setLines(stored_.countLine1Y, stored_.countLine2Y);
      editor_->update();
      break;
  }
}

// The editor handles no presses, so Qt passes them up to the page with the position already mapped
// to page coordinates, which is what onLeftPress expects.
void CChannelParameter::mousePressEvent(QMouseEvent* e) {
  if (e->button() == Qt::LeftButton) {
    onLeftPress(e->position().toPoint());
  } else if (e->button() == Qt::RightButton) {
    editor_->update();  // a pending line stays pending
  } else {
    ParamRecordPage::mousePressEvent(e);
    return;
  }
  e->accept();
}

}  // namespace tarvo
