// Conversions at the boundary between the framework's values (UTF-8 texts, fonts, colours,
// pictures, file-dialog filters) and Qt's, and the test of whether Qt can reach a display.
#pragma once

#include <QColor>
#include <QFont>
#include <QImage>
#include <QString>
#include <QStringList>
#include <optional>
#include <string>

#include "ui/Bitmap.h"
#include "ui/Types.h"

namespace tarvo::ui {

QString ToQString(const std::string& utf8);
std::string FromQString(const QString& text);

// The design font may be missing on Linux: each face the programs name comes with the faces
// that look most like it here, so Japanese captions keep a proportional gothic.
QFont ToQFont(const Font& font);
// nullopt for a system colour: the widget keeps its theme's colour.
std::optional<QColor> ToQColor(Color color);
// A deep copy of the decoded pixels, so the image outlives the Bitmap.
QImage ToQImage(const Bitmap& bitmap);

// "ALL files (*.*)|*.*" (pairs of description and patterns, patterns separated by ';') as Qt
// name filters. "*.*" means every file, as it does on Windows, where a name without a dot
// matches it too.
QStringList ToNameFilters(const std::string& filter);

// Whether Qt can open a display: a platform chosen with QT_QPA_PLATFORM, a Wayland display, or
// an X display whose local socket exists. Without one QApplication would abort the program.
bool QtDisplayAvailable();

}  // namespace tarvo::ui
