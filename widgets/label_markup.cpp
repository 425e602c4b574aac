/*
 * Turns one line of caption markup into styled runs and gives each run its font. ParseMarkupLine
 * walks the line once and keeps the current Style. At each "<" it asks ApplyTag whether a tag
 * starts there; a tag updates the style and tells the walk how many characters to skip. Every
 * other character joins the last run, or opens a new run when the style has changed since.
 */
#include "widgets/label_markup.h"

namespace vanta {

namespace {

struct Style {
  bool bold = false, italic = false, underline = false;
  std::optional<ColorValue> color;
};

bool StartsWithTag(const QString& line, qsizetype at, const char* tag) {
  return line.mid(at, qstrlen(tag)).compare(QLatin1String(tag), Qt::CaseInsensitive) == 0;
}

// Applies the tag at `at`, if there is one, and returns its length; 0 when
// the "<" there does not open a tag.
qsizetype ApplyTag(const QString& line, qsizetype at, Style& style) {
  struct Switch {
    const char* tag;
    bool Style::*flag;
    bool value;
  };
  static constexpr Switch kSwitches[] = {
      {"<b>", &Style::bold, true},     {"</b>", &Style::bold, false},    {"<i>", &Style::italic, true},
      {"</i>", &Style::italic, false}, {"<u>", &Style::underline, true}, {"</u>", &Style::underline, false},
  };
  for (const Switch& s : kSwitches) {
    if (StartsWithTag(line, at, s.tag)) {
      style.*(s.flag) = s.value;
      return static_cast<qsizetype>(qstrlen(s.tag));
    }
  }
  if (StartsWithTag(line, at, "</c>")) {
    style.color.reset();
    return 4;
  }
  if (StartsWithTag(line, at, "<c:")) {
    // A "<c:" with no closing ">", or with a name ColorFromName rejects, returns 0, so its "<" is
    // drawn as text. For "<c:Red>" at 0, close is 6, the name is "Red" and 7 characters are
    // skipped.
    const qsizetype close = line.indexOf('>', at + 3);
    if (close < 0) return 0;
    const std::optional<ColorValue> color = ColorFromName(line.mid(at + 3, close - at - 3).toStdString());
    if (!color) return 0;
    style.color = color;
    return close - at + 1;
  }
  return 0;
}

}  // namespace

std::vector<MarkupRun> ParseMarkupLine(const QString& line) {
  std::vector<MarkupRun> runs;
  Style style;
  auto append = [&](QChar ch) {
    // Only a change of style opens a run, so tags with no text between them leave no empty run,
    // and an empty line gives no runs at all.
    if (runs.empty() || runs.back().bold != style.bold || runs.back().italic != style.italic ||
        runs.back().underline != style.underline || runs.back().color != style.color) {
      runs.push_back(MarkupRun{QString(), style.bold, style.italic, style.underline, style.color});
    }
    runs.back().text += ch;
  };
  for (qsizetype i = 0; i < line.size();) {
    if (line[i] == '<') {
      const qsizetype length = ApplyTag(line, i, style);
      if (length > 0) {
        i += length;
        continue;
      }
    }
    append(line[i]);
    ++i;
  }
  return runs;
}

QFont RunFont(const QFont& base, const MarkupRun& run) {
  QFont font = base;
  // Only switches styles on, so a base font that is already bold stays bold in every run.
  if (run.bold) font.setBold(true);
  if (run.italic) font.setItalic(true);
  if (run.underline) font.setUnderline(true);
  return font;
}

}  // namespace vanta
