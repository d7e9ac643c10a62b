#include "win/bindings.h"

#include <commctrl.h>

#include <exception>

#include "com/window_look.h"
#include "win/text.h"

namespace win {

namespace {

constexpr UINT_PTR FocusWatch = 1;

// Tells the window when the keyboard focus leaves a text or list box for another of the
// window's controls (not when another window, a message box or a menu takes it).
LRESULT CALLBACK watchFocus(HWND control, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR,
                            DWORD_PTR) {
    if (message == WM_KILLFOCUS) {
        const HWND to = reinterpret_cast<HWND>(wParam);
        const HWND window = GetAncestor(control, GA_ROOT);
        if (to && GetAncestor(to, GA_ROOT) == window && GetParent(to) != control)
            PostMessageW(window, FocusLeftMessage, static_cast<WPARAM>(GetDlgCtrlID(control)), 0);
    } else if (message == WM_NCDESTROY) {
        RemoveWindowSubclass(control, watchFocus, FocusWatch);
    }
    return DefSubclassProc(control, message, wParam, lParam);
}

DWORD textAlignment(controls::TextAlignment alignment, DWORD left, DWORD right, DWORD centre) {
    switch (alignment) {
        case controls::TextAlignment::Right:
            return right;
        case controls::TextAlignment::Center:
            return centre;
        case controls::TextAlignment::Left:
            break;
    }
    return left;
}

void setStyleBits(HWND window, DWORD mask, DWORD bits) {
    const auto style = static_cast<DWORD>(GetWindowLongPtrW(window, GWL_STYLE));
    if ((style & mask) == bits) return;
    SetWindowLongPtrW(window, GWL_STYLE, static_cast<LONG_PTR>((style & ~mask) | bits));
    InvalidateRect(window, nullptr, TRUE);
}

void syncCommon(HWND window, const controls::Control& model) {
    if ((IsWindowEnabled(window) != FALSE) != model.enabled())
        EnableWindow(window, model.enabled());
    const bool shown = (GetWindowLongPtrW(window, GWL_STYLE) & WS_VISIBLE) != 0;
    if (shown != model.visible()) ShowWindow(window, model.visible() ? SW_SHOWNA : SW_HIDE);
}

// A check box's or option button's state (BST_CHECKED ...), set only where it differs.
void syncCheck(HWND window, WPARAM state) {
    if (static_cast<WPARAM>(SendMessageW(window, BM_GETCHECK, 0, 0)) != state)
        SendMessageW(window, BM_SETCHECK, state, 0);
}

}  // namespace

std::string windowText(HWND window) {
    return com::windowText(window);
}

void setWindowText(HWND window, const std::string& text) {
    if (windowText(window) != text) SetWindowTextW(window, wide(text).c_str());
}

void runGuarded(HWND owner, const std::function<void()>& handler) {
    try {
        handler();
    } catch (const std::exception& error) {
        const std::wstring text = L"The command could not be completed.\n\n" + wide(error.what());
        MessageBoxW(owner && IsWindowVisible(owner) ? owner : nullptr, text.c_str(), ProgramTitle,
                    MB_OK | MB_ICONERROR);
    }
}

HWND Bindings::make(Bound bound, const wchar_t* windowClass, DWORD style, DWORD exStyle,
                    const std::string& text) {
    const int id = idOf_(bound.model->name());
    bound.handle =
        CreateWindowExW(exStyle, windowClass, wide(text).c_str(), WS_CHILD | WS_VISIBLE | style, 0,
                        0, 0, 0, window_, reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)),
                        GetModuleHandleW(nullptr), nullptr);
    bound_.push_back(std::move(bound));
    Bound& made = bound_.back();
    apply(made);
    return made.handle;
}

Bindings::Bound* Bindings::find(HWND control) {
    for (Bound& bound : bound_)
        if (bound.handle == control) return &bound;
    return nullptr;
}

const Bindings::Bound* Bindings::find(HWND control) const {
    for (const Bound& bound : bound_)
        if (bound.handle == control) return &bound;
    return nullptr;
}

