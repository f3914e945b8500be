#pragma once
// The detection-parameter page of one camera channel with its count-line editor.
// CCH1Parameter and CCH2Parameter are this page with their channel's texts and part.
#include <QWidget>
#include <functional>
#include <opencv2/core.hpp>

#include "counting/ChannelDetectParams.h"
#include "counting/ui/CountLineEditor.h"
#include "app/ui/ParamRecordPage.h"

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLineEdit;
class QPushButton;

namespace tarvo {

class PacketSender;

// Where a page sends and where it finds its picture; the defaults are the slot in
// currentSlotIndex (when connected) and that slot's live page.
struct ChannelPageLinks {
  std::function<PacketSender*()> sender;
  std::function<cv::Mat(int channel)> picture;
};

class CChannelParameter : public ParamRecordPage {
  Q_OBJECT
 public:
  // Creation sends code 15 when the current slot is connected.
  CChannelParameter(int channel, QWidget* parent, ChannelPageLinks links);

  int channel() const { return channel_; }
  void onGet();
  void onSet();
  void onUpLine();    // count line 1 pending
  void onDownLine();  // count line 2 pending
  // A left press at page point `p`: the controls are taken, then the pending line placed.
  void onLeftPress(QPoint p);

  // ParamRecordPage (UI thread)
  void fillFromParamRecord(const ParamRecord& record) override;
  bool refresh(int argument) override;

  const ChannelDetectParams& stored() const { return stored_; }
  CountLineEditor* editor() const { return editor_; }
  // The picture area in page coordinates.
  QRect pictureRectOnPage() const;

 protected:
  void mousePressEvent(QMouseEvent* e) override;

 private:
  ChannelForm form() const;
  void showForm(const ChannelForm& f);
  QLineEdit* fieldEdit(ChannelField f) const;
  PacketSender* sender() const;
  cv::Mat picture() const;

  int channel_;
  ChannelPageLinks links_;
  ChannelDetectParams stored_;

  QButtonGroup* rule_;
  QButtonGroup* altitude_;
  QGroupBox* altitudeGroup_;
  QLineEdit* noiseFilter_;
  QLineEdit* headSize_;
  QLineEdit* foreground_;
  QLineEdit* left_;
  QLineEdit* right_;
  QLineEdit* top_;
  QLineEdit* bottom_;
  QComboBox* filterHeight_;
  QLineEdit* sensitivity_;
  QLineEdit* counterType_;
  QLineEdit* doorDelay_;
  QCheckBox* enable_;
  QPushButton* set_;
  QPushButton* get_;
  QPushButton* upLine_;
  QPushButton* downLine_;
  CountLineEditor* editor_;
};

}  // namespace tarvo
