#pragma once
// The archive window's bar chart: two bars (get on, get off) per hour, day, week or month,
// a value axis with its title, and the title of what is summed. Painted by the widget itself:
// a general chart scene took from 16 ms (24 bars) to over 250 ms (2,736 bars) of the UI thread
// to lay out after every range change.
#include <QColor>
#include <QStringList>
#include <QWidget>
#include <functional>
#include <vector>

namespace tarvo {

class ArchiveBarChart : public QWidget {
  Q_OBJECT
 public:
  explicit ArchiveBarChart(QWidget* parent = nullptr);

  struct Series {
    QString name;
    QColor color;
    std::vector<double> values;
  };
  // The bars of each category, every series as long as `categories`.
  void setBars(QStringList categories, std::vector<Series> series);
  void setTitles(const QString& title, const QString& categoryTitle, const QString& valueTitle);
  // The value axis's numbers as the window writes them (thousands grouped).
  void setNumberText(std::function<QString(long long)> text) { numberText_ = std::move(text); }

  const QString& title() const { return title_; }
  const QString& categoryTitle() const { return categoryTitle_; }
  const QString& valueTitle() const { return valueTitle_; }
  const QStringList& categories() const { return categories_; }
  const std::vector<Series>& series() const { return series_; }
  // The value axis: its top and the step between its marks.
  double axisTop() const { return top_; }
  double axisStep() const { return step_; }
  QString valueLabel(double v) const;

  QSize sizeHint() const override { return {800, 400}; }

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  QString title_, categoryTitle_, valueTitle_;
  QStringList categories_;
  std::vector<Series> series_;
  std::function<QString(long long)> numberText_;
  double top_ = 1, step_ = 1;
};

}  // namespace tarvo
