/*
 * Paints a grouped bar chart with plain QPainter calls. setBars keeps the data and lets niceAxis
 * fix the top and step of the value axis, setTitles keeps the texts, and both ask for a repaint.
 * paintEvent then works out margins, bar widths and label spacing afresh from those members and
 * the widget's present size, so no geometry is stored that could go stale after a resize.
 */
#include "archive/ui/ArchiveBarChart.h"

#include <QPainter>
#include <algorithm>
#include <cmath>

namespace tarvo {

namespace {

// About five marks on the value axis, each a 1, 2 or 5 times a power of ten.
std::pair<double, double> niceAxis(double largest) {
  // With no bars, or only zeros, log10 would have nothing to work on. The answer 1, 1 also keeps
  // paintEvent's divisions by top_ and step_ away from zero.
  if (!(largest > 0)) return {1, 1};
  double raw = largest / 5;
  double power = std::pow(10.0, std::floor(std::log10(raw)));
  double step = power;
  // For a largest value of 1234, raw is 246.8 and power 100; 100 and 200 are too small, so the
  // step is 500 and the top 1500. Factor 10 catches a raw value above five times the power.
  for (double f : {1.0, 2.0, 5.0, 10.0})
    if (f * power >= raw) {
      step = f * power;
      break;
    }
  // A largest value of 2 would give a step of 0.5, whose marks would round to repeated labels; it
  // becomes 1.
  step = std::max(step, 1.0);  // passengers come whole
  return {std::ceil(largest / step) * step, step};
}

}  // namespace

ArchiveBarChart::ArchiveBarChart(QWidget* parent) : QWidget(parent) {
  // Qt no longer clears the background, so paintEvent has to fill the whole rectangle before it
  // draws anything.
  setAttribute(Qt::WA_OpaquePaintEvent);
  setMinimumSize(640, 360);
}

void ArchiveBarChart::setBars(QStringList categories, std::vector<Series> series) {
  categories_ = std::move(categories);
  series_ = std::move(series);
  double largest = 0;
  for (const Series& s : series_)
    for (double v : s.values) largest = std::max(largest, v);
  std::tie(top_, step_) = niceAxis(largest);
  update();
}

void ArchiveBarChart::setTitles(const QString& title, const QString& categoryTitle, const QString& valueTitle) {
  title_ = title;
  categoryTitle_ = categoryTitle;
  valueTitle_ = valueTitle;
  update();
}

QString ArchiveBarChart::valueLabel(double v) const {
  long long n = std::llround(v);
  return numberText_ ? numberText_(n) : QString::number(n);
}

void ArchiveBarChart::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), palette().base());
  p.setPen(palette().text().color());
  const QFontMetrics fm(font());
  const int line = fm.height();
  QFont bold = font();
  bold.setBold(true);

  // Title above, legend below, value labels left, category labels under the bars.
  p.setFont(bold);
  p.drawText(QRect(0, 4, width(), line + 4), Qt::AlignCenter, title_);
  p.setFont(font());
  int labelWidth = 0;
  // top_ is a whole multiple of step_, so rounding only removes floating-point noise: 1500 / 500
  // gives 3, hence four marks counting zero.
  const int marks = static_cast<int>(std::lround(top_ / step_));
  for (int i = 0; i <= marks; ++i) labelWidth = std::max(labelWidth, fm.horizontalAdvance(valueLabel(step_ * i)));
  // Only the first category is measured, and its width plus a gap of 8 stands for all labels when
  // they are thinned out below.
  const int categoryWidth = categories_.isEmpty() ? 0 : fm.horizontalAdvance(categories_.front()) + 8;
  // The bottom margin of three lines and 16 pixels holds the category labels, their axis title and
  // the legend. The lower limit of 10 keeps the plot from turning empty or negative in a tiny
  // widget.
  const QRect plot(line + 10 + labelWidth, 2 * line + 12, std::max(10, width() - (line + 10 + labelWidth) - 16),
                   std::max(10, height() - (2 * line + 12) - (3 * line + 16)));

  // The value axis's title, standing upright along it.
  p.save();
  // After the turn, the painter's x runs up the widget and its y to the right, so the text
  // rectangle is as wide as the plot is high and centred on the origin.
  p.translate(4 + line, plot.center().y());
  p.rotate(-90);
  p.drawText(QRect(-plot.height() / 2, -line, plot.height(), line + 2), Qt::AlignCenter, valueTitle_);
  p.restore();

  const QColor grid = palette().mid().color();
  for (int i = 0; i <= marks; ++i) {
    const int y = plot.bottom() - static_cast<int>(std::lround(plot.height() * (step_ * i) / top_));
    p.setPen(i == 0 ? palette().text().color() : grid);
    p.drawLine(plot.left(), y, plot.right(), y);
    p.setPen(palette().text().color());
    p.drawText(QRect(plot.left() - labelWidth - 6, y - line / 2, labelWidth, line), Qt::AlignRight | Qt::AlignVCenter,
               valueLabel(step_ * i));
  }

  const int n = static_cast<int>(categories_.size());
  if (n > 0) {
    const double slot = static_cast<double>(plot.width()) / n;
    const int bars = static_cast<int>(series_.size());
    // Bars share 80% of a slot, with 10% free on either side: a slot of 50 with two series gives
    // bars 20 wide, starting at 5 and 25.
    const double barWidth = std::max(1.0, slot * 0.8 / std::max(1, bars));
    for (int s = 0; s < bars; ++s) {
      const Series& series = series_[static_cast<size_t>(s)];
      for (int i = 0; i < n && i < static_cast<int>(series.values.size()); ++i) {
        const double v = series.values[static_cast<size_t>(i)];
        if (!(v > 0)) continue;
        const double h = plot.height() * std::min(v, top_) / top_;
        p.fillRect(QRectF(plot.left() + slot * i + slot * 0.1 + barWidth * s, plot.bottom() - h, barWidth, h),
                   series.color);
      }
    }
    // As many category labels as fit side by side: every one, or every second, fifth, ...
    int every = 1;
    while (every < n && slot * every < categoryWidth) every = every < 2 ? 2 : every < 5 ? 5 : every * 2;
    p.setPen(palette().text().color());
    // The spacing grows 1, 2, 5, 10, 20, 40. With slots of 7 and labels of 40, 35 is still too
    // narrow, so every tenth category is labelled.
    for (int i = 0; i < n; i += every) {
      const int x = plot.left() + static_cast<int>(slot * i + slot / 2);
      p.drawLine(x, plot.bottom(), x, plot.bottom() + 3);
      p.drawText(QRect(x - categoryWidth, plot.bottom() + 4, 2 * categoryWidth, line), Qt::AlignHCenter | Qt::AlignTop,
                 categories_[i]);
    }
  }
  p.drawText(QRect(plot.left(), plot.bottom() + line + 6, plot.width(), line), Qt::AlignCenter, categoryTitle_);

  // The legend.
  int x = plot.center().x();
  int legendWidth = 0;
  // The sum for each entry must equal what the drawing loop below adds to x, line + 22 plus the
  // name's width, or the legend is no longer centred.
  for (const Series& s : series_) legendWidth += line + 6 + fm.horizontalAdvance(s.name) + 16;
  x -= legendWidth / 2;
  const int y = plot.bottom() + 2 * line + 10;
  for (const Series& s : series_) {
    p.fillRect(QRect(x, y + 2, line - 4, line - 4), s.color);
    x += line + 2;
    p.drawText(QRect(x, y, fm.horizontalAdvance(s.name) + 4, line), Qt::AlignLeft | Qt::AlignVCenter, s.name);
    x += fm.horizontalAdvance(s.name) + 20;
  }
}

}  // namespace tarvo
