#pragma once

#include <QDialog>

#include "app/form2.h"
#include "gui/bindings.h"
#include "gui/fixed_window.h"
#include "gui/report_view.h"

namespace gui {

// The Edit Object Information dialog on screen, bound to the portable dialog after its
// load: modal over its owner, centred on it, with a fixed border and only a close box, a
// dialog owned by the main window (so with no entry of its own in the task bar). Its size is that
// of its inside, which its controls fill to 3 pixels from the right and bottom edges, so that a
// frame drawn around it hides none of them. It closes when "UPDATE" has written the block, or by
// its close box, which writes nothing; Esc does not close it.
class EditDialog : public QDialog {
  public:
    EditDialog(app::Form2& dialog, QWidget* owner);

    app::Form2& form() { return form_; }
    ReportView& valueList() { return *list_; }
    void sync();
    void forward(const std::function<void()>& handler);
    // The close box: the edits are dropped and nothing is written.
    void reject() override;

  protected:
    bool event(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

  private:
    void centreOnOwner();
    void centreAgainIfFramedOtherwise();

    app::Form2& form_;
    Bindings bindings_;
    ReportView* list_ = nullptr;
    QMargins centredFrame_;
    FrameWatch frameWatch_;
};

}  // namespace gui
