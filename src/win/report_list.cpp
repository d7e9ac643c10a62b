#include "win/report_list.h"

#include <commctrl.h>

#include <vector>

#include "controls/list_view_display.h"
#include "win/look.h"
#include "win/text.h"

namespace win {

ReportList::ReportList(controls::ListView& list, Forward forward, HWND parent, int id)
    : list_(list), forward_(std::move(forward)) {
    handle_ = CreateWindowExW(WS_EX_CLIENTEDGE, WC_LISTVIEWW, L"",
                              WS_CHILD | WS_VISIBLE | WS_TABSTOP | WS_CLIPSIBLINGS | LVS_REPORT |
                                  LVS_OWNERDATA | LVS_SINGLESEL | LVS_EDITLABELS,
                              0, 0, 0, 0, parent, reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)),
                              GetModuleHandleW(nullptr), nullptr);
    SetWindowSubclass(handle_, keys, 1, reinterpret_cast<DWORD_PTR>(this));
    sync();
}

LRESULT CALLBACK ReportList::keys(HWND window, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR,
                                  DWORD_PTR data) {
    auto* self = reinterpret_cast<ReportList*>(data);
    if (message == WM_KEYUP && !self->editing_) {
        const int code = static_cast<int>(wParam);
        const LRESULT result = DefSubclassProc(window, message, wParam, lParam);
        self->forward_([self, code] { self->list_.keyUp(code); });
        return result;
    }
    if (message == WM_NCDESTROY) RemoveWindowSubclass(window, keys, 1);
    return DefSubclassProc(window, message, wParam, lParam);
}

void ReportList::place(const RECT& place, HFONT font, HFONT bold) {
    bold_ = bold;
    SetWindowPos(handle_, nullptr, place.left, place.top, place.right - place.left,
                 place.bottom - place.top, SWP_NOZORDER | SWP_NOACTIVATE);
    SendMessageW(handle_, WM_SETFONT, reinterpret_cast<WPARAM>(font), TRUE);
    // The widths are in twips: converted again for the new dots per inch.
    shownColumns_ = -1;
    revision_ = ~std::uint64_t{0};
    sync();
}

controls::ListItem* ReportList::itemAt(int row) const {
    auto& items = list_.listItems();
    if (suspended_ || row < 0 || row >= items.count()) return nullptr;
    return &items.item(row + 1);
}

void ReportList::suspend() {
    if (suspended_) return;
    suspended_ = true;
    ListView_SetItemCountEx(handle_, 0, 0);
    InvalidateRect(handle_, nullptr, TRUE);
}

void ReportList::applyDisplay() {
    const controls::ListViewDisplay display = controls::displayOf(list_);
    DWORD ex = LVS_EX_DOUBLEBUFFER | LVS_EX_INFOTIP | LVS_EX_LABELTIP | LVS_EX_HEADERDRAGDROP;
    if (display.gridLines) ex |= LVS_EX_GRIDLINES;
    if (display.fullRowSelect) ex |= LVS_EX_FULLROWSELECT;
    if (display.hoverSelection) ex |= LVS_EX_TRACKSELECT;
    ListView_SetExtendedListViewStyle(handle_, ex);
    const auto style = static_cast<DWORD>(GetWindowLongPtrW(handle_, GWL_STYLE));
    DWORD want = style & ~(LVS_SHOWSELALWAYS | LVS_SINGLESEL | LVS_NOCOLUMNHEADER);
    if (!display.hideSelection) want |= LVS_SHOWSELALWAYS;
    if (!display.multiSelect) want |= LVS_SINGLESEL;
    if (!display.reportView) want |= LVS_NOCOLUMNHEADER;
    if (want != style) SetWindowLongPtrW(handle_, GWL_STYLE, static_cast<LONG_PTR>(want));
    const COLORREF back = colourBgr(list_.backColor());
    if (ListView_GetBkColor(handle_) != back) {
        ListView_SetBkColor(handle_, back);
        ListView_SetTextBkColor(handle_, back);
    }
    if (ListView_GetTextColor(handle_) != colourBgr(list_.foreColor()))
        ListView_SetTextColor(handle_, colourBgr(list_.foreColor()));
}

