// pinmark [DRAWING.dxf ...]: the desktop program on the built-in drawing and workbook hosts.
// The drawings named are open in the drawing host before the main window shows.
#include <QApplication>

#include "gui/look.h"
#include "gui/program.h"
#include "host/gui/drawing_window.h"
#include "numbers/number_format.h"

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    QApplication::setApplicationName(gui::ProgramTitle);
    gui::applyLook(application);

    // A point is picked in the drawing host's window while the main window is hidden.
    gui::Program program(std::make_shared<hostgui::DrawingWindowPicker>(),
                         numbers::systemNumberFormat());
    program.openDrawings(QApplication::arguments().mid(1));
    program.window().show();
    // The drawing host's own window, the CAD program's screen, beside the main window.
    program.drawingWindow().refresh();
    program.drawingWindow().showInactive();
    return QApplication::exec();
}
