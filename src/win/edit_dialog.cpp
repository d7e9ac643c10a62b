#include "win/edit_dialog.h"

#include <commctrl.h>

#include "win/control_ids.h"
#include "win/main_window.h"
#include "win/text.h"

namespace win {

namespace {
constexpr DWORD DialogStyle = WS_POPUP | WS_CAPTION | WS_SYSMENU;
constexpr DWORD DialogExStyle = WS_EX_DLGMODALFRAME | WS_EX_CONTROLPARENT;
}  // namespace

// Centred on the main window, wherever that lies.
EditDialog::EditDialog(app::Form2& dialog, HWND owner)
    : ModalWindow(owner, DialogStyle, DialogExStyle, Placing::Centred), form_(dialog) {
    registerWindowClasses();
    create(Form2Class, wide(dialog.caption()));
    dpi_ = dpiOf(owner ? owner : handle_);
    bindings_ = std::make_unique<Bindings>(
        handle_, [this](const std::function<void()>& handler) { forward(handler); },
        &form2ControlId, fonts_);
    list_ = std::make_unique<ReportList>(
        dialog.ListView1, [this](const std::function<void()>& handler) { forward(handler); },
        handle_, form2ControlId("ListView1"));
    bindings_->checkBox(dialog.Check1);
    bindings_->button(dialog.Command1);
    layout(dpi_);
    sync();
}

void EditDialog::layout(UINT dpi) {
    dpi_ = dpi;
    fonts_.make(dpi);
    bindings_->layout(dpi);
    list_->place(pixels(app::Form2::ListView1Place, dpi), fonts_.message(), fonts_.messageBold());
    const SIZE outer =
        outerSize(pixels(app::Form2::Width, dpi), pixels(app::Form2::Height, dpi), dpi);
    SetWindowPos(handle_, nullptr, 0, 0, outer.cx, outer.cy,
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void EditDialog::forward(const std::function<void()>& handler) {
    runGuarded(handle_, handler);
    sync();
}

void EditDialog::sync() {
    bindings_->sync();
    list_->sync();
}

void EditDialog::run() {
    runModal(list_->handle());
}

bool EditDialog::takeKey(const MSG& message) {
    return message.message == WM_KEYDOWN && message.wParam == VK_RETURN &&
           IsChild(handle_, message.hwnd) && !list_->editing() && bindings_->pressFocusedButton();
}

void EditDialog::programEnding() {
    // The program is ending: the dialog closes as by its close box.
    form_.closeBox();
}

LRESULT EditDialog::handleMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_COMMAND: {
            const auto control = reinterpret_cast<HWND>(lParam);
            if (control && bindings_->command(control, HIWORD(wParam))) return 0;
            // The dialog has no Cancel button: Esc ends an edit of a value, never the dialog.
            if (LOWORD(wParam) == IDCANCEL || LOWORD(wParam) == IDOK) return 0;
            break;
        }
        case WM_NOTIFY: {
            LRESULT result = 0;
            if (list_->notify(*reinterpret_cast<const NMHDR*>(lParam), result)) return result;
            break;
        }
        case FocusLeftMessage:
            bindings_->focusLeft(static_cast<int>(wParam));
            return 0;
        case WM_CTLCOLORSTATIC:
            if (HBRUSH brush = bindings_->colours(reinterpret_cast<HWND>(lParam),
                                                  reinterpret_cast<HDC>(wParam)))
                return reinterpret_cast<LRESULT>(brush);
            break;
        case WM_DPICHANGED: {
            const RECT suggested = *reinterpret_cast<const RECT*>(lParam);
            layout(HIWORD(wParam));
            SetWindowPos(handle_, nullptr, suggested.left, suggested.top, 0, 0,
                         SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
            sync();
            return 0;
        }
        case WM_CLOSE:
            // The close box: the edits are dropped and nothing is written.
            form_.closeBox();
            return 0;
        default:
            break;
    }
    return DefWindowProcW(handle_, message, wParam, lParam);
}

}  // namespace win