void ReportList::applyColumns() {
    const UINT dpi = dpiOf(handle_);
    auto& headers = list_.columnHeaders();
    const int count = headers.count();
    // Columns that are there already are changed in place, so that the header keeps its state.
    while (shownColumns_ > count)
        ListView_DeleteColumn(handle_, --shownColumns_);
    if (shownColumns_ < 0) {
        while (ListView_DeleteColumn(handle_, 0)) {
        }
        shownColumns_ = 0;
    }
    for (int index = 1; index <= count; ++index) {
        const controls::ColumnHeader& column = headers.item(index);
        std::wstring caption = wide(column.text());
        LVCOLUMNW shown{};
        shown.mask = LVCF_TEXT | LVCF_WIDTH | LVCF_FMT | LVCF_SUBITEM;
        shown.fmt = LVCFMT_LEFT;
        shown.pszText = caption.data();
        shown.cx = column.width() <= 0 ? 0 : pixels(column.width(), dpi);
        shown.iSubItem = index - 1;
        if (index - 1 < shownColumns_)
            ListView_SetColumn(handle_, index - 1, &shown);
        else
            ListView_InsertColumn(handle_, index - 1, &shown);
    }
    shownColumns_ = count;
    if (count > 0) {
        std::vector<int> order(static_cast<std::size_t>(count));
        for (int index = 1; index <= count; ++index) {
            const int position = headers.item(index).position();
            if (position >= 1 && position <= count)
                order[static_cast<std::size_t>(position - 1)] = index - 1;
        }
        ListView_SetColumnOrderArray(handle_, count, order.data());
    }
    applySortIndicator();
}

void ReportList::applySortIndicator() {
    HWND header = ListView_GetHeader(handle_);
    if (!header) return;
    const int sorted = list_.sorted() && list_.sortKey() < shownColumns_ ? list_.sortKey() : -1;
    const bool descending = list_.sortOrder() != 0;
    for (int column = 0; column < shownColumns_; ++column) {
        HDITEMW item{};
        item.mask = HDI_FORMAT;
        Header_GetItem(header, column, &item);
        int format = item.fmt & ~(HDF_SORTUP | HDF_SORTDOWN);
        if (column == sorted) format |= descending ? HDF_SORTDOWN : HDF_SORTUP;
        if (format != item.fmt) {
            item.fmt = format;
            Header_SetItem(header, column, &item);
        }
    }
}

void ReportList::applySelection() {
    const controls::ListItem* selected = suspended_ ? nullptr : list_.selectedItem();
    const int row = selected ? selected->index() - 1 : -1;
    const int shown = ListView_GetNextItem(handle_, -1, LVNI_SELECTED);
    if (row == shown) return;
    ListView_SetItemState(handle_, -1, 0, LVIS_SELECTED);
    if (row >= 0) {
        ListView_SetItemState(handle_, row, LVIS_SELECTED | LVIS_FOCUSED,
                              LVIS_SELECTED | LVIS_FOCUSED);
        ListView_EnsureVisible(handle_, row, FALSE);
    }
}

void ReportList::sync() {
    applying_ = true;
    applyDisplay();
    if (suspended_ || revision_ != list_.revision()) {
        suspended_ = false;
        // The rows are put in their order once, before the list asks for any of them.
        list_.refresh();
        revision_ = list_.revision();
        applyColumns();
        ListView_SetItemCountEx(handle_, list_.listItems().count(), LVSICF_NOSCROLL);
        InvalidateRect(handle_, nullptr, TRUE);
    } else {
        applySortIndicator();
    }
    applySelection();
    applying_ = false;

    controls::ListItem* editing = list_.editingItem();
    if (editing && !editing_) {
        const int row = editing->index() - 1;
        ListView_EnsureVisible(handle_, row, FALSE);
        SetFocus(handle_);
        ListView_EditLabel(handle_, row);
    }
}

void ReportList::viewSelectionChanged() {
    if (applying_) return;
    const int row = ListView_GetNextItem(handle_, -1, LVNI_SELECTED);
    controls::ListItem* item = itemAt(row);
    if (item == list_.selectedItem()) return;
    list_.setSelectedItem(item);
    revision_ = list_.revision();
}

