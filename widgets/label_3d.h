#pragma once

#include <QString>
#include <QWidget>
#include <functional>
#include <string>

#include "platform/colors.h"

// The drawn 3D label the windows use for their captions and statuses. A Qt
// widget, owned by its parent as usual; setting a property repaints it, and
// no setting fails.

namespace vanta {

enum class TextStyle { tsNone, tsRaised, tsLightRaised, tsRecessed, tsHeavyRecessed, tsShadow };
enum class BorderType { btDefault, btRecessed, btRaised };
enum class LabelStyle { lsDefault, lsWWWAddress, lsEMailAddress };
enum class TextAlignment { taLeftJustify, taRightJustify, taCenter };
enum class TextLayout { tlTop, tlCenter, tlBottom };

// A label that draws its caption with a 3D effect: shaded copies of the text,
// moved by Shift pixels, under the text itself. It can rotate the caption
// (Escapement, degrees counter-clockwise), draw marked-up text (Colored: <b>,
// <i>, <u>, <c:Name> tags), frame itself, and act as a web or e-mail link.
// A transparent label (as the windows set it) paints only its text, so what
// lies beneath it shows between the letters. Its accessible name is its
// caption.
class Label3D : public QWidget {
 public:
  explicit Label3D(QWidget* parent = nullptr);

  // Usual label properties.
  QString Caption() const { return caption_; }
  void SetCaption(const QString& caption);
  // The caption, under the name QLabel gives it, for code that reads labels.
  QString text() const { return caption_; }
  void SetAlignment(TextAlignment alignment);
  void SetLayout(TextLayout layout);
  void SetWordWrap(bool on);
  bool Transparent() const { return transparent_; }
  void SetTransparent(bool on);
  void SetColor(ColorValue color);
  ColorValue FontColor() const { return font_color_; }
  void SetFontColor(ColorValue color);

  // 3D properties.
  void SetTextStyle(TextStyle style);
  void SetShift(int pixels);
  int Escapement() const { return escapement_; }
  // Brought into 0..360 by adding or subtracting whole turns (-30 -> 330,
  // 720 -> 360). A rotated caption gives the label the size of its rotated
  // box.
  void SetEscapement(int degrees);
  void SetBorder(bool on);
  void SetBorderColor(ColorValue color);
  void SetBorderType(BorderType type);
  void SetLabelStyle(LabelStyle style) { label_style_ = style; }
  QString Address() const { return address_; }
  void SetAddress(const QString& address) { address_ = address; }
  void SetColored(bool on);

  // Notifications; each runs inside the application's error handler.
  std::function<void()> OnClick;
  std::function<void()> OnMouseEnter;
  std::function<void()> OnMouseExit;
  // Opens a link's target (a web address, or "mailto:" and an e-mail
  // address); by default the desktop's opener. Failures are ignored.
  std::function<void(const QString& target)> OpenAddress;

  // Paints the label onto `painter` in the label's own coordinates, without
  // anything beneath it (what paintEvent draws).
  void PaintOn(QPainter& painter);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void changeEvent(QEvent* event) override;
  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  void Changed();
  void AdjustRotatedBounds();
  void DrawPass(QPainter& painter, const QRect& rect, const QColor& color, bool shaded);
  void DrawRotated(QPainter& painter, const QRect& rect, const QColor& color);
  void DrawFormatted(QPainter& painter, const QRect& rect, const QColor& color);
  void DrawMarkedUp(QPainter& painter, const QRect& rect, const QColor& color, bool shaded);
  void DrawBorder(QPainter& painter);

  QString caption_;
  TextAlignment alignment_ = TextAlignment::taLeftJustify;
  TextLayout layout_ = TextLayout::tlTop;
  bool word_wrap_ = false;
  bool transparent_ = false;
  ColorValue color_ = clBtnFace;
  ColorValue font_color_ = clWindowText;

  TextStyle text_style_ = TextStyle::tsRaised;
  int shift_ = 1;
  int escapement_ = 0;
  bool border_ = false;
  ColorValue border_color_ = clRed;
  BorderType border_type_ = BorderType::btDefault;
  LabelStyle label_style_ = LabelStyle::lsDefault;
  QString address_;
  bool colored_ = false;
  ColorValue link_saved_color_ = clWindowText;
};

}  // namespace vanta
