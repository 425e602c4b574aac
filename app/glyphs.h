#pragma once

#include <QColor>
#include <QPixmap>
#include <QSize>

// The windows' pictures, drawn in code.
namespace vanta {

QPixmap ProgramIcon();                  // 32 x 32: the program icon
QPixmap BackgroundPicture(QSize size);  // the main window's background
QPixmap UpdateGlyph();                  // "&Atualizar agora": a downward arrow
QPixmap ExitGlyph();                    // "&Sair": an open door with an arrow
QPixmap ContinueGlyph();                // "&Continuar  ": a tick
// A 16 x 16 round mark of `color` (the tree views' state images).
QPixmap RoundMark(const QColor& color);

}  // namespace vanta