RECT Bindings::placeOf(const Bound& bound) const {
    controls::Rect place = bound.model->place();
    if (bound.frame) {
        place.left += bound.frame->place().left;
        place.top += bound.frame->place().top;
    }
    return pixels(place, dpi_);
}

void Bindings::apply(Bound& bound) {
    const RECT place = placeOf(bound);
    // A drop-down list's height is that of its list when dropped: room for a few items.
    const int height = (place.bottom - place.top) * (bound.comboBox ? 8 : 1);
    SetWindowPos(bound.handle, nullptr, place.left, place.top, place.right - place.left, height,
                 SWP_NOZORDER | SWP_NOACTIVATE);
    HFONT font = bound.handle == help_ ? fonts_.help()
                 : bound.bold          ? fonts_.messageBold()
                                       : fonts_.message();
    SendMessageW(bound.handle, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
}

void Bindings::layout(UINT dpi) {
    dpi_ = dpi;
    for (Bound& bound : bound_) {
        apply(bound);
        // A frame lies beneath the controls placed over it (later windows are made beneath
        // the earlier ones); it takes no focus, so the keyboard's order stays as made.
        if (bound.isFrame)
            SetWindowPos(bound.handle, HWND_BOTTOM, 0, 0, 0, 0,
                         SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
        // A drop-down list's closed box is as high as its place: its field is made as much
        // lower or higher as the box is off.
        if (bound.comboBox) {
            const RECT place = placeOf(bound);
            // Adjusted from the height asked for, not the one read back: some systems answer
            // the field's height with its padding.
            auto field = static_cast<int>(
                SendMessageW(bound.handle, CB_GETITEMHEIGHT, static_cast<WPARAM>(-1), 0));
            for (int attempt = 0; attempt < 3; ++attempt) {
                RECT outer{};
                GetWindowRect(bound.handle, &outer);
                const int off = (outer.bottom - outer.top) - (place.bottom - place.top);
                if (off == 0) break;
                field -= off;
                SendMessageW(bound.handle, CB_SETITEMHEIGHT, static_cast<WPARAM>(-1), field);
            }
        }
    }
    InvalidateRect(window_, nullptr, TRUE);
}

HWND Bindings::frame(controls::Frame& model) {
    Bound bound;
    bound.model = &model;
    bound.isFrame = true;
    HWND made = make(std::move(bound), WC_BUTTONW, BS_GROUPBOX, 0, model.caption());
    bound_.back().sync = [made, &model] {
        syncCommon(made, model);
        setWindowText(made, model.caption());
    };
    return made;
}

HWND Bindings::label(controls::Label& model, const controls::Frame* frame) {
    Bound bound;
    bound.model = &model;
    bound.frame = frame;
    bound.bold = model.bold();
    // A caption too long for its label goes on at the next line where the label is high
    // enough, whatever the label's own wrap setting (which only says how it sizes itself).
    const DWORD style =
        SS_NOPREFIX | SS_NOTIFY | textAlignment(model.alignment(), SS_LEFT, SS_RIGHT, SS_CENTER);
    HWND made = make(std::move(bound), WC_STATICW, style,
                     model.singleBorder() ? WS_EX_STATICEDGE : 0, model.caption());
    Bound& b = bound_.back();
    b.command = [this, &model](WORD code) {
        if (code == STN_CLICKED) forward_([&model] { model.click(); });
    };
    b.sync = [this, made, &model] {
        Bound& self = *find(made);
        syncCommon(made, model);
        setWindowText(made, model.caption());
        setStyleBits(made, SS_TYPEMASK,
                     textAlignment(model.alignment(), SS_LEFT, SS_RIGHT, SS_CENTER));
        const auto ex = static_cast<DWORD>(GetWindowLongPtrW(made, GWL_EXSTYLE));
        const DWORD wantEx =
            model.singleBorder() ? (ex | WS_EX_STATICEDGE) : (ex & ~WS_EX_STATICEDGE);
        if (ex != wantEx) {
            SetWindowLongPtrW(made, GWL_EXSTYLE, static_cast<LONG_PTR>(wantEx));
            SetWindowPos(
                made, nullptr, 0, 0, 0, 0,
                SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);
        }
        const COLORREF text = colour(model.foreColor());
        if (!self.coloured || self.text != text || self.bold != model.bold()) {
            self.coloured = true;
            self.text = text;
            if (self.bold != model.bold()) {
                self.bold = model.bold();
                apply(self);
            }
            InvalidateRect(made, nullptr, TRUE);
        }
    };
    return made;
}

HWND Bindings::textBox(controls::TextBox& model, const controls::Frame* frame) {
    Bound bound;
    bound.model = &model;
    bound.frame = frame;
    const DWORD style = WS_TABSTOP | ES_AUTOHSCROLL |
                        textAlignment(model.alignment(), ES_LEFT, ES_RIGHT, ES_CENTER) |
                        (model.locked() ? ES_READONLY : 0);
    HWND made = make(std::move(bound), WC_EDITW, style, WS_EX_CLIENTEDGE, model.text());
    SetWindowSubclass(made, watchFocus, FocusWatch, 0);
    Bound& b = bound_.back();
    b.command = [this, made, &model](WORD code) {
        if (code != EN_CHANGE || syncing_) return;
        const std::string typed = windowText(made);
        if (typed == model.text()) return;
        forward_([&model, typed] { model.type(typed); });
    };
    b.focusLeft = [&model] { return model.loseFocus(); };
    b.sync = [made, &model] {
        syncCommon(made, model);
        if (windowText(made) != model.text()) {
            SetWindowTextW(made, wide(model.text()).c_str());
            // The caret after the text, where typing goes on.
            const int end = GetWindowTextLengthW(made);
            SendMessageW(made, EM_SETSEL, static_cast<WPARAM>(end), end);
        }
        const bool readOnly = (GetWindowLongPtrW(made, GWL_STYLE) & ES_READONLY) != 0;
        if (readOnly != model.locked()) SendMessageW(made, EM_SETREADONLY, model.locked(), 0);
        setStyleBits(made, ES_LEFT | ES_RIGHT | ES_CENTER,
                     textAlignment(model.alignment(), ES_LEFT, ES_RIGHT, ES_CENTER));
    };
    return made;
}

HWND Bindings::comboBox(controls::ComboBox& model, const controls::Frame* frame) {
    Bound bound;
    bound.model = &model;
    bound.frame = frame;
    bound.comboBox = true;
    HWND made =
        make(std::move(bound), WC_COMBOBOXW, WS_TABSTOP | WS_VSCROLL | CBS_DROPDOWNLIST, 0, "");
    SetWindowSubclass(made, watchFocus, FocusWatch, 0);
    Bound& b = bound_.back();
    b.command = [this, made, &model](WORD code) {
        if (code != CBN_SELCHANGE || syncing_) return;
        const auto index = static_cast<int>(SendMessageW(made, CB_GETCURSEL, 0, 0));
        forward_([&model, index] { model.choose(index); });
    };
    b.focusLeft = [&model] { return model.loseFocus(); };
    b.sync = [made, &model] {
        syncCommon(made, model);
        bool same = SendMessageW(made, CB_GETCOUNT, 0, 0) == model.listCount();
        for (int i = 0; same && i < model.listCount(); ++i) {
            const auto length = SendMessageW(made, CB_GETLBTEXTLEN, static_cast<WPARAM>(i), 0);
            std::wstring item(static_cast<std::size_t>(length > 0 ? length : 0) + 1, L'\0');
            SendMessageW(made, CB_GETLBTEXT, static_cast<WPARAM>(i),
                         reinterpret_cast<LPARAM>(item.data()));
            item.resize(static_cast<std::size_t>(length > 0 ? length : 0));
            same = narrow(item) == model.list(i);
        }
        if (!same) {
            SendMessageW(made, CB_RESETCONTENT, 0, 0);
            for (int i = 0; i < model.listCount(); ++i)
                SendMessageW(made, CB_ADDSTRING, 0,
                             reinterpret_cast<LPARAM>(wide(model.list(i)).c_str()));
        }
        if (SendMessageW(made, CB_GETCURSEL, 0, 0) != model.listIndex())
            SendMessageW(made, CB_SETCURSEL, static_cast<WPARAM>(model.listIndex()), 0);
    };
    return made;
}

HWND Bindings::button(controls::Button& model, const controls::Frame* frame,
                      std::function<void()> before) {
    Bound bound;
    bound.model = &model;
    bound.frame = frame;
    bound.pushButton = true;
    HWND made = make(std::move(bound), WC_BUTTONW, WS_TABSTOP | BS_PUSHBUTTON, 0, model.caption());
    Bound& b = bound_.back();
    b.command = [this, &model, before](WORD code) {
        if (code != BN_CLICKED) return;
        if (before && model.enabled()) before();
        forward_([&model] { model.click(); });
    };
    b.sync = [made, &model] {
        syncCommon(made, model);
        setWindowText(made, model.caption());
    };
    return made;
}

HWND Bindings::checkBox(controls::CheckBox& model, const controls::Frame* frame) {
    Bound bound;
    bound.model = &model;
    bound.frame = frame;
    HWND made = make(std::move(bound), WC_BUTTONW, WS_TABSTOP | BS_CHECKBOX, 0, model.caption());
    Bound& b = bound_.back();
    b.command = [this, &model](WORD code) {
        if (code == BN_CLICKED) forward_([&model] { model.click(); });
    };
    b.sync = [made, &model] {
        syncCommon(made, model);
        setWindowText(made, model.caption());
        syncCheck(made, model.value() == controls::CheckBox::Checked  ? BST_CHECKED
                        : model.value() == controls::CheckBox::Grayed ? BST_INDETERMINATE
                                                                      : BST_UNCHECKED);
    };
    return made;
}

HWND Bindings::optionButton(controls::OptionButton& model, const controls::Frame* frame) {
    Bound bound;
    bound.model = &model;
    bound.frame = frame;
    HWND made = make(std::move(bound), WC_BUTTONW, WS_TABSTOP | BS_RADIOBUTTON, 0, model.caption());
    Bound& b = bound_.back();
    b.command = [this, &model](WORD code) {
        if (code == BN_CLICKED) forward_([&model] { model.click(); });
    };
    b.sync = [made, &model] {
        syncCommon(made, model);
        setWindowText(made, model.caption());
        syncCheck(made, model.value() ? BST_CHECKED : BST_UNCHECKED);
    };
    return made;
}

void Bindings::sync() {
    syncing_ = true;
    for (Bound& bound : bound_)
        if (bound.sync) bound.sync();
    syncing_ = false;
}

bool Bindings::command(HWND control, WORD code) {
    Bound* bound = find(control);
    if (!bound) return false;
    if (bound->command) bound->command(code);
    return true;
}

void Bindings::focusLeft(int id) {
    HWND control = GetDlgItem(window_, id);
    Bound* bound = find(control);
    if (!bound || !bound->focusLeft) return;
    bool kept = false;
    forward_([bound, &kept] { kept = !bound->focusLeft(); });
    if (kept && IsWindowEnabled(control)) SetFocus(control);
}

HBRUSH Bindings::colours(HWND control, HDC dc) const {
    const Bound* bound = find(control);
    if (!bound) return nullptr;
    wchar_t name[16] = {};
    GetClassNameW(control, name, 16);
    if (lstrcmpiW(name, WC_EDITW) == 0) {
        // A locked box reads as the others do: black on white.
        SetTextColor(dc, GetSysColor(COLOR_WINDOWTEXT));
        SetBkColor(dc, GetSysColor(COLOR_WINDOW));
        return GetSysColorBrush(COLOR_WINDOW);
    }
    if (!bound->coloured) return nullptr;
    SetTextColor(dc, bound->text);
    SetBkColor(dc, GetSysColor(COLOR_BTNFACE));
    return GetSysColorBrush(COLOR_BTNFACE);
}

bool Bindings::pressFocusedButton() {
    Bound* bound = find(GetFocus());
    if (!bound || !bound->pushButton) return false;
    if (IsWindowEnabled(bound->handle)) SendMessageW(bound->handle, BM_CLICK, 0, 0);
    return true;
}

}  // namespace win
