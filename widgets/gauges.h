#pragma once

#include <QImage>
#include <QWidget>

#include "widgets/colors.h"

namespace vanta {

enum class TGaugeKind { gkText, gkHorizontalBar, gkVerticalBar, gkPie, gkNeedle };
enum class TGaugeBorderStyle { bsNone, bsSingle };

// A drawn progress indicator with its percentage written across it. Every
// setting that changes what it shows repaints it at once (synchronously,
// when visible), so a caller blocked in a long operation still sees it move.
// Drawing goes to an off-screen image first; the percentage is combined by
// exclusive-or, so it reads white xor whatever lies beneath it.
// Its accessible name is the percentage text ("42%").
class TGauge : public QWidget {
 public:
  explicit TGauge(QWidget* parent = nullptr);

  TGaugeKind Kind() const { return kind_; }
  void SetKind(TGaugeKind kind);

  int MinValue() const { return min_; }
  // Raises EWidgetValueError ("Value must be between -2147483647 and
  // MaxValue-1") for a value above MaxValue; lifts Progress to it.
  void SetMinValue(int value);

  int MaxValue() const { return max_; }
  // Raises EWidgetValueError ("Value must be between MinValue+1 and
  // 2147483647") for a value below MinValue; lowers Progress to it.
  void SetMaxValue(int value);

  int Progress() const { return progress_; }
  // Clamps to MinValue..MaxValue; repaints only when PercentDone changes.
  void SetProgress(int value);

  // (Progress - MinValue) * 100 / (MaxValue - MinValue), truncated; 0 for an
  // empty range.
  int PercentDone() const;

  TColor ForeColor() const { return fore_color_; }
  void SetForeColor(TColor color);
  TColor BackColor() const { return back_color_; }
  void SetBackColor(TColor color);
  // The colour around the pie and needle kinds.
  TColor Color() const { return color_; }
  void SetColor(TColor color);
  bool ShowText() const { return show_text_; }
  void SetShowText(bool show);
  TGaugeBorderStyle BorderStyle() const { return border_style_; }
  void SetBorderStyle(TGaugeBorderStyle style);

  // The gauge as it is painted, at the control's size.
  QImage PaintImage() const;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  void Changed();

  TGaugeKind kind_ = TGaugeKind::gkHorizontalBar;
  int min_ = 0;
  int max_ = 100;
  int progress_ = 0;
  TColor fore_color_ = clBlack;
  TColor back_color_ = clWhite;
  TColor color_ = clBtnFace;
  bool show_text_ = true;
  TGaugeBorderStyle border_style_ = TGaugeBorderStyle::bsSingle;
};

}  // namespace vanta
