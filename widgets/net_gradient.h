#pragma once

#include <QImage>
#include <QString>
#include <QWidget>

#include "widgets/colors.h"

namespace vanta {

enum class TFillDirection { fdLeftToRight, fdRightToLeft };

// A panel filled with a horizontal colour gradient in NumberOfColors bands,
// carrying one unformatted line of text at (TextLeft, TextTop). The windows
// lay it behind every other control, over the whole client area. Setting the
// colours, direction, caption, text place or font repaints it at once.
// Its accessible name is its caption.
class TNetGradient : public QWidget {
 public:
  explicit TNetGradient(QWidget* parent = nullptr);

  TColor BeginColor() const { return begin_color_; }
  void SetBeginColor(TColor color);
  TColor EndColor() const { return end_color_; }
  void SetEndColor(TColor color);
  TFillDirection FillDirection() const { return direction_; }
  void SetFillDirection(TFillDirection direction);
  int NumberOfColors() const { return colors_; }
  // Raises EWidgetValueError ("Value must be between 1 and 255") outside 1..255.
  void SetNumberOfColors(int count);
  QString Caption() const { return caption_; }
  void SetCaption(const QString& caption);
  int TextLeft() const { return text_left_; }
  void SetTextLeft(int x);
  int TextTop() const { return text_top_; }
  void SetTextTop(int y);
  TColor FontColor() const { return font_color_; }
  void SetFontColor(TColor color);
  // Kept for the windows that set it; painting does not depend on it.
  bool AutoSize() const { return auto_size_; }
  void SetAutoSize(bool on);

  // The panel as it is painted, at the control's size.
  QImage PaintImage() const;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  void Changed();

  TColor begin_color_ = clGray;
  TColor end_color_ = clBtnFace;
  TFillDirection direction_ = TFillDirection::fdLeftToRight;
  int colors_ = 255;
  QString caption_ = QStringLiteral("TNetGradient");
  int text_left_ = 12;
  int text_top_ = 5;
  TColor font_color_ = clWindowText;
  bool auto_size_ = false;
};

// a * b / c rounded to the nearest integer, halves away from zero; 0 when c is 0.
int MulDiv(int a, int b, int c);

}  // namespace vanta