bool ReportList::notify(const NMHDR& header, LRESULT& result) {
    if (header.hwndFrom != handle_) return false;
    result = 0;
    switch (header.code) {
        case LVN_GETDISPINFOW: {
            auto& info = reinterpret_cast<NMLVDISPINFOW&>(const_cast<NMHDR&>(header)).item;
            if (!(info.mask & LVIF_TEXT) || !info.pszText || info.cchTextMax <= 0) break;
            const controls::ListItem* item = itemAt(info.iItem);
            info.pszText[0] = L'\0';
            if (!item || info.iSubItem < 0 || info.iSubItem >= list_.columnHeaders().count()) break;
            text_ = wide(info.iSubItem == 0 ? item->text() : item->subItem(info.iSubItem));
            lstrcpynW(info.pszText, text_.c_str(), info.cchTextMax);
            break;
        }
        case LVN_GETINFOTIPW: {
            auto& tip = reinterpret_cast<NMLVGETINFOTIPW&>(const_cast<NMHDR&>(header));
            const controls::ListItem* item = itemAt(tip.iItem);
            if (!item || item->toolTipText().empty() || !tip.pszText || tip.cchTextMax <= 0) break;
            text_ = wide(item->toolTipText());
            lstrcpynW(tip.pszText, text_.c_str(), tip.cchTextMax);
            break;
        }
        case NM_CUSTOMDRAW: {
            auto& draw = reinterpret_cast<NMLVCUSTOMDRAW&>(const_cast<NMHDR&>(header));
            if (draw.nmcd.dwDrawStage == CDDS_PREPAINT) {
                result = CDRF_NOTIFYITEMDRAW;
            } else if (draw.nmcd.dwDrawStage == CDDS_ITEMPREPAINT) {
                // A row of its own colour (a mark that drifted) is painted in it, every cell.
                const controls::ListItem* item = itemAt(static_cast<int>(draw.nmcd.dwItemSpec));
                if (item && item->foreColor() != controls::ListItem::ListForeColor)
                    draw.clrText = colourBgr(item->foreColor());
                result = CDRF_NOTIFYSUBITEMDRAW;
            } else if (draw.nmcd.dwDrawStage == (CDDS_ITEMPREPAINT | CDDS_SUBITEM)) {
                controls::ListItem* item = itemAt(static_cast<int>(draw.nmcd.dwItemSpec));
                const int column = draw.iSubItem;
                if (item && item->foreColor() != controls::ListItem::ListForeColor)
                    draw.clrText = colourBgr(item->foreColor());
                if (item && column > 0 && column < list_.columnHeaders().count() &&
                    item->listSubItem(column).bold() && bold_) {
                    SelectObject(draw.nmcd.hdc, bold_);
                    result = CDRF_NEWFONT;
                }
            }
            break;
        }
        case LVN_ITEMCHANGED:
        case LVN_ODSTATECHANGED:
            viewSelectionChanged();
            break;
        case LVN_COLUMNCLICK: {
            const int column = reinterpret_cast<const NMLISTVIEW&>(header).iSubItem;
            forward_([this, column] { list_.columnClick(column + 1); });
            break;
        }
        case NM_CLICK:
            if (reinterpret_cast<const NMITEMACTIVATE&>(header).iItem >= 0)
                forward_([this] { list_.click(); });
            break;
        case NM_DBLCLK:
            if (reinterpret_cast<const NMITEMACTIVATE&>(header).iItem >= 0)
                forward_([this] { list_.doubleClick(); });
            break;
        case LVN_BEGINLABELEDITW: {
            // Only the program starts an edit, of the row it names.
            const int row = reinterpret_cast<const NMLVDISPINFOW&>(header).item.iItem;
            const bool allowed = list_.editingItem() && itemAt(row) == list_.editingItem();
            editing_ = allowed;
            result = allowed ? FALSE : TRUE;
            break;
        }
        case LVN_ENDLABELEDITW: {
            editing_ = false;
            const auto& info = reinterpret_cast<const NMLVDISPINFOW&>(header).item;
            // The list raises its after-label-edit event either way; the text shown is the list's.
            const bool typed = info.pszText != nullptr;
            const std::string text = typed ? narrow(info.pszText) : std::string();
            forward_([this, typed, text] {
                if (!list_.editingItem()) return;
                if (typed)
                    list_.endLabelEdit(text);
                else
                    list_.cancelLabelEdit();
            });
            result = FALSE;
            break;
        }
        default:
            return false;
    }
    return true;
}

}  // namespace win
