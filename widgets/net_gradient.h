#pragma once

#include <QImage>
#include <QString>
#include <QWidget>

#include "platform/colors.h"

// The gradient panel behind every window's controls. A Qt widget, owned by
// its parent as usual. A band count outside 1..255 is refused with
// WidgetValueError and changes nothing.

namespace vanta {

enum class FillDirection { fdLeftToRight, fdRightToLeft };

// A panel filled with a horizontal colour gradient in NumberOfColors bands,
// carrying one unformatted line of text at (TextLeft, TextTop). The windows
// lay it behind every other control, over the whole client area. Setting the
// colours, direction, caption, text place or font repaints it at once.
// Its accessible name is its caption.
class GradientPanel : public QWidget {
 public:
  explicit GradientPanel(QWidget* parent = nullptr);

  void SetBeginColor(ColorValue color);
  void SetEndColor(ColorValue color);
  void SetFillDirection(FillDirection direction);
  int NumberOfColors() const { return colors_; }
  // Raises WidgetValueError ("Value must be between 1 and 255") outside 1..255.
  void SetNumberOfColors(int count);
  QString Caption() const { return caption_; }
  void SetCaption(const QString& caption);
  void SetTextLeft(int x);
  void SetTextTop(int y);
  ColorValue FontColor() const { return font_color_; }
  void SetFontColor(ColorValue color);
  // Kept for the windows that set it; painting does not depend on it.
  void SetAutoSize(bool on);

  // The panel as it is painted, at the control's size.
  QImage PaintImage() const;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  void Changed();

  ColorValue begin_color_ = clGray;
  ColorValue end_color_ = clBtnFace;
  FillDirection direction_ = FillDirection::fdLeftToRight;
  int colors_ = 255;
  QString caption_ = QStringLiteral("GradientPanel");
  int text_left_ = 12;
  int text_top_ = 5;
  ColorValue font_color_ = clWindowText;
  bool auto_size_ = false;
};

// a * b / c rounded to the nearest integer, halves away from zero; 0 when c is 0.
int MulDiv(int a, int b, int c);

}  // namespace vanta
