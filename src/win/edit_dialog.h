#pragma once

#include <windows.h>

#include <functional>
#include <memory>

#include "app/form2.h"
#include "win/bindings.h"
#include "win/look.h"
#include "win/modal_window.h"
#include "win/report_list.h"

namespace win {

// The Edit Object Information dialog on screen, bound to the portable dialog: modal over its
// owner and centred on it, until the dialog closes ("UPDATE" wrote the block, or the close
// box).
class EditDialog final : public ModalWindow {
  public:
    EditDialog(app::Form2& dialog, HWND owner);

    // Shows the dialog and runs its modal loop until it closes.
    void run();

  private:
    LRESULT handleMessage(UINT message, WPARAM wParam, LPARAM lParam) override;
    bool done() const override { return !form_.isOpen(); }
    bool takeKey(const MSG& message) override;
    void programEnding() override;
    void forward(const std::function<void()>& handler);
    void sync();
    void layout(UINT dpi);

    app::Form2& form_;
    Fonts fonts_;
    std::unique_ptr<Bindings> bindings_;
    std::unique_ptr<ReportList> list_;
    UINT dpi_ = 96;
};

}  // namespace win
