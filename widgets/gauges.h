#pragma once

#include <QImage>
#include <QWidget>

#include "platform/colors.h"

// The drawn progress gauge of the main window. A Qt widget, owned by its
// parent as usual; it paints itself and holds no other resources. A value
// outside the range its limits allow is refused with WidgetValueError and
// changes nothing.

namespace vanta {

enum class GaugeBorderStyle { bsNone, bsSingle };

// A drawn progress bar, filled from the left, with its percentage written
// across it. Every
// setting that changes what it shows repaints it at once (synchronously,
// when visible), so a caller blocked in a long operation still sees it move.
// Drawing goes to an off-screen image first; the percentage is combined by
// exclusive-or, so it reads white xor whatever lies beneath it.
// Its accessible name is the percentage text ("42%").
class Gauge : public QWidget {
 public:
  explicit Gauge(QWidget* parent = nullptr);

  int MinValue() const { return min_; }
  // Raises WidgetValueError ("Value must be between -2147483647 and
  // MaxValue-1") for a value above MaxValue; lifts Progress to it.
  void SetMinValue(int value);

  int MaxValue() const { return max_; }
  // Raises WidgetValueError ("Value must be between MinValue+1 and
  // 2147483647") for a value below MinValue; lowers Progress to it.
  void SetMaxValue(int value);

  int Progress() const { return progress_; }
  // Clamps to MinValue..MaxValue; repaints only when PercentDone changes.
  void SetProgress(int value);

  // (Progress - MinValue) * 100 / (MaxValue - MinValue), truncated; 0 for an
  // empty range.
  int PercentDone() const;

  ColorValue ForeColor() const { return fore_color_; }
  void SetForeColor(ColorValue color);
  void SetBackColor(ColorValue color);
  void SetShowText(bool show);
  void SetBorderStyle(GaugeBorderStyle style);

  // The gauge as it is painted, at the control's size.
  QImage PaintImage() const;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  void Changed();

  int min_ = 0;
  int max_ = 100;
  int progress_ = 0;
  ColorValue fore_color_ = clBlack;
  ColorValue back_color_ = clWhite;
  bool show_text_ = true;
  GaugeBorderStyle border_style_ = GaugeBorderStyle::bsSingle;
};

}  // namespace vanta
