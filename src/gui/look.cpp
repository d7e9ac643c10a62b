#include "gui/look.h"

#include <QApplication>
#include <QCursor>
#include <QFontDatabase>
#include <QPixmap>
#include <QStyleFactory>

// The pictures are compiled into this library; a static library registers them by hand,
// once, before the first picture is read.
static void registerPictures() {
    static const bool registered = [] {
        Q_INIT_RESOURCE(pictures);
        return true;
    }();
    (void)registered;
}

namespace gui {

QFont controlFont() {
    QFont font;
    // Narrow sans-serif faces first: the captions were fitted to a narrow 8 pt screen font,
    // whose letters are about as wide as these at 10 pixels. The size is in the windows' own
    // pixels, so that text and controls scale together on every display.
    font.setFamilies({QStringLiteral("Liberation Sans"), QStringLiteral("Arial"),
                      QStringLiteral("DejaVu Sans Condensed"), QStringLiteral("Sans Serif")});
    font.setPixelSize(10);
    return font;
}

void applyLook(QApplication& application) {
    registerPictures();
    if (QStyle* style = QStyleFactory::create(QStringLiteral("Fusion"))) application.setStyle(style);
    application.setFont(controlFont());
    application.setWindowIcon(windowIcon());
}

QIcon windowIcon() {
    registerPictures();
    return QIcon(QStringLiteral(":/pictures/pinmark_icon.xpm"));
}

QCursor windowCursor() {
    registerPictures();
    return QCursor(QPixmap(QStringLiteral(":/pictures/pinmark_cursor.xpm")), 0, 0);
}

QIcon treePicture(const std::string& name) {
    if (name != "drawing" && name != "layout" && name != "block") return {};
    registerPictures();
    return QIcon(QStringLiteral(":/pictures/tree_%1.xpm").arg(qText(name)));
}

}  // namespace gui
