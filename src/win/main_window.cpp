#include "win/main_window.h"

#include <commctrl.h>

#include "win/control_ids.h"
#include "win/edit_dialog.h"
#include "win/text.h"

namespace win {

void registerWindowClasses() {
    static const bool registered = [] {
        INITCOMMONCONTROLSEX common{sizeof(INITCOMMONCONTROLSEX),
                                    ICC_LISTVIEW_CLASSES | ICC_TREEVIEW_CLASSES |
                                        ICC_STANDARD_CLASSES | ICC_PROGRESS_CLASS};
        InitCommonControlsEx(&common);
        WNDCLASSEXW form{};
        form.cbSize = sizeof form;
        form.lpfnWndProc = DefWindowProcW;
        form.hInstance = GetModuleHandleW(nullptr);
        form.hIcon = programIcon(GetSystemMetrics(SM_CXICON));
        form.hIconSm = programIcon(GetSystemMetrics(SM_CXSMICON));
        form.hCursor = programCursor();
        form.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
        form.lpszClassName = Form1Class;
        RegisterClassExW(&form);
        form.lpszClassName = Form2Class;
        form.hCursor = LoadCursorW(nullptr, IDC_ARROW);
        RegisterClassExW(&form);
        form.lpszClassName = ProgressClass;
        RegisterClassExW(&form);
        form.lpszClassName = ApplyReportClass;
        RegisterClassExW(&form);
        return true;
    }();
    (void)registered;
}

namespace {
constexpr DWORD FixedBorder = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU;
}

MainWindow::MainWindow(app::Form1& form) : form_(form) {
    registerWindowClasses();
    handle_ =
        CreateWindowExW(WS_EX_CONTROLPARENT, Form1Class, wide(form.caption()).c_str(), FixedBorder,
                        0, 0, 0, 0, nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
    SetWindowLongPtrW(handle_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
    SetWindowLongPtrW(handle_, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&MainWindow::procedure));
    dpi_ = dpiOf(handle_);
    fonts_.make(dpi_);
    bindings_ = std::make_unique<Bindings>(
        handle_, [this](const std::function<void()>& handler) { forward(handler); },
        &form1ControlId, fonts_);
    build();
    layout(dpi_);
    form_.runEditDialog = [this](app::Form2& dialog) { runEditDialog(dialog); };
    form_.focusMainWindow = [this] { SetForegroundWindow(handle_); };
    sync();
}

MainWindow::~MainWindow() {
    if (handle_) {
        SetWindowLongPtrW(handle_, GWLP_USERDATA, 0);
        DestroyWindow(handle_);
    }
}

void MainWindow::build() {
    app::Form1& f = form_;
    Bindings& b = *bindings_;
    // Made in the order of the keyboard's tab order: top to bottom, left to right.
    b.label(f.Label1);
    b.comboBox(f.ComboBlkNames);
    b.frame(f.FrameAdd);
    b.label(f.Label2, &f.FrameAdd);
    b.textBox(f.TextAttributeValue, &f.FrameAdd);
    b.label(f.Label3, &f.FrameAdd);
    b.textBox(f.TextxDataString, &f.FrameAdd);
    b.label(f.Label4, &f.FrameAdd);
    b.textBox(f.TextxDataDouble, &f.FrameAdd);
    b.label(f.Label5, &f.FrameAdd);
    b.textBox(f.TextxDataLong, &f.FrameAdd);
    b.label(f.LabelxDataAttribute, &f.FrameAdd);
    b.label(f.Label6, &f.FrameAdd);
    b.label(f.Label7, &f.FrameAdd);
    b.label(f.LabelActiveFile, &f.FrameAdd);
    b.label(f.Label8, &f.FrameAdd);
    b.label(f.LabelActiveLayout, &f.FrameAdd);
    b.label(f.Label9, &f.FrameAdd);
    b.label(f.LabelActiveLayer, &f.FrameAdd);
    b.label(f.Label12, &f.FrameAdd);
    b.label(f.LabelLastPoint, &f.FrameAdd);
    b.checkBox(f.CheckIfExists, &f.FrameAdd);
    b.checkBox(f.CheckUnVisible, &f.FrameAdd);
    b.label(f.Label11, &f.FrameAdd);
    b.textBox(f.TextSCALE, &f.FrameAdd);
    // MS Sans Serif, 9.75 pt, bold, with the help cursor.
    b.setHelpLabel(b.label(f.Label10, &f.FrameAdd));
    b.button(f.CommandAddBlock, &f.FrameAdd);

    b.frame(f.FrameSearch);
    b.optionButton(f.OptionSearcActiveDWG, &f.FrameSearch);
    b.optionButton(f.OptionSearchWindow, &f.FrameSearch);
    b.optionButton(f.OptionSearchFolder, &f.FrameSearch);
    b.checkBox(f.CheckSearchInDwg, &f.FrameSearch);
    b.checkBox(f.CheckSearchInDxf, &f.FrameSearch);
    b.button(f.CommandBrowseFolder, &f.FrameSearch);
    b.button(f.Command5, &f.FrameSearch);
    // The search rebuilds the list and the tree: they show nothing until it has finished.
    b.button(f.Command3, &f.FrameSearch, [this] {
        resultsSuspended_ = true;
        list_->suspend();
        tree_->suspend();
    });

    tree_ = std::make_unique<ResultsTree>(f.TreeView1, handle_, form1ControlId("TreeView1"));
    resultControls_.push_back(tree_->handle());
    resultControls_.push_back(b.button(f.Command4));
    resultControls_.push_back(b.button(f.Command1));
    // The export button's menu (right click, or the menu key) holds the apply of an edited
    // workbook: the window has no room for another button beside it.
    exportButton_ = b.button(f.Command2);
    resultControls_.push_back(exportButton_);
    list_ = std::make_unique<ReportList>(
        f.ListView1, [this](const std::function<void()>& handler) { forward(handler); }, handle_,
        form1ControlId("ListView1"));
    resultControls_.push_back(list_->handle());
}

void MainWindow::layout(UINT dpi) {
    dpi_ = dpi;
    fonts_.make(dpi);
    bindings_->layout(dpi);
    tree_->place(pixels(app::Form1::TreeView1Place, dpi), fonts_.message(), dpi);
    list_->place(pixels(app::Form1::ListView1Place, dpi), fonts_.message(), fonts_.messageBold());
    shownPlace_ = {-1, -1, -1, -1};
}

void MainWindow::forward(const std::function<void()>& handler) {
    ++commands_;
    runGuarded(handle_, handler);
    --commands_;
    resultsSuspended_ = false;
    sync();
    if (commands_ == 0 && afterCommand) runGuarded(handle_, afterCommand);
}

void MainWindow::syncWindow() {
    const controls::Rect& place = form_.place();
    // The size and the place are applied when they change: a window the user moved stays
    // where it is when only its size changes.
    UINT flags = SWP_NOZORDER | SWP_NOACTIVATE;
    if (place.width == shownPlace_.width && place.height == shownPlace_.height) flags |= SWP_NOSIZE;
    if (place.left == shownPlace_.left && place.top == shownPlace_.top) flags |= SWP_NOMOVE;
    if ((flags & (SWP_NOSIZE | SWP_NOMOVE)) != (SWP_NOSIZE | SWP_NOMOVE))
        SetWindowPos(handle_, nullptr, pixels(place.left, dpi_), pixels(place.top, dpi_),
                     pixels(place.width, dpi_), pixels(place.height, dpi_), flags);
    shownPlace_ = place;
    if (form_.ended()) {
        ShowWindow(handle_, SW_HIDE);
        return;
    }
    // Hidden while the user picks a point, shown again afterwards; not shown before the
    // program first showed it.
    if (shown_ && form_.visible() != (IsWindowVisible(handle_) != FALSE))
        ShowWindow(handle_, form_.visible() ? SW_SHOW : SW_HIDE);
}

void MainWindow::sync() {
    bindings_->sync();
    // While a search rebuilds the results (a message box may show the window meanwhile), the
    // list and the tree stay empty until it has finished.
    if (!resultsSuspended_) {
        tree_->sync();
        list_->sync();
    }
    syncWindow();
    // Controls outside the window's present size take no keyboard focus.
    RECT inside{};
    GetClientRect(handle_, &inside);
    for (HWND control : resultControls_) {
        RECT place{};
        GetWindowRect(control, &place);
        MapWindowPoints(nullptr, handle_, reinterpret_cast<POINT*>(&place), 2);
        const POINT centre{(place.left + place.right) / 2, (place.top + place.bottom) / 2};
        const bool reachable = PtInRect(&inside, centre) != FALSE;
        const auto style = GetWindowLongPtrW(control, GWL_STYLE);
        const LONG_PTR want = reachable ? (style | WS_TABSTOP) : (style & ~WS_TABSTOP);
        if (want != style) SetWindowLongPtrW(control, GWL_STYLE, want);
    }
}

void MainWindow::show() {
    shown_ = true;
    syncWindow();
    ShowWindow(handle_, SW_SHOW);
    UpdateWindow(handle_);
    // The keyboard starts at the first control that takes it.
    if (HWND first = GetNextDlgTabItem(handle_, nullptr, FALSE)) SetFocus(first);
}

void MainWindow::setBusy(bool busy) {
    busy_ = busy;
    SetCursor(busy ? LoadCursorW(nullptr, IDC_WAIT) : programCursor());
}

bool MainWindow::dialogMessage(MSG& message) {
    if (message.message == WM_KEYDOWN && message.wParam == VK_RETURN &&
        (message.hwnd == handle_ || IsChild(handle_, message.hwnd)) && !(list_->editing()) &&
        bindings_->pressFocusedButton())
        return true;
    return IsDialogMessageW(handle_, &message) != FALSE;
}

void MainWindow::runEditDialog(app::Form2& dialog) {
    EditDialog window(dialog, handle_);
    window.run();
}

void MainWindow::showExportMenu(LPARAM at) {
    POINT place{static_cast<short>(LOWORD(at)), static_cast<short>(HIWORD(at))};
    if (at == -1) {
        RECT button{};
        GetWindowRect(exportButton_, &button);
        place = {button.left, button.bottom};
    }
    HMENU menu = CreatePopupMenu();
    AppendMenuW(menu, MF_STRING, ApplyWorkbookCommand,
                wide(form_.MenuApplyWorkbook.caption()).c_str());
    const BOOL chosen = TrackPopupMenu(menu, TPM_RETURNCMD | TPM_RIGHTBUTTON | TPM_NONOTIFY,
                                       place.x, place.y, 0, handle_, nullptr);
    DestroyMenu(menu);
    if (chosen == ApplyWorkbookCommand)
        PostMessageW(handle_, WM_COMMAND, MAKEWPARAM(ApplyWorkbookCommand, 0), 0);
}

LRESULT CALLBACK MainWindow::procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    auto* self = reinterpret_cast<MainWindow*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    if (!self) return DefWindowProcW(window, message, wParam, lParam);
    return self->handleMessage(message, wParam, lParam);
}

LRESULT MainWindow::handleMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_COMMAND: {
            const auto control = reinterpret_cast<HWND>(lParam);
            if (control && bindings_->command(control, HIWORD(wParam))) return 0;
            if (!control && LOWORD(wParam) == ApplyWorkbookCommand) {
                if (IsWindowEnabled(handle_) && commands_ == 0)
                    forward([this] { form_.MenuApplyWorkbook.click(); });
                return 0;
            }
            break;
        }
        case WM_CONTEXTMENU:
            if (reinterpret_cast<HWND>(wParam) == exportButton_ && IsWindowEnabled(exportButton_)) {
                showExportMenu(lParam);
                return 0;
            }
            break;
        case WM_NOTIFY: {
            const auto& header = *reinterpret_cast<const NMHDR*>(lParam);
            LRESULT result = 0;
            if (list_->notify(header, result) || tree_->notify(header, result)) return result;
            break;
        }
        case FocusLeftMessage:
            bindings_->focusLeft(static_cast<int>(wParam));
            return 0;
        case WM_CTLCOLORSTATIC:
        case WM_CTLCOLOREDIT:
            if (HBRUSH brush = bindings_->colours(reinterpret_cast<HWND>(lParam),
                                                  reinterpret_cast<HDC>(wParam)))
                return reinterpret_cast<LRESULT>(brush);
            break;
        case WM_SETCURSOR:
            if (busy_) {
                SetCursor(LoadCursorW(nullptr, IDC_WAIT));
                return TRUE;
            }
            if (bindings_->isHelpLabel(reinterpret_cast<HWND>(wParam))) {
                SetCursor(LoadCursorW(nullptr, IDC_HELP));
                return TRUE;
            }
            break;
        case WM_DPICHANGED: {
            // Moved onto a display of other dots per inch: the controls are laid out anew, and
            // the window stays where the system puts it, at its size in twips there.
            const RECT suggested = *reinterpret_cast<const RECT*>(lParam);
            layout(HIWORD(wParam));
            shownPlace_ = form_.place();
            SetWindowPos(handle_, nullptr, suggested.left, suggested.top,
                         pixels(shownPlace_.width, dpi_), pixels(shownPlace_.height, dpi_),
                         SWP_NOZORDER | SWP_NOACTIVATE);
            sync();
            return 0;
        }
        case WM_CLOSE:
            if (mayClose && !mayClose()) return 0;
            ShowWindow(handle_, SW_HIDE);
            if (onClosed) onClosed();
            return 0;
        default:
            break;
    }
    return DefWindowProcW(handle_, message, wParam, lParam);
}

}  // namespace win
