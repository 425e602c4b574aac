#pragma once

#include <QFont>
#include <QString>
#include <optional>
#include <vector>

#include "platform/colors.h"

// The small markup of 3D label captions, read into runs of one style each.
// Plain functions over Qt's text and font values; they never fail: text that
// is not a known tag is drawn as it is.

namespace vanta {

// A stretch of one line of marked-up label text drawn in one style.
struct MarkupRun {
  QString text;
  bool bold = false;
  bool italic = false;
  bool underline = false;
  std::optional<ColorValue> color;  // none: the colour of the pass drawing it
  friend bool operator==(const MarkupRun&, const MarkupRun&) = default;
};

// Splits one line at its tags: <b> </b> <i> </i> <u> </u> switch bold,
// italic and underline; <c:Name> (a colour constant without "cl", or "$"
// and hexadecimal 0x00BBGGRR) sets the colour and </c> goes back to the
// pass's colour. Tags are matched without regard to case and are not drawn;
// any other "<" is text. Adjacent text of one style forms one run.
std::vector<MarkupRun> ParseMarkupLine(const QString& line);

// `base` with the run's bold, italic and underline switched on where the run
// asks for them.
QFont RunFont(const QFont& base, const MarkupRun& run);

}  // namespace vanta
