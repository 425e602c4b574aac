/*
 * Connects the program's Windows-1252 text to Qt: it converts text through UTF-8, builds fonts,
 * sets label captions and colours, centres windows and shows message boxes. Every box takes its
 * text from MessageBoxText. The two observers are function-local statics, empty until
 * SetShownMessageObservers fills them, and they are called before a box is shown.
 */
#include "widgets/qt_text.h"

#include <utility>

#include <QApplication>
#include <QCoreApplication>
#include <QLabel>
#include <QMessageBox>
#include <QPalette>
#include <QScreen>
#include <QWidget>

#include "platform/handler_guard.h"
#include "platform/secret_scrubber.h"
#include "platform/text_encoding.h"

namespace vanta {

QString QtText(std::string_view cp1252) { return QString::fromStdString(Utf8FromCp1252(cp1252)); }

std::string Cp1252Text(const QString& text) { return Cp1252FromUtf8(text.toStdString()); }

QFont PixelFont(const QString& family, int pixelHeight, bool bold, bool italic) {
  QFont font(family);
  font.setPixelSize(pixelHeight);
  font.setBold(bold);
  font.setItalic(italic);
  return font;
}

QFont DefaultWindowFont() {
  QFont font(QStringLiteral("MS Sans Serif"));
  font.setPointSize(8);
  return font;
}

void SetLabelCaption(QLabel* label, std::string_view cp1252) {
  label->setText(QtText(cp1252));
  label->adjustSize();
}

void SetLabelColor(QLabel* label, const QColor& color) {
  QPalette palette = label->palette();
  palette.setColor(QPalette::WindowText, color);
  label->setPalette(palette);
}

QColor LabelColor(const QLabel* label) { return label->palette().color(QPalette::WindowText); }

void FixAndCentre(QWidget* window, int width, int height) {
  window->setFixedSize(width, height);
  // Falls back to the primary screen for a window not yet on one. With no screen at all, the size
  // is still fixed but the window is not moved. With an available area of 1920x1080 at (0, 0), a
  // 400x300 window moves to (760, 390).
  QScreen* screen = window->screen() ? window->screen() : QGuiApplication::primaryScreen();
  if (screen == nullptr) return;
  const QRect area = screen->availableGeometry();
  window->move(area.left() + (area.width() - width) / 2, area.top() + (area.height() - height) / 2);
}

QString ApplicationTitle() { return QCoreApplication::applicationName(); }

namespace {
std::function<void(const std::string&)>& MessageObserver() {
  static std::function<void(const std::string&)> observer;
  return observer;
}
std::function<void(const std::string&)>& ErrorObserver() {
  static std::function<void(const std::string&)> observer;
  return observer;
}
}  // namespace

void SetShownMessageObservers(std::function<void(const std::string&)> message,
                              std::function<void(const std::string&)> error) {
  MessageObserver() = std::move(message);
  ErrorObserver() = std::move(error);
}

void NoteShownMessage(const std::string& cp1252) {
  // Either observer may be empty, so each is tested before it is called.
  if (MessageObserver()) MessageObserver()(cp1252);
}

QString MessageBoxText(std::string_view cp1252) { return QtText(WithoutSecrets(cp1252)); }

void ShowMessage(std::string_view cp1252, QWidget* parent) {
  // The observer receives the text as given; only the box's own text passes through
  // MessageBoxText.
  NoteShownMessage(std::string(cp1252));
  QMessageBox box(QMessageBox::NoIcon, ApplicationTitle(), MessageBoxText(cp1252), QMessageBox::Ok, parent);
  box.exec();
}

void InstallMessageBoxErrorReporter() {
  SetErrorReporter([](const std::string& message) {
    if (ErrorObserver()) ErrorObserver()(message);
    // The error box is given no parent widget.
    QMessageBox box(QMessageBox::Critical, ApplicationTitle(), MessageBoxText(message), QMessageBox::Ok);
    box.exec();
  });
}

}  // namespace vanta
