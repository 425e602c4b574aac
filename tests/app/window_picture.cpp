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
constexpr int kChannelTolerance = 16;
constexpr int kStrayPixelsAllowed = 8;

QString ReferencePath(const std::string& name) {
  return QString::fromUtf8(VANTA_REFERENCE_PICTURES) + "/" + QString::fromStdString(name) + ".png";
}

QString ArtifactPath(const std::string& name, const char* suffix) {
  const QString folder = QString::fromUtf8(VANTA_PICTURE_ARTIFACTS);
  QDir().mkpath(folder);
  return folder + "/" + QString::fromStdString(name) + suffix + ".png";
}

bool Close(QRgb a, QRgb b) {
  return std::abs(qRed(a) - qRed(b)) <= kChannelTolerance && std::abs(qGreen(a) - qGreen(b)) <= kChannelTolerance &&
         std::abs(qBlue(a) - qBlue(b)) <= kChannelTolerance;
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

testing::AssertionResult MatchesReferencePicture(const QImage& picture, const std::string& name) {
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
      if (Close(picture.pixel(x, y), reference.pixel(x, y))) continue;
      ++stray;
      strayBounds |= QRect(x, y, 1, 1);
      differences.setPixel(x, y, qRgb(255, 0, 0));
    }
  }
  if (stray <= kStrayPixelsAllowed) return testing::AssertionSuccess();
  picture.save(actualPath, "PNG");
  const QString differencesPath = ArtifactPath(name, "-differences");
  differences.save(differencesPath, "PNG");
  return testing::AssertionFailure() << stray << " pixels differ from " << referencePath.toStdString() << " within x "
                                     << strayBounds.left() << ".." << strayBounds.right() << ", y " << strayBounds.top()
                                     << ".." << strayBounds.bottom() << "; the window's picture is "
                                     << actualPath.toStdString() << ", the differences "
                                     << differencesPath.toStdString();
}

}  // namespace vanta::test
