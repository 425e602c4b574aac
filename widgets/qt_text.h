#pragma once

#include <functional>
#include <string>
#include <string_view>

#include <QColor>
#include <QFont>
#include <QString>

class QLabel;
class QWidget;

// What the windows share at their boundary with Qt: the program's texts are
// Windows-1252 bytes, Qt's are Unicode; fonts are given as the windows name
// them (a pixel height or a point size); message boxes carry the
// application's title.
namespace vanta {

// Windows-1252 text to Qt and back (never fails; see text_encoding.h).
QString QtText(std::string_view cp1252);
std::string Cp1252Text(const QString& text);

// A font of `pixelHeight` pixels (the character height, as a negative font
// height names it). A family the host lacks is replaced by Qt's substitute.
QFont PixelFont(const QString& family, int pixelHeight, bool bold = false, bool italic = false);
// The windows' default font: "MS Sans Serif" 8 pt.
QFont DefaultWindowFont();

// Sets a label's caption; the label takes the size of its text (auto size).
void SetLabelCaption(QLabel* label, std::string_view cp1252);
// Sets a label's text colour.
void SetLabelColor(QLabel* label, const QColor& color);
// The colour a label's text is drawn in.
QColor LabelColor(const QLabel* label);

// Fixes a top-level window's client area at width x height (no resizing) and
// puts it in the middle of the screen it is on.
void FixAndCentre(QWidget* window, int width, int height);

// The application's title ("VantaUpdate" once the entry set it), the caption
// of every message box.
QString ApplicationTitle();

// The text of a message box: every secret the program knows hidden (a
// message may quote a server's or a database's words). Every box the program
// shows takes its text from here.
QString MessageBoxText(std::string_view cp1252);

// A modal message box with the text and a single OK button; returns when the
// user dismisses it.
void ShowMessage(std::string_view cp1252, QWidget* parent = nullptr);

// Makes the default error report a modal error box with the error's text.
void InstallMessageBoxErrorReporter();

// Who is told of every message box the program shows (for the run log):
// `message` for ShowMessage and the information boxes (NoteShownMessage),
// `error` for the error report's boxes. Either may be empty. Set once by the
// program's entry; the boxes call them before they are shown.
void SetShownMessageObservers(std::function<void(const std::string&)> message,
                              std::function<void(const std::string&)> error);
// Tells the message observer of a box shown by other means.
void NoteShownMessage(const std::string& cp1252);

}  // namespace vanta
