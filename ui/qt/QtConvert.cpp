#include "ui/qt/QtConvert.h"

#include <QFileInfo>
#include <QRegularExpression>
#include <cstdlib>
#include <cstring>

namespace tarvo::ui {

QString ToQString(const std::string& utf8) {
  return QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
}

std::string FromQString(const QString& text) {
  return text.toUtf8().toStdString();
}

QFont ToQFont(const Font& font) {
  QFont result;
  const QString name = ToQString(font.name);
  QStringList families{name};
  if (font.name == kDesignFontName) {
    families << "MS PGothic"
             << "IPAPGothic"
             << "IPAexGothic"
             << "Noto Sans CJK JP"
             << "VL PGothic"
             << "Takao PGothic";
  } else if (name.compare("Arial", Qt::CaseInsensitive) == 0) {
    families << "Liberation Sans"
             << "Arimo"
             << "Helvetica"
             << "DejaVu Sans";
  }
  families << "sans-serif";
  result.setFamilies(families);
  result.setPixelSize(font.height > 0 ? font.height : 15);
  result.setBold(font.bold);
  result.setItalic(font.italic);
  return result;
}

std::optional<QColor> ToQColor(Color color) {
  if (color.system != Color::System::kNone) return std::nullopt;
  return QColor(color.r, color.g, color.b);
}

QImage ToQImage(const Bitmap& bitmap) {
  if (bitmap.empty()) return {};
  QImage image(bitmap.width(), bitmap.height(), QImage::Format_RGB32);
  for (int y = 0; y < bitmap.height(); ++y) {
    std::memcpy(image.scanLine(y), bitmap.pixels().data() + static_cast<size_t>(y) * bitmap.width(),
                static_cast<size_t>(bitmap.width()) * sizeof(uint32_t));
  }
  return image;
}

QStringList ToNameFilters(const std::string& filter) {
  const QStringList parts = ToQString(filter).split('|');
  QStringList result;
  for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
    QStringList patterns;
    for (QString pattern : parts[i + 1].split(';', Qt::SkipEmptyParts)) {
      pattern = pattern.trimmed();
      if (pattern == "*.*") pattern = "*";
      if (!pattern.isEmpty() && !patterns.contains(pattern)) patterns << pattern;
    }
    if (patterns.isEmpty()) patterns << "*";
    const QString description = parts[i].trimmed();
    result << (description.isEmpty() ? "" : description + " ") + "(" + patterns.join(' ') + ")";
  }
  return result;
}

namespace {
bool Set(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr && *value != '\0';
}
}  // namespace

bool QtDisplayAvailable() {
  if (Set("QT_QPA_PLATFORM") || Set("WAYLAND_DISPLAY")) return true;
  if (!Set("DISPLAY")) return false;
  // ":N" or ":N.S" is a local server: its socket tells whether it still runs. A display on
  // another host is taken on trust.
  static const QRegularExpression local(R"(^(unix)?:(\d+)(\.\d+)?$)");
  const QRegularExpressionMatch match = local.match(QString::fromLocal8Bit(std::getenv("DISPLAY")));
  if (!match.hasMatch()) return true;
  return QFileInfo::exists("/tmp/.X11-unix/X" + match.captured(2));
}

}  // namespace tarvo::ui
