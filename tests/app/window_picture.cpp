#include "tests/app/window_picture.h"

#include <QDir>
#include <QSet>
#include <cstdlib>
#include <cstring>

namespace vanta::test {
namespace {

// How far a channel may stray, and how many pixels may stray further: text
// edges can round differently, a moved or recoloured control changes far
// more than this.
struct Tolerance {
  int reach;         // a pixel matches when one of the other picture's pixels this near is close in colour
  int channel;       // how far a channel may stray
  int strayAllowed;  // how many pixels may match nothing
};
constexpr Tolerance kWindowTolerance{0, 16, 8};
// A page moved by a pixel, or its text shaded anew, passes; one word gone
// from the fleet page leaves well over a hundred pixels without a match.
constexpr Tolerance kPageTolerance{1, 96, 24};

QString ReferencePath(const std::string& name) {
  return QString::fromUtf8(VANTA_REFERENCE_PICTURES) + "/" + QString::fromStdString(name) + ".png";
}

QString ArtifactPath(const std::string& name, const char* suffix) {
  const QString folder = QString::fromUtf8(VANTA_PICTURE_ARTIFACTS);
  QDir().mkpath(folder);
  return folder + "/" + QString::fromStdString(name) + suffix + ".png";
}

bool Close(QRgb a, QRgb b, int tolerance) {
  return std::abs(qRed(a) - qRed(b)) <= tolerance && std::abs(qGreen(a) - qGreen(b)) <= tolerance &&
         std::abs(qBlue(a) - qBlue(b)) <= tolerance;
}

// True when the pixel of `picture` at (x, y) is close to a pixel of `other`
// at most `reach` pixels away in each direction.
bool HasCloseNeighbour(const QImage& picture, const QImage& other, int x, int y, const Tolerance& tolerance) {
  const QRgb colour = picture.pixel(x, y);
  for (int j = std::max(0, y - tolerance.reach); j <= std::min(other.height() - 1, y + tolerance.reach); ++j) {
    for (int i = std::max(0, x - tolerance.reach); i <= std::min(other.width() - 1, x + tolerance.reach); ++i) {
      if (Close(colour, other.pixel(i, j), tolerance.channel)) return true;
    }
  }
  return false;
}

}  // namespace

bool AcceptingPictures() {
  const char* accept = std::getenv("VANTA_ACCEPT_PICTURES");
  return accept != nullptr && std::strcmp(accept, "1") == 0;
}

QImage WindowPicture(QWidget& window) { return window.grab().toImage().convertToFormat(QImage::Format_RGB32); }

bool HasContent(const QImage& picture) {
  QSet<QRgb> colours;
  for (int y = 0; y < picture.height(); y += 2) {
    for (int x = 0; x < picture.width(); x += 2) colours.insert(picture.pixel(x, y));
  }
  return colours.size() > 4;
}

namespace {

testing::AssertionResult MatchesReference(const QImage& picture, const std::string& name, const Tolerance& tolerance) {
  const QString referencePath = ReferencePath(name);
  if (AcceptingPictures()) {
    if (!picture.save(referencePath, "PNG")) {
      return testing::AssertionFailure() << "cannot write " << referencePath.toStdString();
    }
    return testing::AssertionSuccess() << "accepted as " << referencePath.toStdString();
  }
  const QImage reference = QImage(referencePath).convertToFormat(QImage::Format_RGB32);
  const QString actualPath = ArtifactPath(name, "");
  if (reference.isNull()) {
    picture.save(actualPath, "PNG");
    return testing::AssertionFailure() << "no reference picture " << referencePath.toStdString()
                                       << "; the window's picture is " << actualPath.toStdString();
  }
  if (reference.size() != picture.size()) {
    picture.save(actualPath, "PNG");
    return testing::AssertionFailure() << "size " << picture.width() << "x" << picture.height() << ", reference "
                                       << reference.width() << "x" << reference.height() << "; the window's picture is "
                                       << actualPath.toStdString();
  }
  QImage differences(picture.size(), QImage::Format_RGB32);
  differences.fill(Qt::white);
  int stray = 0;
  QRect strayBounds;
  for (int y = 0; y < picture.height(); ++y) {
    for (int x = 0; x < picture.width(); ++x) {
      if (HasCloseNeighbour(picture, reference, x, y, tolerance) &&
          HasCloseNeighbour(reference, picture, x, y, tolerance))
        continue;
      ++stray;
      strayBounds |= QRect(x, y, 1, 1);
      differences.setPixel(x, y, qRgb(255, 0, 0));
    }
  }
  if (stray <= tolerance.strayAllowed) return testing::AssertionSuccess();
  picture.save(actualPath, "PNG");
  const QString differencesPath = ArtifactPath(name, "-differences");
  differences.save(differencesPath, "PNG");
  return testing::AssertionFailure() << stray << " pixels differ from " << referencePath.toStdString() << " within x "
                                     << strayBounds.left() << ".." << strayBounds.right() << ", y " << strayBounds.top()
                                     << ".." << strayBounds.bottom() << "; the window's picture is "
                                     << actualPath.toStdString() << ", the differences "
                                     << differencesPath.toStdString();
}

}  // namespace

testing::AssertionResult MatchesReferencePicture(const QImage& picture, const std::string& name) {
  return MatchesReference(picture, name, kWindowTolerance);
}

testing::AssertionResult MatchesReferencePage(const QImage& picture, const std::string& name) {
  return MatchesReference(picture, name, kPageTolerance);
}

}  // namespace vanta::test
