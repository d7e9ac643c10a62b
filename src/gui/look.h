#pragma once

#include <QColor>
#include <QFont>
#include <QIcon>
#include <QString>
#include <string>

#include "controls/control.h"

class QApplication;
class QCursor;

namespace gui {

// The program's own name, borne by message boxes that have no title of their own.
inline const QString ProgramTitle = QStringLiteral("Pinmark");

// The look every window of the program shares: one style on every desktop, and a small
// sans-serif font in the size the windows' controls were laid out for.
void applyLook(QApplication& application);
QFont controlFont();

QIcon windowIcon();
QCursor windowCursor();
// A picture of the results tree by its name in the image list ("drawing", "layout", "block").
QIcon treePicture(const std::string& name);

inline QColor colour(controls::Color c) {
    return {c.red, c.green, c.blue};
}
// A colour stored as 0xBBGGRR, as the list view keeps it.
inline QColor colourBgr(std::int32_t bgr) {
    return {bgr & 0xFF, (bgr >> 8) & 0xFF, (bgr >> 16) & 0xFF};
}

inline QString qText(const std::string& text) {
    return QString::fromStdString(text);
}
inline std::string stdText(const QString& text) {
    return text.toStdString();
}

}  // namespace gui
