#pragma once

#include <QImage>
#include <QWidget>
#include <string>

#include <gtest/gtest.h>

// Picture checks of whole windows: a window is rendered off screen and
// compared with its reference picture, tests/app/pictures/<name>.png, which
// holds what the window must look like (every control at its place, in its
// size, colour and font). A small tolerance absorbs the rounding of
// anti-aliased text; a control that moves, grows, changes colour or goes
// away does not pass.
//
// When a picture differs, the window's picture and a map of the differing
// pixels are kept under the build folder's test-artifacts/pictures/ and the
// failure names them. With VANTA_ACCEPT_PICTURES=1 in the environment the
// rendered picture is written as the new reference instead (for a change of
// look that is intended); the reference files are then reviewed and committed.
namespace vanta::test {

// True while VANTA_ACCEPT_PICTURES=1 asks for new reference pictures.
bool AcceptingPictures();

// The window's picture as the window system would show it (QWidget::grab of
// the whole client area).
QImage WindowPicture(QWidget& window);

// True when the picture is not blank: it has more than a few colours.
bool HasContent(const QImage& picture);

// Success when `picture` matches the reference picture `name`: the same size,
// and no pixel further than a few steps from the reference in any colour
// channel, except for a handful of pixels. A missing reference fails.
testing::AssertionResult MatchesReferencePicture(const QImage& picture, const std::string& name);

// The same check for a page drawn by a web browser. The browser is updated
// with the system, and a new version may place or shade the edges of its
// text a pixel differently; so a pixel passes when the other picture has a
// pixel of a near colour at most one pixel away (both ways), with a wider
// tolerance for the shades of anti-aliased edges. Text drawn a little
// differently passes; a word, a bar or a colour that changes or goes away,
// or a layout that moves by more than a pixel, does not.
testing::AssertionResult MatchesReferencePage(const QImage& picture, const std::string& name);

}  // namespace vanta::test
