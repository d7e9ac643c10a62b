// The Windows program's windows, driven as a user drives them: by window messages to the
// controls found by their identifiers, message boxes found by their title and answered. The
// program runs on a thread of its own (its windows and message loop), the test on another.
#include <windows.h>
// After windows.h, which it needs.
#include <commctrl.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "acad/block_kinds.h"
#include "acad/placement.h"
#include "app/feedback_mail.h"
#include "app/long_work.h"
#include "automation/error.h"
#include "com/com_runtime.h"
#include "com/point_prompt.h"
#include "com/window_look.h"
#include "drawing/document.h"
#include "drawing/entity.h"
#include "excel/module_excel.h"
#include "gui/control_table.h"
#include "host/drawing_host.h"
#include "host/point_text.h"
#include "host/shown_workbooks.h"
#include "host/unsaved_changes.h"
#include "host/workbook_host.h"
#include "host/workbook_model.h"
#include "host/xlsx_reader.h"
#include "win/apply_report.h"
#include "win/control_ids.h"
#include "win/look.h"
#include "win/main_window.h"
#include "win/picture.h"
#include "win/program.h"
#include "win/text.h"

namespace {

using namespace control_table;
using namespace std::chrono_literals;

// Waits until `done` holds, at most `limit`.
bool waitFor(const std::function<bool()>& done, std::chrono::milliseconds limit = 10s) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(10ms);
    }
    return true;
}

std::string text(HWND window) {
    // Long enough for a report of a few rows.
    wchar_t buffer[4096] = {};
    // WM_GETTEXT through SendMessageTimeout: a window that hangs fails the test, not the run.
    DWORD_PTR copied = 0;
    SendMessageTimeoutW(window, WM_GETTEXT, std::size(buffer), reinterpret_cast<LPARAM>(buffer),
                        SMTO_ABORTIFHUNG, 5000, &copied);
    return win::narrow(buffer);
}

std::string className(HWND window) {
    wchar_t buffer[64] = {};
    GetClassNameW(window, buffer, 64);
    return win::narrow(buffer);
}

LRESULT send(HWND window, UINT message, WPARAM wParam = 0, LPARAM lParam = 0) {
    DWORD_PTR result = 0;
    SendMessageTimeoutW(window, message, wParam, lParam, SMTO_ABORTIFHUNG, 5000, &result);
    return static_cast<LRESULT>(result);
}

// A visible message box of process `process`, whatever its title, or nullptr.
HWND anyMessageBox(DWORD process) {
    HWND found = nullptr;
    while ((found = FindWindowExW(nullptr, found, L"#32770", nullptr))) {
        DWORD owner = 0;
        GetWindowThreadProcessId(found, &owner);
        if (owner == process && IsWindowVisible(found)) return found;
    }
    return nullptr;
}

// A visible message box of process `process` with this title, or nullptr.
HWND findMessageBox(const std::wstring& title, DWORD process = GetCurrentProcessId()) {
    struct Search {
        std::wstring title;
        DWORD process;
        HWND found = nullptr;
    } search{title, process};
    EnumWindows(
        [](HWND window, LPARAM data) -> BOOL {
            auto& s = *reinterpret_cast<Search*>(data);
            DWORD owner = 0;
            GetWindowThreadProcessId(window, &owner);
            wchar_t name[16] = {}, caption[256] = {};
            GetClassNameW(window, name, 16);
            GetWindowTextW(window, caption, 256);
            if (owner == s.process && IsWindowVisible(window) && lstrcmpW(name, L"#32770") == 0 &&
                s.title == caption) {
                s.found = window;
                return FALSE;
            }
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&search));
    return search.found;
}

std::string messageText(HWND box) {
    return text(GetDlgItem(box, 0xFFFF));
}

// The message box with this title once it shows, or nullptr when none does within `limit`.
HWND waitForMessageBox(const std::wstring& title, DWORD process = GetCurrentProcessId(),
                       std::chrono::milliseconds limit = 10s) {
    HWND box = nullptr;
    waitFor([&] { return (box = findMessageBox(title, process)) != nullptr; }, limit);
    return box;
}

// The box answered with `button`, once it has gone and its owner takes input again.
::testing::AssertionResult answered(HWND box, WPARAM button, HWND owner) {
    PostMessageW(box, WM_COMMAND, button, 0);
    if (waitFor([&] { return !IsWindow(box) && IsWindowEnabled(owner); }))
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "the message box was not answered";
}

std::string picturesDir() {
    std::string dir = PINMARK_PICTURES_DIR;
    std::filesystem::create_directories(std::filesystem::path(win::wide(dir)));
    return dir;
}

// The points the drawing host picks, queued by the test's thread and taken by the program's.
class QueuedPoints : public host::PointPicker {
  public:
    void pushPoint(double x, double y, double z) {
        const std::lock_guard<std::mutex> lock(mutex_);
        queue_.pushPoint(x, y, z);
    }
    std::size_t pending() {
        const std::lock_guard<std::mutex> lock(mutex_);
        return queue_.pending();
    }
    std::optional<std::array<double, 3>> pickPoint(std::string_view prompt) override {
        const std::lock_guard<std::mutex> lock(mutex_);
        shownAtPick_.push_back(IsWindowVisible(window.load()) != FALSE);
        return queue_.pickPoint(prompt);
    }
    // Whether the main window was on screen at each pick.
    std::vector<bool> shownAtPick() {
        const std::lock_guard<std::mutex> lock(mutex_);
        return shownAtPick_;
    }
    std::atomic<HWND> window{nullptr};

  private:
    std::vector<bool> shownAtPick_;
    std::mutex mutex_;
    host::ScriptedPicker queue_;
};

// A click as the user makes it, posted so that the test goes on while the command runs.
void click(HWND control) {
    PostMessageW(control, BM_CLICK, 0, 0);
}

// A control of a main window, found by its name.
HWND form1Control(HWND form1, std::string_view name) {
    return GetDlgItem(form1, win::form1ControlId(name));
}

// The program on its own thread, on the built-in hosts with the drawings named, its points
// picked from a queue.
class ProgramThread {
  public:
    // `setUp` runs on the program's thread before its message loop.
    explicit ProgramThread(std::vector<std::string> drawings,
                           std::function<void(win::Program&)> setUp = {}) {
        picker = std::make_shared<QueuedPoints>();
        thread_ = std::thread([this, drawings, setUp] {
            win::StartOptions options;
            options.builtIn = true;
            options.drawings = drawings;
            win::Program program(options);
            program.drawingHost()->setPointPicker(picker);
            // A test's drawings are never saved: each is left as it was.
            program.endQuestions.askSave = [](const host::UnsavedItem&, const std::string&) {
                return host::SaveChoice::DontSave;
            };
            form1_ = program.window().handle();
            picker->window = form1_;
            if (setUp) setUp(program);
            ready_.set_value();
            status_ = program.run();
            finished_ = true;
        });
        if (ready_.get_future().wait_for(20s) != std::future_status::ready) {
            ADD_FAILURE() << "the program did not start";
            std::_Exit(3);
        }
    }

    ~ProgramThread() {
        if (IsWindow(form1_)) PostMessageW(form1_, WM_CLOSE, 0, 0);
        if (!waitFor([this] { return finished_.load(); }, 20s)) {
            ADD_FAILURE() << "the program did not end when its window was closed";
            std::_Exit(3);
        }
        thread_.join();
    }

    HWND form1() const { return form1_; }
    HWND control(std::string_view name) const { return form1Control(form1_, name); }
    HWND list() const { return control("ListView1"); }
    // Once the main window is on the screen.
    ::testing::AssertionResult shown() const {
        if (waitFor([this] { return IsWindowVisible(form1_) != FALSE; }))
            return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << "the main window is not shown";
    }
    // "SEARCH And LIST" pressed, until the results list holds `rows` rows.
    ::testing::AssertionResult searched(LRESULT rows) const {
        click(control("Command3"));
        HWND results = list();
        if (waitFor([&] { return send(results, LVM_GETITEMCOUNT) == rows; }))
            return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure()
               << "the list holds " << send(results, LVM_GETITEMCOUNT) << " rows, not " << rows;
    }
    bool finished() const { return finished_; }
    int status() const { return status_; }

    std::shared_ptr<QueuedPoints> picker;

  private:
    std::thread thread_;
    std::promise<void> ready_;
    HWND form1_ = nullptr;
    std::atomic<bool> finished_{false};
    int status_ = -1;
};

// The control with the keyboard focus in the program's thread.
HWND focusOf(HWND window) {
    GUITHREADINFO info{};
    info.cbSize = sizeof info;
    GetGUIThreadInfo(GetWindowThreadProcessId(window, nullptr), &info);
    return info.hwndFocus;
}

// A key pressed and released where the keyboard focus is.
void key(HWND window, WPARAM code) {
    HWND focus = focusOf(window);
    PostMessageW(focus, WM_KEYDOWN, code, 1);
    PostMessageW(focus, WM_KEYUP, code, static_cast<LPARAM>(0xC0000001u));
}

RECT placeIn(HWND control, HWND window) {
    RECT place{};
    GetWindowRect(control, &place);
    MapWindowPoints(nullptr, window, reinterpret_cast<POINT*>(&place), 2);
    return place;
}

std::string caption(HWND control, Kind kind) {
    if (kind == Kind::ComboBox) {
        const auto index = send(control, CB_GETCURSEL);
        wchar_t item[256] = {};
        if (index >= 0)
            send(control, CB_GETLBTEXT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(item));
        return win::narrow(item);
    }
    return text(control);
}

std::string itemText(HWND list, int row, int column) {
    wchar_t buffer[512] = {};
    LVITEMW item{};
    item.iSubItem = column;
    item.pszText = buffer;
    item.cchTextMax = 512;
    send(list, LVM_GETITEMTEXTW, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(&item));
    return win::narrow(buffer);
}

void checkControls(HWND window, std::string_view form, int (*idOf)(std::string_view)) {
    const UINT dpi = win::dpiOf(window);
    for (const Control& expected : Controls) {
        if (expected.window != form) continue;
        SCOPED_TRACE(std::string(expected.name));
        HWND control = GetDlgItem(window, idOf(expected.name));
        ASSERT_NE(control, nullptr);
        const auto style = static_cast<DWORD>(GetWindowLongPtrW(control, GWL_STYLE));
        const auto exStyle = static_cast<DWORD>(GetWindowLongPtrW(control, GWL_EXSTYLE));
        const std::string cls = className(control);
        switch (expected.kind) {
            case Kind::Label:
                EXPECT_EQ(cls, "Static");
                break;
            case Kind::ComboBox:
                EXPECT_EQ(cls, "ComboBox");
                EXPECT_EQ(style & 3u, static_cast<DWORD>(CBS_DROPDOWNLIST));
                break;
            case Kind::Frame: {
                EXPECT_EQ(cls, "Button");
                EXPECT_EQ(style & BS_TYPEMASK, static_cast<DWORD>(BS_GROUPBOX));
                // The caption in the frame's font fits in the frame with room to spare for the
                // group box's margins (about 10 pixels each side at 96 dots per inch).
                HDC dc = CreateCompatibleDC(nullptr);
                const auto font = reinterpret_cast<HFONT>(send(control, WM_GETFONT));
                EXPECT_NE(font, nullptr);
                HGDIOBJ before = SelectObject(dc, font);
                const std::wstring shown = win::wide(expected.caption);
                SIZE extent{};
                GetTextExtentPoint32W(dc, shown.c_str(), static_cast<int>(shown.size()), &extent);
                SelectObject(dc, before);
                DeleteDC(dc);
                RECT inside{};
                GetClientRect(control, &inside);
                EXPECT_LE(extent.cx + MulDiv(24, static_cast<int>(dpi), 96), inside.right)
                    << "the caption is " << extent.cx << " pixels wide";
                break;
            }
            case Kind::TreeView:
                EXPECT_EQ(cls, "SysTreeView32");
                EXPECT_EQ(style & (TVS_HASLINES | TVS_HASBUTTONS | TVS_LINESATROOT),
                          static_cast<DWORD>(TVS_HASLINES | TVS_HASBUTTONS | TVS_LINESATROOT));
                EXPECT_NE(send(control, TVM_GETIMAGELIST, TVSIL_NORMAL), 0);
                break;
            case Kind::ListView:
                EXPECT_EQ(cls, "SysListView32");
                EXPECT_EQ(style & (LVS_TYPEMASK | LVS_OWNERDATA),
                          static_cast<DWORD>(LVS_REPORT | LVS_OWNERDATA));
                break;
            case Kind::Button:
                EXPECT_EQ(cls, "Button");
                EXPECT_EQ(style & BS_TYPEMASK, static_cast<DWORD>(BS_PUSHBUTTON));
                break;
            case Kind::TextBox:
                EXPECT_EQ(cls, "Edit");
                EXPECT_EQ((style & ES_READONLY) != 0, expected.locked);
                EXPECT_EQ((style & ES_RIGHT) != 0, expected.align == Align::Right);
                break;
            case Kind::CheckBox:
                EXPECT_EQ(cls, "Button");
                EXPECT_EQ(style & BS_TYPEMASK, static_cast<DWORD>(BS_CHECKBOX));
                EXPECT_EQ(send(control, BM_GETCHECK),
                          expected.check == Check::Ticked ? BST_CHECKED : BST_UNCHECKED);
                break;
            case Kind::OptionButton:
                EXPECT_EQ(cls, "Button");
                EXPECT_EQ(style & BS_TYPEMASK, static_cast<DWORD>(BS_RADIOBUTTON));
                EXPECT_EQ(send(control, BM_GETCHECK),
                          expected.check == Check::Selected ? BST_CHECKED : BST_UNCHECKED);
                break;
        }
        // The place in twips, converted with the display's dots per inch; inside a frame
        // relative to the frame.
        int left = expected.left, top = expected.top;
        if (!expected.container.empty()) {
            for (const Control& frame : Controls)
                if (frame.window == form && frame.name == expected.container) {
                    left += frame.left;
                    top += frame.top;
                }
        }
        const RECT place = placeIn(control, window);
        EXPECT_EQ(place.left, win::pixels(left, dpi));
        EXPECT_EQ(place.top, win::pixels(top, dpi));
        EXPECT_EQ(place.right - place.left, win::pixels(expected.width, dpi));
        EXPECT_EQ(place.bottom - place.top, win::pixels(expected.height, dpi));
        if (expected.kind != Kind::TreeView && expected.kind != Kind::ListView) {
            EXPECT_EQ(caption(control, expected.kind), expected.caption);
        }
        EXPECT_EQ(IsWindowEnabled(control) != FALSE, expected.enabled);
        if (expected.kind == Kind::Label) {
            EXPECT_EQ((exStyle & WS_EX_STATICEDGE) != 0, expected.border);
            const DWORD align = style & SS_TYPEMASK;
            EXPECT_EQ(align, static_cast<DWORD>(expected.align == Align::Right    ? SS_RIGHT
                                                : expected.align == Align::Centre ? SS_CENTER
                                                                                  : SS_LEFT));
            // The colour the window gives the label's text as it is drawn.
            HDC dc = CreateCompatibleDC(nullptr);
            send(window, WM_CTLCOLORSTATIC, reinterpret_cast<WPARAM>(dc),
                 reinterpret_cast<LPARAM>(control));
            EXPECT_EQ(GetTextColor(dc),
                      RGB(expected.colour.red, expected.colour.green, expected.colour.blue));
            DeleteDC(dc);
            LOGFONTW font{};
            GetObjectW(reinterpret_cast<HFONT>(send(control, WM_GETFONT)), sizeof font, &font);
            EXPECT_EQ(font.lfWeight >= FW_BOLD, expected.bold);
        }
    }
}

void checkColumns(HWND list, const Column* columns, int count) {
    const UINT dpi = win::dpiOf(list);
    HWND header = reinterpret_cast<HWND>(send(list, LVM_GETHEADER));
    ASSERT_EQ(send(header, HDM_GETITEMCOUNT), count);
    for (int c = 0; c < count; ++c) {
        wchar_t caption[128] = {};
        LVCOLUMNW column{};
        column.mask = LVCF_TEXT | LVCF_WIDTH;
        column.pszText = caption;
        column.cchTextMax = 128;
        send(list, LVM_GETCOLUMNW, static_cast<WPARAM>(c), reinterpret_cast<LPARAM>(&column));
        EXPECT_EQ(win::narrow(caption), columns[c].caption);
        EXPECT_EQ(column.cx, win::pixels(columns[c].width, dpi)) << columns[c].caption;
    }
}

RECT outer(HWND window) {
    RECT place{};
    GetWindowRect(window, &place);
    return place;
}

void checkFixedBorder(HWND window) {
    const auto style = static_cast<DWORD>(GetWindowLongPtrW(window, GWL_STYLE));
    EXPECT_TRUE(style & WS_CAPTION);
    EXPECT_TRUE(style & WS_SYSMENU);
    EXPECT_FALSE(style & (WS_THICKFRAME | WS_MINIMIZEBOX | WS_MAXIMIZEBOX));
}

// The sample drawing: a site plan with survey points to place marks on.
std::string sampleDrawing() {
    return std::string(PINMARK_SOURCE_DIR) + "/examples/site-plan.dxf";
}

TEST(MainWindowTest, EveryControlAtItsPlaceWithItsCaptionAndStateAndTheKeyboardsOrder) {
    ProgramThread program({sampleDrawing()});
    HWND form1 = program.form1();
    ASSERT_TRUE(program.shown());
    EXPECT_EQ(text(form1), Form1Caption);
    checkFixedBorder(form1);
    const UINT dpi = win::dpiOf(form1);
    const RECT place = outer(form1);
    EXPECT_EQ(place.left, 0);
    EXPECT_EQ(place.top, 0);
    EXPECT_EQ(place.right - place.left, win::pixels(CompactWidth, dpi));
    EXPECT_EQ(place.bottom - place.top, win::pixels(CompactHeight, dpi));
    checkControls(form1, "Form1", &win::form1ControlId);
    HWND list = program.control("ListView1");
    const auto extended = send(list, LVM_GETEXTENDEDLISTVIEWSTYLE);
    EXPECT_TRUE(extended & LVS_EX_GRIDLINES);
    EXPECT_TRUE(extended & LVS_EX_FULLROWSELECT);

    // Tab from the block kinds goes down the window; the disabled controls and the results,
    // which lie outside the compact window, are passed over.
    std::vector<std::string> order;
    HWND start = program.control("ComboBlkNames");
    HWND at = start;
    do {
        order.push_back(className(at) + ":" + std::to_string(GetDlgCtrlID(at)));
        at = GetNextDlgTabItem(form1, at, FALSE);
    } while (at && at != start && order.size() < 60);
    std::vector<std::string> expected;
    for (const char* name :
         {"ComboBlkNames", "TextAttributeValue", "TextxDataString", "TextxDataDouble",
          "TextxDataLong", "CheckIfExists", "CheckUnVisible", "TextSCALE", "OptionSearcActiveDWG",
          "OptionSearchWindow", "Command5"}) {
        HWND control = program.control(name);
        expected.push_back(className(control) + ":" + std::to_string(GetDlgCtrlID(control)));
    }
    EXPECT_EQ(order, expected);

    wintest::saveWindowPicture(form1, picturesDir() + "/form1-compact.png");
}

// A click on a row of a list, as the mouse makes it (twice for a double-click).
void clickRow(HWND list, int row, bool twice) {
    RECT place{};
    place.left = LVIR_LABEL;
    send(list, LVM_GETITEMRECT, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(&place));
    const LPARAM at = MAKELPARAM(place.left + 10, (place.top + place.bottom) / 2);
    PostMessageW(list, WM_LBUTTONDOWN, MK_LBUTTON, at);
    PostMessageW(list, WM_LBUTTONUP, 0, at);
    if (!twice) return;
    PostMessageW(list, WM_LBUTTONDBLCLK, MK_LBUTTON, at);
    PostMessageW(list, WM_LBUTTONUP, 0, at);
}

// Double-clicks a row of the results and answers the dialog that opens.
HWND openDialog(HWND list, int row) {
    clickRow(list, row, true);
    HWND form2 = nullptr;
    EXPECT_TRUE(waitFor([&] {
        form2 = FindWindowW(win::Form2Class, nullptr);
        return form2 && IsWindowVisible(form2);
    }));
    return form2;
}

// Marks placed through the window: refresh, the xData string typed, "Add" pressed with a
// point queued for the drawing host's picker.
void placeMarks(ProgramThread& program, int count) {
    HWND activeFile = program.control("LabelActiveFile");
    click(program.control("Command5"));
    ASSERT_TRUE(waitFor([&] { return text(activeFile) == "site-plan.dxf"; })) << text(activeFile);
    ASSERT_TRUE(
        waitFor([&] { return IsWindowEnabled(program.control("CommandAddBlock")) != FALSE; }));
    for (int i = 0; i < count; ++i) {
        program.picker->pushPoint(10.0 * i, 5.0, 100.5 + i);
        const std::wstring note = L"note " + std::to_wstring(count - i);
        send(program.control("TextxDataString"), WM_SETTEXT, 0,
             reinterpret_cast<LPARAM>(note.c_str()));
        click(program.control("CommandAddBlock"));
        ASSERT_TRUE(waitFor(
            [&] { return program.picker->pending() == 0 && IsWindowVisible(program.form1()); }));
        ASSERT_TRUE(waitFor([&] { return text(program.control("LabelLastPoint")) != "-"; }));
    }
}

// A click on a column's header, as the mouse makes it.
void clickHeader(HWND list, int column) {
    HWND header = reinterpret_cast<HWND>(send(list, LVM_GETHEADER));
    RECT cell{};
    send(header, HDM_GETITEMRECT, static_cast<WPARAM>(column), reinterpret_cast<LPARAM>(&cell));
    // A column beyond the header's right edge is scrolled into sight first, as a user does.
    RECT inHeader{};
    GetClientRect(header, &inHeader);
    if (cell.right > inHeader.right) {
        send(list, LVM_SCROLL, static_cast<WPARAM>(-100000), 0);
        send(list, LVM_SCROLL, static_cast<WPARAM>(cell.left), 0);
    }
    const LPARAM at = MAKELPARAM((cell.left + cell.right) / 2, (cell.top + cell.bottom) / 2);
    PostMessageW(header, WM_LBUTTONDOWN, MK_LBUTTON, at);
    PostMessageW(header, WM_LBUTTONUP, 0, at);
}

// The sort arrow a column's header shows: HDF_SORTUP, HDF_SORTDOWN or 0.
int sortArrow(HWND list, int column) {
    HWND header = reinterpret_cast<HWND>(send(list, LVM_GETHEADER));
    HDITEMW item{};
    item.mask = HDI_FORMAT;
    send(header, HDM_GETITEMW, static_cast<WPARAM>(column), reinterpret_cast<LPARAM>(&item));
    return item.fmt & (HDF_SORTUP | HDF_SORTDOWN);
}

TEST(MainWindowTest, SearchOfTheActiveDrawingListsTheMarksAndTheHeaderSortsThem) {
    ProgramThread program({sampleDrawing()});
    HWND form1 = program.form1();
    ASSERT_TRUE(program.shown());
    ASSERT_NO_FATAL_FAILURE(placeMarks(program, 3));
    ASSERT_EQ(findMessageBox(L"Tarvel Tools"), nullptr);
    // The window is out of the way while a point is picked, and back afterwards.
    EXPECT_EQ(program.picker->shownAtPick(), std::vector<bool>(3, false));
    EXPECT_TRUE(IsWindowVisible(form1));

    HWND list = program.list();
    ASSERT_TRUE(program.searched(3));
    checkColumns(list, ResultColumns, static_cast<int>(std::size(ResultColumns)));
    const UINT dpi = win::dpiOf(form1);
    RECT place = outer(form1);
    EXPECT_EQ(place.right - place.left, win::pixels(FullWidth, dpi));
    EXPECT_EQ(place.bottom - place.top, win::pixels(FullHeight, dpi));
    for (int row = 0; row < 3; ++row) {
        EXPECT_EQ(itemText(list, row, 1), "Point_Elevation");
        EXPECT_EQ(itemText(list, row, 10).find("site-plan.dxf") != std::string::npos, true)
            << itemText(list, row, 10);
    }
    // The tree: the drawing, its layout and the three marks.
    HWND tree = program.control("TreeView1");
    EXPECT_GE(send(tree, TVM_GETCOUNT), 5);

    // The header sorts by the xData string, then the other way round; the model decides and
    // the header shows its arrow.
    clickHeader(list, 4);
    ASSERT_TRUE(waitFor([&] { return sortArrow(list, 4) != 0; }));
    const int first = sortArrow(list, 4);
    const std::string top = itemText(list, 0, 4);
    clickHeader(list, 4);
    ASSERT_TRUE(waitFor([&] { return sortArrow(list, 4) != 0 && sortArrow(list, 4) != first; }));
    EXPECT_NE(itemText(list, 0, 4), top);
    EXPECT_EQ(std::set<std::string>({itemText(list, 0, 4), itemText(list, 2, 4)}),
              std::set<std::string>({"note 1", "note 3"}));

    wintest::saveWindowPicture(form1, picturesDir() + "/form1-full.png");

    // A double-click on a row opens the dialog, modal and centred on the main window.
    HWND form2 = openDialog(list, 0);
    ASSERT_NE(form2, nullptr);
    EXPECT_EQ(text(form2), Form2Caption);
    checkFixedBorder(form2);
    EXPECT_EQ(GetWindow(form2, GW_OWNER), form1);
    EXPECT_FALSE(IsWindowEnabled(form1));
    RECT inside{};
    GetClientRect(form2, &inside);
    EXPECT_EQ(inside.right, win::pixels(Form2Width, dpi));
    EXPECT_EQ(inside.bottom, win::pixels(Form2Height, dpi));
    const RECT dialog = outer(form2);
    place = outer(form1);
    EXPECT_LE(std::abs((dialog.left + dialog.right) - (place.left + place.right)), 1);
    EXPECT_LE(std::abs((dialog.top + dialog.bottom) - (place.top + place.bottom)), 1);
    checkControls(form2, "Form2", &win::form2ControlId);
    HWND values = GetDlgItem(form2, win::form2ControlId("ListView1"));
    checkColumns(values, ObjectInfoColumns, static_cast<int>(std::size(ObjectInfoColumns)));
    EXPECT_EQ(send(values, LVM_GETITEMCOUNT), 3);
    for (int r = 0; r < 3; ++r) {
        EXPECT_EQ(itemText(values, r, 1), ObjectInfoLabels[r]);
    }
    wintest::saveWindowPicture(form2, picturesDir() + "/form2.png");

    // Esc does not end the dialog; its close box does, and the main window takes the
    // keyboard again.
    PostMessageW(values, WM_KEYDOWN, VK_ESCAPE, 0);
    PostMessageW(values, WM_KEYUP, VK_ESCAPE, 0);
    std::this_thread::sleep_for(100ms);
    EXPECT_TRUE(IsWindowVisible(form2));
    PostMessageW(form2, WM_CLOSE, 0, 0);
    ASSERT_TRUE(waitFor([&] { return !IsWindow(form2) && IsWindowEnabled(form1); }));

    // A click on a value edits it in place, Enter takes it, F2 edits it again and Esc leaves
    // it; "UPDATE" writes the block and closes the dialog.
    const std::string edited = itemText(list, 1, 4);
    form2 = openDialog(list, 1);
    ASSERT_NE(form2, nullptr);
    values = GetDlgItem(form2, win::form2ControlId("ListView1"));
    EXPECT_EQ(itemText(values, 0, 0), edited);
    clickRow(values, 0, false);
    HWND editor = nullptr;
    ASSERT_TRUE(waitFor([&] {
        return (editor = reinterpret_cast<HWND>(send(values, LVM_GETEDITCONTROL))) != nullptr;
    }));
    send(editor, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(L"pipe"));
    PostMessageW(editor, WM_KEYDOWN, VK_RETURN, 0);
    ASSERT_TRUE(waitFor([&] {
        return send(values, LVM_GETEDITCONTROL) == 0 && itemText(values, 0, 0) == "pipe";
    })) << itemText(values, 0, 0);
    PostMessageW(values, WM_KEYDOWN, VK_F2, 0);
    PostMessageW(values, WM_KEYUP, VK_F2, 0);
    ASSERT_TRUE(waitFor([&] {
        return (editor = reinterpret_cast<HWND>(send(values, LVM_GETEDITCONTROL))) != nullptr;
    }));
    send(editor, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(L"dropped"));
    PostMessageW(editor, WM_KEYDOWN, VK_ESCAPE, 0);
    ASSERT_TRUE(waitFor([&] { return send(values, LVM_GETEDITCONTROL) == 0; }));
    EXPECT_EQ(itemText(values, 0, 0), "pipe");
    EXPECT_TRUE(IsWindowVisible(form2));
    click(GetDlgItem(form2, win::form2ControlId("Command1")));
    ASSERT_TRUE(waitFor([&] { return !IsWindow(form2) && IsWindowEnabled(form1); }));
    // The block holds the new value: a new search lists it.
    click(program.control("Command3"));
    EXPECT_TRUE(waitFor([&] {
        if (send(list, LVM_GETITEMCOUNT) != 3) return false;
        std::set<std::string> shown;
        for (int r = 0; r < 3; ++r)
            shown.insert(itemText(list, r, 4));
        return shown.count("pipe") == 1 && shown.count(edited) == 0;
    }));

    // "Hide Results" takes the window back to its compact size, where it stays put.
    place = outer(form1);
    click(program.control("Command1"));
    ASSERT_TRUE(waitFor([&] {
        const RECT now = outer(form1);
        return now.right - now.left == win::pixels(CompactWidth, dpi) &&
               now.bottom - now.top == win::pixels(CompactHeight, dpi);
    }));
    EXPECT_EQ(outer(form1).left, place.left);
    EXPECT_EQ(outer(form1).top, place.top);
    wintest::saveWindowPicture(form1, picturesDir() + "/form1-compact-after-search.png");
}

// Runs work on the program's thread, between its messages: a message-only window made there,
// to which the test's thread sends the work.
class ProgramThreadWork {
  public:
    // Called on the program's thread.
    void start() {
        WNDCLASSW kind{};
        kind.lpfnWndProc = [](HWND window, UINT message, WPARAM wParam, LPARAM lParam) -> LRESULT {
            if (message == WM_APP) {
                (*reinterpret_cast<const std::function<void()>*>(lParam))();
                return 1;
            }
            return DefWindowProcW(window, message, wParam, lParam);
        };
        kind.hInstance = GetModuleHandleW(nullptr);
        kind.lpszClassName = L"PinmarkTestWork";
        RegisterClassW(&kind);
        window_ = CreateWindowW(L"PinmarkTestWork", L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                                kind.hInstance, nullptr);
    }
    bool run(const std::function<void()>& work) const {
        return window_ && SendMessageW(window_, WM_APP, 0, reinterpret_cast<LPARAM>(&work)) == 1;
    }

  private:
    HWND window_ = nullptr;
};

// The info tip the results list gives for a row, asked as the list asks its window.
std::string infoTip(HWND form1, HWND list, int row) {
    wchar_t buffer[512] = L"";
    NMLVGETINFOTIPW tip{};
    tip.hdr.hwndFrom = list;
    tip.hdr.idFrom = static_cast<UINT_PTR>(GetDlgCtrlID(list));
    tip.hdr.code = LVN_GETINFOTIPW;
    tip.pszText = buffer;
    tip.cchTextMax = 512;
    tip.iItem = row;
    send(form1, WM_NOTIFY, tip.hdr.idFrom, reinterpret_cast<LPARAM>(&tip));
    return win::narrow(buffer);
}

// The text colour the results list's window answers for a row at its item stage of custom
// draw, `preset` when it leaves it as the list's.
COLORREF customDrawText(HWND form1, HWND list, int row, COLORREF preset) {
    NMLVCUSTOMDRAW draw{};
    draw.nmcd.hdr.hwndFrom = list;
    draw.nmcd.hdr.idFrom = static_cast<UINT_PTR>(GetDlgCtrlID(list));
    draw.nmcd.hdr.code = NM_CUSTOMDRAW;
    draw.nmcd.dwDrawStage = CDDS_ITEMPREPAINT;
    draw.nmcd.dwItemSpec = static_cast<DWORD_PTR>(row);
    draw.clrText = preset;
    send(form1, WM_NOTIFY, draw.nmcd.hdr.idFrom, reinterpret_cast<LPARAM>(&draw));
    return draw.clrText;
}

// How many pixels of each row of a report list, as the screen shows it, are plainly red.
std::vector<int> redPixelsPerRow(HWND list, int rows) {
    RedrawWindow(list, nullptr, nullptr, RDW_UPDATENOW);
    RECT inside{};
    GetClientRect(list, &inside);
    const int width = inside.right, height = inside.bottom;
    std::vector<int> counts(static_cast<std::size_t>(rows), 0);
    HDC screen = GetDC(list);
    const std::vector<std::uint32_t> pixels = wintest::grabPixels(screen, 0, 0, width, height);
    ReleaseDC(list, screen);
    if (pixels.empty()) return counts;
    for (int row = 0; row < rows; ++row) {
        RECT place{};
        place.left = LVIR_BOUNDS;
        send(list, LVM_GETITEMRECT, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(&place));
        for (int y = std::max(0L, place.top); y < std::min<LONG>(height, place.bottom); ++y)
            for (int x = std::max(0L, place.left); x < std::min<LONG>(width, place.right); ++x) {
                const std::uint32_t pixel = pixels[y * width + x];  // 0xRRGGBB
                const int red = (pixel >> 16) & 0xFF, green = (pixel >> 8) & 0xFF,
                          blue = pixel & 0xFF;
                if (red >= 0x80 && green < 0x50 && blue < 0x50)
                    ++counts[static_cast<std::size_t>(row)];
            }
    }
    return counts;
}

TEST(MainWindowTest, ARowWhoseMarkDriftedIsPaintedDarkRedWithTheFindingsAsItsTip) {
    ProgramThreadWork work;
    win::Program* running = nullptr;
    ProgramThread program({sampleDrawing()}, [&](win::Program& started) {
        running = &started;
        work.start();
    });
    ASSERT_TRUE(program.shown());
    ASSERT_NO_FATAL_FAILURE(placeMarks(program, 3));

    // In the CAD program, the second level mark is lifted by 1.
    std::string lifted;
    ASSERT_TRUE(work.run([&] {
        host::DrawingHost& host = *running->drawingHost();
        drawing::Document& document = host.document(host.activeDocumentIndex());
        int seen = 0;
        for (const auto& entity : document.modelSpace()->entities) {
            if (entity->kind != drawing::EntityKind::BlockReference) continue;
            auto& reference = static_cast<drawing::BlockReference&>(*entity);
            if (reference.name.str() != "Point_Elevation" || ++seen != 2) continue;
            drawing::translate(reference, {0, 0, 1});
            lifted = reference.attributes[0]->text;
        }
    }));
    ASSERT_FALSE(lifted.empty());

    HWND list = program.list();
    ASSERT_TRUE(program.searched(3));
    // No row selected, so that each is painted in its own colour.
    LVITEMW none{};
    none.stateMask = LVIS_SELECTED | LVIS_FOCUSED;
    send(list, LVM_SETITEMSTATE, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(&none));
    int drifted = -1;
    for (int row = 0; row < 3; ++row)
        if (itemText(list, row, 2) == lifted) drifted = row;
    ASSERT_GE(drifted, 0) << lifted;

    const COLORREF preset = RGB(1, 2, 3);
    const std::vector<int> red = redPixelsPerRow(list, 3);
    for (int row = 0; row < 3; ++row) {
        SCOPED_TRACE(row);
        if (row == drifted) {
            EXPECT_NE(infoTip(program.form1(), list, row).find("but the insertion point's Z is"),
                      std::string::npos)
                << infoTip(program.form1(), list, row);
            EXPECT_EQ(infoTip(program.form1(), list, row)
                          .rfind("the attribute reads \"" + lifted + "\"", 0),
                      0u)
                << infoTip(program.form1(), list, row);
            EXPECT_EQ(customDrawText(program.form1(), list, row, preset), RGB(0xC0, 0, 0));
            EXPECT_GT(red[static_cast<std::size_t>(row)], 0);
        } else {
            EXPECT_EQ(infoTip(program.form1(), list, row), "");
            EXPECT_EQ(customDrawText(program.form1(), list, row, preset), preset);
            EXPECT_EQ(red[static_cast<std::size_t>(row)], 0);
        }
    }
    wintest::saveWindowPicture(program.form1(), picturesDir() + "/form1-drifted-row.png");

    // The mark follows its row as the header sorts the list.
    const std::string top = itemText(list, 0, 2);
    // Sorted one way, then the other: the top row changes.
    for (const int wanted : {HDF_SORTUP, HDF_SORTDOWN}) {
        clickHeader(list, 2);
        ASSERT_TRUE(waitFor([&] { return sortArrow(list, 2) == wanted; })) << sortArrow(list, 2);
    }
    ASSERT_NE(itemText(list, 0, 2), top);
    for (int row = 0; row < 3; ++row) {
        SCOPED_TRACE(row);
        const bool marked = itemText(list, row, 2) == lifted;
        EXPECT_EQ(customDrawText(program.form1(), list, row, preset),
                  marked ? RGB(0xC0, 0, 0) : preset);
        EXPECT_EQ(infoTip(program.form1(), list, row).empty(), !marked);
    }
}

// The text of a window of a thread that may be busy: read without a message to it.
std::string textOf(HWND window) {
    wchar_t buffer[512] = {};
    InternalGetWindowText(window, buffer, 512);
    return win::narrow(buffer);
}

TEST(MainWindowTest, ALongSearchShowsWhereItIsAndItsCancelStopsIt) {
    // A drawing opened before the sample, searched first; the sample is the active drawing.
    const std::filesystem::path files(win::wide(PINMARK_TEST_FILES_DIR));
    std::filesystem::create_directories(files);
    const std::filesystem::path second = files / L"second-drawing.dxf";
    ASSERT_TRUE(CopyFileW(win::wide(sampleDrawing()).c_str(), second.c_str(), FALSE))
        << GetLastError();
    // The search is held at each step from its second on (the step about to be shown, the
    // window still showing the one before), until the test lets it go on.
    std::mutex mutex;
    std::condition_variable changed;
    int held = 0, released = 0;
    ProgramThread program({win::narrow(second.wstring()), sampleDrawing()}, [&](win::Program& p) {
        p.searchProgress().setDelay(0);
        auto steps = std::make_shared<int>(0);
        auto previous = p.searchProgress().onStep;
        p.searchProgress().onStep = [&, steps, previous] {
            if (previous) previous();
            const int step = ++*steps;
            if (step < 2) return;
            std::unique_lock<std::mutex> lock(mutex);
            held = step;
            changed.notify_all();
            changed.wait_for(lock, 20s, [&] { return released >= step; });
        };
    });
    const auto release = [&](int step) {
        const std::lock_guard<std::mutex> lock(mutex);
        released = step;
        changed.notify_all();
    };
    HWND form1 = program.form1();
    ASSERT_TRUE(program.shown());
    ASSERT_NO_FATAL_FAILURE(placeMarks(program, 2));
    click(program.control("OptionSearchWindow"));
    ASSERT_TRUE(waitFor(
        [&] { return send(program.control("OptionSearchWindow"), BM_GETCHECK) == BST_CHECKED; }));
    click(program.control("Command3"));

    // Step by step until the window shows the sample's model space; there Cancel is pressed.
    HWND progress = nullptr;
    bool pressed = false;
    std::vector<std::string> shown;
    for (int step = 2; step < 20 && !pressed; ++step) {
        {
            std::unique_lock<std::mutex> lock(mutex);
            if (!changed.wait_for(lock, 20s, [&] { return held >= step; })) break;
        }
        progress = FindWindowW(win::ProgressClass, nullptr);
        if (progress) shown.push_back(textOf(GetDlgItem(progress, win::ProgressTextId)));
        if (progress && shown.back() == "Searching drawing 2 of 2: site-plan.dxf\nLayout: Model") {
            EXPECT_TRUE(IsWindowVisible(progress));
            EXPECT_EQ(textOf(progress), "SEARCH And LIST");
            EXPECT_EQ(GetWindow(progress, GW_OWNER), form1);
            EXPECT_FALSE(IsWindowEnabled(form1));
            wintest::saveWindowPicture(progress, picturesDir() + "/search-progress.png");
            click(GetDlgItem(progress, IDCANCEL));
            pressed = true;
        }
        release(step);
    }
    release(1000);
    ASSERT_TRUE(pressed) << ::testing::PrintToString(shown);
    EXPECT_EQ(shown.front(), "Searching drawing 1 of 2: second-drawing.dxf\nLayout: Model");

    // The search stops after the layout it is at, with one message, and lists what it found
    // there.
    HWND box = waitForMessageBox(win::ProgramTitle);
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(messageText(box), views::SearchCancelledText);
    EXPECT_FALSE(IsWindow(progress));
    PostMessageW(box, WM_COMMAND, IDOK, 0);
    HWND list = program.control("ListView1");
    EXPECT_TRUE(waitFor([&] {
        return send(list, LVM_GETITEMCOUNT) == 2 && IsWindowEnabled(form1);
    })) << send(list, LVM_GETITEMCOUNT);
}

// "Export List To Excel" pressed on the built-in hosts: the message of the spreadsheet
// program's hand-over once it shows (the test's prefix has no program for .xlsx files), or
// nullptr.
HWND exportOnTheBuiltInHosts(const ProgramThread& program) {
    click(program.control("Command2"));
    return waitForMessageBox(win::wide(host::WorkbookHost::kApplicationName));
}

std::vector<std::filesystem::path> filesIn(const std::filesystem::path& folder) {
    std::vector<std::filesystem::path> files;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        files.push_back(entry.path());
    return files;
}

// What the hand-over says of a workbook saved into `file` where no program opens it.
std::string noSpreadsheetProgramText(const std::string& workbook,
                                     const std::filesystem::path& file) {
    return host::noSpreadsheetProgramText(
        workbook, win::narrow(std::filesystem::absolute(file).make_preferred().wstring()));
}

// The rows of the results list as they show, the header first, one line each with the
// cells separated by tabs.
std::string listRows(HWND list) {
    HWND header = reinterpret_cast<HWND>(send(list, LVM_GETHEADER));
    const int columns = static_cast<int>(send(header, HDM_GETITEMCOUNT));
    std::string out;
    for (int c = 0; c < columns; ++c) {
        wchar_t caption[128] = {};
        LVCOLUMNW column{};
        column.mask = LVCF_TEXT;
        column.pszText = caption;
        column.cchTextMax = 128;
        send(list, LVM_GETCOLUMNW, static_cast<WPARAM>(c), reinterpret_cast<LPARAM>(&column));
        out += (c ? "\t" : "") + win::narrow(caption);
    }
    out += "\n";
    const int rows = static_cast<int>(send(list, LVM_GETITEMCOUNT));
    for (int r = 0; r < rows; ++r) {
        for (int c = 0; c < columns; ++c)
            out += (c ? "\t" : "") + itemText(list, r, c);
        out += "\n";
    }
    return out;
}

TEST(MainWindowTest, AnExportOnTheBuiltInHostsIsSavedAndTheMessageNamesItWithoutASpreadsheet) {
    // The test's prefix has no program for .xlsx files: the shell's "open" finds none.
    const std::filesystem::path exports =
        std::filesystem::path(win::wide(PINMARK_TEST_FILES_DIR)) / L"exports";
    std::filesystem::remove_all(exports);
    ProgramThread program({sampleDrawing()}, [&](win::Program& p) { p.workbookFolder = exports; });
    HWND form1 = program.form1();
    ASSERT_TRUE(program.shown());
    ASSERT_NO_FATAL_FAILURE(placeMarks(program, 2));
    HWND list = program.list();
    ASSERT_TRUE(program.searched(2));

    HWND box = exportOnTheBuiltInHosts(program);
    ASSERT_NE(box, nullptr);
    const std::vector<std::filesystem::path> saved = filesIn(exports);
    ASSERT_EQ(saved.size(), 1u);
    const std::string name = win::narrow(saved[0].filename().wstring());
    // Book1 is the empty workbook the spreadsheet opens with; the export's is Book2.
    EXPECT_EQ(name.rfind("Book2-", 0), 0u) << name;
    EXPECT_EQ(saved[0].extension(), L".xlsx");
    EXPECT_EQ(messageText(box), noSpreadsheetProgramText("Book2", saved[0]));
    wintest::saveWindowPicture(box, picturesDir() + "/export-no-spreadsheet.png");
    ASSERT_TRUE(answered(box, IDOK, form1));
    EXPECT_EQ(findMessageBox(win::wide(host::WorkbookHost::kApplicationName)), nullptr);

    // The rows as the list shows them, beside the workbook: the test run reads the workbook
    // back (openpyxl) and compares.
    std::ofstream(exports / L"expected-rows.tsv", std::ios::binary) << listRows(list);
    // The workbook is saved: closing the program offers only the changed drawing (which the
    // test's answers leave unsaved).
}

std::vector<std::string> columnTexts(HWND list, int column) {
    std::vector<std::string> texts;
    for (int r = 0; r < static_cast<int>(send(list, LVM_GETITEMCOUNT)); ++r)
        texts.push_back(itemText(list, r, column));
    return texts;
}

std::vector<HTREEITEM> treeChildren(HWND tree, HTREEITEM parent) {
    std::vector<HTREEITEM> children;
    auto item = reinterpret_cast<HTREEITEM>(send(
        tree, TVM_GETNEXTITEM, parent ? TVGN_CHILD : TVGN_ROOT, reinterpret_cast<LPARAM>(parent)));
    while (item) {
        children.push_back(item);
        item = reinterpret_cast<HTREEITEM>(
            send(tree, TVM_GETNEXTITEM, TVGN_NEXT, reinterpret_cast<LPARAM>(item)));
    }
    return children;
}

TEST(MainWindowTest, AllDrawingsAreSearchedEveryColumnSortsBothWaysAndTheTreeIsForLookingOnly) {
    const std::filesystem::path files(win::wide(PINMARK_TEST_FILES_DIR));
    std::filesystem::create_directories(files);
    const std::filesystem::path second = files / L"other-drawing.dxf";
    ASSERT_TRUE(CopyFileW(win::wide(sampleDrawing()).c_str(), second.c_str(), FALSE))
        << GetLastError();
    ProgramThread program({win::narrow(second.wstring()), sampleDrawing()});
    HWND form1 = program.form1();
    ASSERT_TRUE(program.shown());
    ASSERT_NO_FATAL_FAILURE(placeMarks(program, 3));
    HWND list = program.control("ListView1");
    HWND tree = program.control("TreeView1");

    // The active drawing alone, then every open drawing: the tree has a node for each drawing
    // searched.
    ASSERT_TRUE(program.searched(3));
    ASSERT_TRUE(waitFor([&] { return treeChildren(tree, nullptr).size() == 1; }));
    click(program.control("OptionSearchWindow"));
    ASSERT_TRUE(waitFor(
        [&] { return send(program.control("OptionSearchWindow"), BM_GETCHECK) == BST_CHECKED; }));
    click(program.control("Command3"));
    ASSERT_TRUE(waitFor([&] { return treeChildren(tree, nullptr).size() == 2; }))
        << treeChildren(tree, nullptr).size();
    EXPECT_EQ(send(list, LVM_GETITEMCOUNT), 3);

    // Each column a user can click sorts up, then down: the same texts the other way round.
    for (int c = 0; c < static_cast<int>(std::size(ResultColumns)); ++c) {
        if (ResultColumns[c].width == 0) continue;  // no header to click
        SCOPED_TRACE(std::string(ResultColumns[c].caption));
        clickHeader(list, c);
        ASSERT_TRUE(waitFor([&] { return sortArrow(list, c) == HDF_SORTUP; }))
            << sortArrow(list, c);
        const std::vector<std::string> up = columnTexts(list, c);
        for (int other = 0; other < static_cast<int>(std::size(ResultColumns)); ++other)
            if (other != c) {
                EXPECT_EQ(sortArrow(list, other), 0) << other;
            }
        clickHeader(list, c);
        ASSERT_TRUE(waitFor([&] { return sortArrow(list, c) == HDF_SORTDOWN; }));
        EXPECT_EQ(columnTexts(list, c), std::vector<std::string>(up.rbegin(), up.rend()));
    }

    // A double-click on a mark's node in the tree does nothing but what the tree does itself:
    // no dialog, no message.
    const std::vector<HTREEITEM> drawings = treeChildren(tree, nullptr);
    HTREEITEM mark = nullptr;
    for (HTREEITEM drawing : drawings)
        for (HTREEITEM layout : treeChildren(tree, drawing))
            if (!mark && !treeChildren(tree, layout).empty()) mark = treeChildren(tree, layout)[0];
    ASSERT_NE(mark, nullptr);
    send(tree, TVM_ENSUREVISIBLE, 0, reinterpret_cast<LPARAM>(mark));
    RECT node{};
    std::memcpy(&node, &mark, sizeof mark);  // the item goes in where the rectangle comes back
    ASSERT_TRUE(send(tree, TVM_GETITEMRECT, TRUE, reinterpret_cast<LPARAM>(&node)));
    const LPARAM at = MAKELPARAM((node.left + node.right) / 2, (node.top + node.bottom) / 2);
    PostMessageW(tree, WM_LBUTTONDOWN, MK_LBUTTON, at);
    PostMessageW(tree, WM_LBUTTONUP, 0, at);
    PostMessageW(tree, WM_LBUTTONDBLCLK, MK_LBUTTON, at);
    PostMessageW(tree, WM_LBUTTONUP, 0, at);
    // Once the tree has answered the clicks (a message sent after them comes back after them).
    send(tree, WM_NULL);
    send(form1, WM_NULL);
    EXPECT_EQ(FindWindowW(win::Form2Class, nullptr), nullptr);
    EXPECT_EQ(findMessageBox(win::ProgramTitle), nullptr);
    EXPECT_TRUE(IsWindowEnabled(form1));

    // The visibility box: the dialog shows a visible mark ticked; unticked and UPDATE, the
    // mark is hidden, which the next search lists and the dialog shows.
    send(list, LVM_SCROLL, static_cast<WPARAM>(-100000), 0);  // back to the first columns
    const int visible = 9;
    ASSERT_EQ(ResultColumns[visible].caption, "Visible");
    const std::string note = itemText(list, 0, 4);
    const std::string shownBefore = itemText(list, 0, visible);
    HWND form2 = openDialog(list, 0);
    ASSERT_NE(form2, nullptr);
    HWND box = GetDlgItem(form2, win::form2ControlId("Check1"));
    EXPECT_EQ(send(box, BM_GETCHECK), BST_CHECKED);
    click(box);
    ASSERT_TRUE(waitFor([&] { return send(box, BM_GETCHECK) == BST_UNCHECKED; }));
    click(GetDlgItem(form2, win::form2ControlId("Command1")));
    ASSERT_TRUE(waitFor([&] { return !IsWindow(form2) && IsWindowEnabled(form1); }));
    click(program.control("Command3"));
    int row = -1;
    ASSERT_TRUE(waitFor([&] {
        if (send(list, LVM_GETITEMCOUNT) != 3) return false;
        for (int r = 0; r < 3; ++r)
            if (itemText(list, r, 4) == note && itemText(list, r, visible) != shownBefore) row = r;
        return row >= 0;
    })) << shownBefore;
    form2 = openDialog(list, row);
    ASSERT_NE(form2, nullptr);
    EXPECT_EQ(send(GetDlgItem(form2, win::form2ControlId("Check1")), BM_GETCHECK), BST_UNCHECKED);
    PostMessageW(form2, WM_CLOSE, 0, 0);
    ASSERT_TRUE(waitFor([&] { return !IsWindow(form2) && IsWindowEnabled(form1); }));
}

// The export's progress window, held at the first step it is told until the test lets the
// export go on.
class HeldExportProgress : public app::ExportProgress {
  public:
    explicit HeldExportProgress(app::ExportProgress* shown) : shown_(shown) {}
    void exporting(int row, int rowCount) override {
        shown_->exporting(row, rowCount);
        std::unique_lock<std::mutex> lock(mutex_);
        if (held_) return;
        heldAt = row;
        held_ = true;
        changed_.notify_all();
        changed_.wait_for(lock, 20s, [&] { return released_; });
    }
    bool waitHeld() {
        std::unique_lock<std::mutex> lock(mutex_);
        return changed_.wait_for(lock, 20s, [&] { return held_; });
    }
    void release() {
        const std::lock_guard<std::mutex> lock(mutex_);
        released_ = true;
        changed_.notify_all();
    }

    int heldAt = 0;

  private:
    app::ExportProgress* shown_;
    std::mutex mutex_;
    std::condition_variable changed_;
    bool held_ = false;
    bool released_ = false;
};

TEST(MainWindowTest, AnExportShowsItsProgressWithoutCancelAndGoesIntoTheRunningSpreadsheet) {
    const std::filesystem::path exports =
        std::filesystem::path(win::wide(PINMARK_TEST_FILES_DIR)) / L"exports-running";
    std::filesystem::remove_all(exports);
    std::shared_ptr<HeldExportProgress> held;
    ProgramThread program({sampleDrawing()}, [&](win::Program& p) {
        p.workbookFolder = exports;
        // The user's spreadsheet is running, with its empty workbook.
        p.workbookHost()->startRunning(1);
        // The window shows from the first row on.
        p.form().exportPace().setDelay(0);
        held = std::make_shared<HeldExportProgress>(p.form().exportProgress);
        p.form().exportProgress = held.get();
    });
    HWND form1 = program.form1();
    ASSERT_TRUE(program.shown());
    ASSERT_NO_FATAL_FAILURE(placeMarks(program, 3));
    ASSERT_TRUE(program.searched(3));

    click(program.control("Command2"));
    ASSERT_TRUE(held->waitHeld());
    HWND progress = FindWindowW(win::ProgressClass, nullptr);
    ASSERT_NE(progress, nullptr);
    EXPECT_TRUE(IsWindowVisible(progress));
    EXPECT_EQ(textOf(progress), app::ExportProgressTitle);
    EXPECT_EQ(textOf(GetDlgItem(progress, win::ProgressTextId)),
              app::exportProgressText(held->heldAt, 3));
    EXPECT_EQ(GetWindow(progress, GW_OWNER), form1);
    EXPECT_FALSE(IsWindowEnabled(form1));
    // An export cannot be stopped: it has no Cancel, and Esc and the close box leave it going.
    EXPECT_EQ(GetDlgItem(progress, IDCANCEL), nullptr);
    wintest::saveWindowPicture(progress, picturesDir() + "/export-progress.png");
    PostMessageW(progress, WM_KEYDOWN, VK_ESCAPE, 1);
    PostMessageW(progress, WM_COMMAND, IDCANCEL, 0);
    PostMessageW(progress, WM_CLOSE, 0, 0);
    held->release();

    // The export goes into a new workbook of the running spreadsheet, which is saved and
    // offered to the spreadsheet program (none here): the progress window has gone.
    HWND box = waitForMessageBox(win::wide(host::WorkbookHost::kApplicationName));
    ASSERT_NE(box, nullptr);
    EXPECT_FALSE(IsWindow(progress));
    const std::vector<std::filesystem::path> saved = filesIn(exports);
    ASSERT_EQ(saved.size(), 1u);
    EXPECT_EQ(win::narrow(saved[0].filename().wstring()).rfind("Book2-", 0), 0u);
    EXPECT_EQ(messageText(box), noSpreadsheetProgramText("Book2", saved[0]));
    ASSERT_TRUE(answered(box, IDOK, form1));
}

// The saved workbook written again with one cell of the list changed, as a spreadsheet
// program saves an edit: every cell as the text it holds, the kept sheet hidden. `added`
// rows more, copies of the first with IDs the workbook was not written with, are refused.
void saveEdited(const std::filesystem::path& from, const std::filesystem::path& to,
                const std::string& attribute, const std::string& caption, const std::string& value,
                int added = 0) {
    const host::XlsxBook book = host::readXlsx(win::narrow(from.wstring()));
    host::Workbook edited("edited");
    for (std::size_t k = 0; k < book.sheets.size(); ++k) {
        const host::XlsxSheet& sheet = book.sheets[k];
        host::Worksheet& target =
            k == 0 ? *edited.activeSheet() : *edited.addSheet(edited.sheets().size());
        edited.renameSheet(target, sheet.name);
        target.setNumberFormat(host::Region::all(), "@");
        std::int32_t column = 0, attributeColumn = 0, idColumn = 0;
        for (const auto& [c, cell] : sheet.rows.begin()->second) {
            if (cell.toText() == caption) column = c;
            if (cell.toText() == "Attr. Value") attributeColumn = c;
            if (cell.toText() == "ID") idColumn = c;
        }
        for (const auto& [r, cells] : sheet.rows)
            for (const auto& [c, cell] : cells) {
                const bool mark = k == 0 && r > 1 && c == column &&
                                  sheet.cell(r, attributeColumn)->toText() == attribute;
                target.setValue(r, c, automation::Variant(mark ? value : cell.toText()));
            }
        if (k != 0) continue;
        const std::int32_t last = sheet.rows.rbegin()->first;
        for (int n = 1; n <= added; ++n)
            for (const auto& [c, cell] : sheet.rows.at(2))
                target.setValue(last + n, c,
                                automation::Variant(c == idColumn ? std::to_string(900000 + n)
                                                                  : cell.toText()));
    }
    edited.setSheetVisibility(*edited.sheets().back(), host::kSheetHidden);
    edited.saveAs(win::narrow(to.wstring()));
}

// The apply's report window of this process, once it shows.
HWND findApplyReport() {
    HWND found = nullptr;
    while ((found = FindWindowExW(nullptr, found, win::ApplyReportClass, nullptr))) {
        DWORD owner = 0;
        GetWindowThreadProcessId(found, &owner);
        if (owner == GetCurrentProcessId() && IsWindowVisible(found)) return found;
    }
    return nullptr;
}

// The whole text of a text box, its line breaks as "\n".
std::string boxText(HWND box) {
    DWORD_PTR length = 0;
    SendMessageTimeoutW(box, WM_GETTEXTLENGTH, 0, 0, SMTO_ABORTIFHUNG, 5000, &length);
    std::wstring buffer(length + 1, L'\0');
    DWORD_PTR copied = 0;
    SendMessageTimeoutW(box, WM_GETTEXT, buffer.size(), reinterpret_cast<LPARAM>(buffer.data()),
                        SMTO_ABORTIFHUNG, 5000, &copied);
    buffer.resize(copied);
    std::string text;
    for (const char c : win::narrow(buffer))
        if (c != '\r') text += c;
    return text;
}

// The export of `marks` marks placed in the sample, saved in `exports`, and its workbook.
std::filesystem::path exportMarks(ProgramThread& program, const std::filesystem::path& exports,
                                  int marks) {
    placeMarks(program, marks);
    EXPECT_TRUE(program.searched(marks));
    HWND box = exportOnTheBuiltInHosts(program);
    EXPECT_NE(box, nullptr);
    if (box) {
        EXPECT_TRUE(answered(box, IDOK, program.form1()));
    }
    for (const auto& entry : std::filesystem::directory_iterator(exports))
        if (entry.path().filename().wstring().rfind(L"Book2-", 0) == 0) return entry.path();
    ADD_FAILURE() << "the export saved no workbook";
    return {};
}

// The program on the sample, its exports saved in a fresh folder of this name under the test
// files, and its apply taking the workbook edited.xlsx from that folder.
struct ApplyingProgram {
    explicit ApplyingProgram(const wchar_t* folder)
        : exports(freshFolder(folder)),
          edited(exports / L"edited.xlsx"),
          program({sampleDrawing()}, [this](win::Program& p) {
              p.workbookFolder = exports;
              p.form().chooseWorkbook = [path = edited]() -> std::optional<std::string> {
                  return win::narrow(path.wstring());
              };
          }) {}

    static std::filesystem::path freshFolder(const wchar_t* name) {
        const std::filesystem::path folder =
            std::filesystem::path(win::wide(PINMARK_TEST_FILES_DIR)) / name;
        std::filesystem::remove_all(folder);
        std::filesystem::create_directories(folder);
        return folder;
    }

    const std::filesystem::path exports;
    const std::filesystem::path edited;
    ProgramThread program;
};

TEST(MainWindowTest, AnEditedWorkbookIsAppliedFromTheExportButtonsMenu) {
    ApplyingProgram applying(L"exports-apply");
    ProgramThread& program = applying.program;
    const std::filesystem::path& edited = applying.edited;
    ASSERT_TRUE(program.shown());
    const std::filesystem::path saved = exportMarks(program, applying.exports, 2);
    ASSERT_FALSE(saved.empty());
    saveEdited(saved, edited, "+100.50", "xData String", "edited");
    HWND form1 = program.form1();

    // The command of the export button's menu; the report in a window of its own, modal over
    // the main window, closed by its Close button and by Enter.
    for (const char* expected : {"1 applied, 1 unchanged, 0 conflicts, 0 refused\n",
                                 "0 applied, 2 unchanged, 0 conflicts, 0 refused\n"}) {
        PostMessageW(form1, WM_COMMAND, MAKEWPARAM(win::MainWindow::ApplyWorkbookCommand, 0), 0);
        HWND window = nullptr;
        ASSERT_TRUE(waitFor([&] { return (window = findApplyReport()) != nullptr; }));
        EXPECT_EQ(textOf(window), "Apply Workbook");
        EXPECT_EQ(GetWindow(window, GW_OWNER), form1);
        EXPECT_FALSE(IsWindowEnabled(form1));
        HWND shown = GetDlgItem(window, win::ApplyReportTextId);
        HWND close = GetDlgItem(window, win::ApplyReportCloseId);
        const std::string report = boxText(shown);
        EXPECT_EQ(report.rfind("Workbook: " + win::narrow(edited.wstring()) + "\n", 0), 0u)
            << report;
        EXPECT_NE(report.find(expected), std::string::npos) << report;
        if (std::string(expected).starts_with("1 applied")) {
            EXPECT_NE(report.find("site-plan.dxf, layout Model, handle "), std::string::npos)
                << report;
            EXPECT_NE(report.find(": xData String \"note 2\" -> \"edited\"\n"), std::string::npos)
                << report;
            EXPECT_NE(report.find(app::Form1::AppliedUnsavedText), std::string::npos) << report;

            // As big as the Linux program's report at the display's dots per inch, resizable
            // without a maximize box, centred on the main window where the screen has room.
            const UINT dpi = win::dpiOf(window);
            const auto px = [dpi](int pixels) { return MulDiv(pixels, static_cast<int>(dpi), 96); };
            RECT inside{}, outer{}, owner{}, work{};
            GetClientRect(window, &inside);
            EXPECT_EQ(inside.right, px(win::ApplyReportWindow::Width));
            EXPECT_EQ(inside.bottom, px(win::ApplyReportWindow::Height));
            const LONG style = GetWindowLongW(window, GWL_STYLE);
            EXPECT_TRUE(style & WS_THICKFRAME);
            EXPECT_FALSE(style & (WS_MAXIMIZEBOX | WS_MINIMIZEBOX));
            GetWindowRect(window, &outer);
            GetWindowRect(form1, &owner);
            SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
            const LONG width = outer.right - outer.left, height = outer.bottom - outer.top;
            EXPECT_EQ(outer.left,
                      std::max(work.left, std::min((owner.left + owner.right - width) / 2,
                                                   work.right - width)));
            EXPECT_EQ(outer.top,
                      std::max(work.top, std::min((owner.top + owner.bottom - height) / 2,
                                                  work.bottom - height)));
            // A read-only box that scrolls down and wraps its lines, in the system's message
            // font; Close is the default button and has the focus.
            const LONG boxStyle = GetWindowLongW(shown, GWL_STYLE);
            for (const LONG flag : {ES_MULTILINE, ES_READONLY, WS_VSCROLL, WS_TABSTOP})
                EXPECT_TRUE(boxStyle & flag) << std::hex << flag;
            EXPECT_FALSE(boxStyle & (WS_HSCROLL | ES_AUTOHSCROLL));
            LOGFONTW font{};
            GetObjectW(reinterpret_cast<HFONT>(send(shown, WM_GETFONT)), sizeof font, &font);
            const LOGFONTW message = com::messageLogFont(dpi);
            EXPECT_EQ(std::wstring(font.lfFaceName), std::wstring(message.lfFaceName));
            EXPECT_EQ(font.lfHeight, message.lfHeight);
            EXPECT_EQ(text(close), "Close");
            EXPECT_TRUE(GetWindowLongW(close, GWL_STYLE) & BS_DEFPUSHBUTTON);
            EXPECT_EQ(focusOf(window), close);
            wintest::saveWindowPicture(window, picturesDir() + "/apply-report.png");
            click(close);
        } else {
            PostMessageW(shown, WM_KEYDOWN, VK_RETURN, 1);
        }
        ASSERT_TRUE(waitFor([&] { return !IsWindow(window) && IsWindowEnabled(form1); }));
        EXPECT_EQ(findMessageBox(L"Apply Workbook"), nullptr);
    }

    // A file that is no workbook says so in a message.
    std::ofstream(edited, std::ios::binary | std::ios::trunc) << "Drawing File Name;Handle\n";
    PostMessageW(form1, WM_COMMAND, MAKEWPARAM(win::MainWindow::ApplyWorkbookCommand, 0), 0);
    HWND box = waitForMessageBox(L"Apply Workbook");
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(messageText(box).rfind("The workbook could not be applied.\n\n", 0), 0u)
        << messageText(box);
    EXPECT_EQ(findApplyReport(), nullptr);
    ASSERT_TRUE(answered(box, IDOK, form1));
}

// A report of hundreds of lines stays on the screen: its box scrolls down to the last line,
// the window takes a new size with the box and the button following, Tab goes between the
// box and Close, and Esc closes it.
TEST(MainWindowTest, ALongApplyReportScrollsInItsWindow) {
    ApplyingProgram applying(L"exports-long-report");
    ASSERT_TRUE(applying.program.shown());
    HWND form1 = applying.program.form1();
    const std::filesystem::path saved = exportMarks(applying.program, applying.exports, 1);
    ASSERT_FALSE(saved.empty());
    constexpr int Added = 200;
    saveEdited(saved, applying.edited, "+100.50", "xData String", "edited", Added);

    PostMessageW(form1, WM_COMMAND, MAKEWPARAM(win::MainWindow::ApplyWorkbookCommand, 0), 0);
    HWND window = nullptr;
    ASSERT_TRUE(waitFor([&] { return (window = findApplyReport()) != nullptr; }));
    HWND shown = GetDlgItem(window, win::ApplyReportTextId);
    const std::string report = boxText(shown);
    EXPECT_NE(
        report.find("1 applied, 0 unchanged, 0 conflicts, " + std::to_string(Added) + " refused\n"),
        std::string::npos)
        << report.substr(report.size() > 2000 ? report.size() - 2000 : 0);
    EXPECT_NE(report.find("the row's ID \"900200\" is not among the rows"), std::string::npos);
    const auto lines = send(shown, EM_GETLINECOUNT);
    EXPECT_GT(lines, Added);
    EXPECT_EQ(send(shown, EM_GETFIRSTVISIBLELINE), 0);
    SCROLLINFO bar{};
    bar.cbSize = sizeof bar;
    bar.fMask = SIF_ALL;
    ASSERT_TRUE(GetScrollInfo(shown, SB_VERT, &bar));
    EXPECT_GT(bar.nMax - bar.nMin + 1, static_cast<int>(bar.nPage) * 4)
        << "the text is many times the box's height";
    wintest::saveWindowPicture(window, picturesDir() + "/apply-report-long.png");
    send(shown, WM_VSCROLL, SB_BOTTOM);
    const auto first = send(shown, EM_GETFIRSTVISIBLELINE);
    EXPECT_GT(first, Added / 2);
    RECT box{};
    GetClientRect(shown, &box);
    const LRESULT lastChar =
        send(shown, EM_CHARFROMPOS, 0, MAKELPARAM(box.right / 2, box.bottom - 2));
    EXPECT_GE(HIWORD(lastChar), lines - 2) << "the last lines are in sight";

    // Resized by the user: the box fills it, the button stays at its corner.
    RECT closeBefore = placeIn(GetDlgItem(window, win::ApplyReportCloseId), window);
    RECT inside{};
    GetClientRect(window, &inside);
    RECT outer{};
    GetWindowRect(window, &outer);
    SetWindowPos(window, nullptr, 0, 0, outer.right - outer.left + 100,
                 outer.bottom - outer.top + 60, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    RECT larger{};
    GetClientRect(window, &larger);
    ASSERT_EQ(larger.right - inside.right, 100);
    const RECT closeAfter = placeIn(GetDlgItem(window, win::ApplyReportCloseId), window);
    EXPECT_EQ(closeAfter.left - closeBefore.left, 100);
    EXPECT_EQ(closeAfter.top - closeBefore.top, 60);
    RECT grown{};
    GetClientRect(shown, &grown);
    EXPECT_EQ(grown.right - box.right, 100);
    EXPECT_EQ(grown.bottom - box.bottom, 60);

    // Tab goes from Close to the text and back, as in any dialog; Esc in the text closes it.
    HWND close = GetDlgItem(window, win::ApplyReportCloseId);
    ASSERT_EQ(focusOf(window), close);
    for (HWND next : {shown, close, shown}) {
        key(window, VK_TAB);
        ASSERT_TRUE(waitFor([&] { return focusOf(window) == next; }));
    }
    key(window, VK_ESCAPE);
    ASSERT_TRUE(waitFor([&] { return !IsWindow(window) && IsWindowEnabled(form1); }));
}

TEST(MainWindowTest, AnExportWithoutASpreadsheetAndTheFeedbackLinkWithoutAMailProgramSaySo) {
    ProgramThread program({sampleDrawing()},
                          [](win::Program& p) { p.workbookHost()->setInstalled(false); });
    HWND form1 = program.form1();
    ASSERT_TRUE(program.shown());
    ASSERT_NO_FATAL_FAILURE(placeMarks(program, 1));
    ASSERT_TRUE(program.searched(1));
    click(program.control("Command2"));
    HWND box = waitForMessageBox(win::ProgramTitle);
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(messageText(box), excel::kExcelMissingMessage);
    ASSERT_TRUE(answered(box, IDOK, form1));
    EXPECT_EQ(findMessageBox(win::wide(host::WorkbookHost::kApplicationName)), nullptr);

    // The test run's prefix has no program for "mailto:" links: the message gives the address.
    HWND feedback = program.control("Label10");
    RECT place{};
    GetClientRect(feedback, &place);
    const LPARAM at = MAKELPARAM(place.right / 2, place.bottom / 2);
    PostMessageW(feedback, WM_LBUTTONDOWN, MK_LBUTTON, at);
    PostMessageW(feedback, WM_LBUTTONUP, 0, at);
    box = waitForMessageBox(win::ProgramTitle);
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(messageText(box), std::string(app::Form1::NoMailProgramText) +
                                    "\n\nPlease write to " + std::string(app::FeedbackAddress) +
                                    ".");
    wintest::saveWindowPicture(box, picturesDir() + "/feedback-no-mail-program.png");
    ASSERT_TRUE(answered(box, IDOK, form1));
}

TEST(MainWindowTest, AMarkOfEachKindIsAddedAtItsScriptedPointAndListed) {
    ProgramThread program({sampleDrawing()});
    HWND form1 = program.form1();
    ASSERT_TRUE(program.shown());
    click(program.control("Command5"));
    ASSERT_TRUE(
        waitFor([&] { return IsWindowEnabled(program.control("CommandAddBlock")) != FALSE; }));
    HWND kinds = program.control("ComboBlkNames");
    HWND value = program.control("TextAttributeValue");
    std::set<std::string> expected;
    for (std::size_t k = 0; k < acad::BlockKinds.size(); ++k) {
        const acad::BlockKind& kind = acad::BlockKinds[k];
        SCOPED_TRACE(std::string(kind.blockName));
        // Sent, not posted: the kind's rule has set the attribute box when it returns.
        send(kinds, CB_SETCURSEL, k);
        send(form1, WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(kinds), CBN_SELCHANGE),
             reinterpret_cast<LPARAM>(kinds));
        const bool typed = kind.source == acad::AttributeSource::Typed;
        ASSERT_TRUE(waitFor(
            [&] { return ((GetWindowLongPtrW(value, GWL_STYLE) & ES_READONLY) == 0) == typed; }));
        std::string attribute = "+12.25";  // the elevation: the picked point's Z, signed
        if (typed) {
            attribute = "V-" + std::to_string(k);
            send(value, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(win::wide(attribute).c_str()));
        }
        expected.insert(std::string(kind.blockName) + "|" + attribute);
        program.picker->pushPoint(5.0 * static_cast<double>(k), 7.5, 12.25);
        click(program.control("CommandAddBlock"));
        ASSERT_TRUE(waitFor([&] {
            return program.picker->pending() == 0 && IsWindowVisible(form1) != FALSE;
        })) << messageText(anyMessageBox(GetCurrentProcessId()))
            << "|" << text(value);
        ASSERT_TRUE(waitFor([&] {
            return text(program.control("LabelLastPoint")) ==
                   "(" + std::to_string(5 * k) + ".00;7.50;12.25)";
        })) << text(program.control("LabelLastPoint"));
        EXPECT_EQ(findMessageBox(win::ProgramTitle), nullptr);
    }
    HWND list = program.list();
    ASSERT_TRUE(program.searched(5));
    std::set<std::string> listed;
    for (int r = 0; r < 5; ++r)
        listed.insert(itemText(list, r, 1) + "|" + itemText(list, r, 2));
    EXPECT_EQ(listed, expected);
}

TEST(MainWindowTest, TabAndEnterReachAndPressRefreshAndWrongNumbersAreMarkedInTheirBoxes) {
    ProgramThread program({sampleDrawing()});
    HWND form1 = program.form1();
    ASSERT_TRUE(program.shown());
    ASSERT_TRUE(waitFor([&] { return focusOf(form1) == program.control("ComboBlkNames"); }));
    // Ten presses of Tab go from the block kinds down to "Check AutoCAD - Refresh"; Enter
    // presses it.
    for (int i = 0; i < 10; ++i) {
        HWND before = focusOf(form1);
        key(form1, VK_TAB);
        ASSERT_TRUE(waitFor([&] { return focusOf(form1) != before; })) << i;
    }
    ASSERT_EQ(focusOf(form1), program.control("Command5"));
    key(form1, VK_RETURN);
    ASSERT_TRUE(
        waitFor([&] { return text(program.control("LabelActiveFile")) == "site-plan.dxf"; }));
    ASSERT_TRUE(
        waitFor([&] { return IsWindowEnabled(program.control("CommandAddBlock")) != FALSE; }));

    // A kind with a typed value: the attribute box opens for typing, empty.
    HWND kinds = program.control("ComboBlkNames");
    HWND value = program.control("TextAttributeValue");
    send(kinds, CB_SETCURSEL, 1);
    PostMessageW(form1, WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(kinds), CBN_SELCHANGE),
                 reinterpret_cast<LPARAM>(kinds));
    ASSERT_TRUE(waitFor([&] {
        return (GetWindowLongPtrW(value, GWL_STYLE) & ES_READONLY) == 0 && text(value).empty();
    }));
    send(value, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(L"P-12"));
    EXPECT_TRUE(waitFor([&] { return text(program.control("LabelxDataAttribute")) == "P-12"; }));

    // A number box with what is no number is marked, and nothing is placed.
    program.picker->pushPoint(1, 2, 3);
    const struct {
        const char* box;
        const wchar_t* typed;
        const char* marked;
    } wrong[] = {{"TextxDataDouble", L"1.2.3", "ENTER VALID VALUE"},
                 {"TextxDataLong", L"12.5", "ENTER VALID VALUE"},
                 {"TextSCALE", L"0", "?0?"},
                 {"TextSCALE", L"x1", "?x1?"}};
    for (const auto& input : wrong) {
        SCOPED_TRACE(input.box);
        for (const char* box : {"TextxDataDouble", "TextxDataLong", "TextSCALE"})
            send(program.control(box), WM_SETTEXT, 0, reinterpret_cast<LPARAM>(L"1"));
        send(program.control(input.box), WM_SETTEXT, 0, reinterpret_cast<LPARAM>(input.typed));
        click(program.control("CommandAddBlock"));
        EXPECT_TRUE(waitFor([&] { return text(program.control(input.box)) == input.marked; }))
            << text(program.control(input.box));
        EXPECT_EQ(text(program.control("LabelLastPoint")), "-");
        EXPECT_EQ(findMessageBox(L"Tarvel Tools"), nullptr);
    }
    EXPECT_EQ(program.picker->pending(), 1u);
    // The picker's point is left; the test's drawing is never saved.
}

TEST(ProgramFileTest, CarriesItsManifestVersionIconCursorAndTreePictures) {
    HMODULE file = LoadLibraryExW(win::wide(PINMARK_EXE).c_str(), nullptr,
                                  LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
    ASSERT_NE(file, nullptr) << GetLastError();
    const auto resource = [&](LPCWSTR type, int id) -> std::string {
        HRSRC found = FindResourceW(file, MAKEINTRESOURCEW(id), type);
        if (!found) return {};
        HGLOBAL loaded = LoadResource(file, found);
        const auto* data = static_cast<const char*>(LockResource(loaded));
        return data ? std::string(data, SizeofResource(file, found)) : std::string();
    };
    const std::string manifest = resource(RT_MANIFEST, 1);
    EXPECT_NE(manifest.find("Microsoft.Windows.Common-Controls"), std::string::npos);
    EXPECT_NE(manifest.find("version=\"6.0.0.0\""), std::string::npos);
    EXPECT_NE(manifest.find("PerMonitorV2"), std::string::npos);
    for (int icon : {1, 11, 12, 13})
        EXPECT_FALSE(resource(RT_GROUP_ICON, icon).empty()) << icon;
    EXPECT_FALSE(resource(RT_GROUP_CURSOR, 2).empty());
    FreeLibrary(file);

    DWORD ignored = 0;
    const std::wstring path = win::wide(PINMARK_EXE);
    std::string version(GetFileVersionInfoSizeW(path.c_str(), &ignored), '\0');
    ASSERT_FALSE(version.empty());
    ASSERT_TRUE(
        GetFileVersionInfoW(path.c_str(), 0, static_cast<DWORD>(version.size()), version.data()));
    wchar_t* name = nullptr;
    UINT length = 0;
    ASSERT_TRUE(VerQueryValueW(version.data(), L"\\StringFileInfo\\040904B0\\ProductName",
                               reinterpret_cast<void**>(&name), &length));
    EXPECT_EQ(win::narrow(name), "Pinmark");
}

// Pinmark.exe as a user starts it: the process, its windows found by their class.
struct StartedProgram {
    PROCESS_INFORMATION process{};
    bool started = false;

    explicit StartedProgram(const std::wstring& arguments,
                            const std::wstring& program = win::wide(PINMARK_EXE)) {
        std::wstring command = L"\"" + program + L"\" " + arguments;
        STARTUPINFOW startup{};
        startup.cb = sizeof startup;
        started = CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr,
                                 nullptr, &startup, &process) != FALSE;
    }
    ~StartedProgram() {
        if (!started) return;
        if (WaitForSingleObject(process.hProcess, 0) == WAIT_TIMEOUT) {
            TerminateProcess(process.hProcess, 9);
            WaitForSingleObject(process.hProcess, 5000);
        }
        CloseHandle(process.hThread);
        CloseHandle(process.hProcess);
    }

    HWND window(const wchar_t* windowClass) const {
        HWND found = nullptr;
        while ((found = FindWindowExW(nullptr, found, windowClass, nullptr))) {
            DWORD owner = 0;
            GetWindowThreadProcessId(found, &owner);
            if (owner == process.dwProcessId) return found;
        }
        return nullptr;
    }

    // Once the process has ended, within half a minute.
    bool ended() const { return WaitForSingleObject(process.hProcess, 30000) == WAIT_OBJECT_0; }
    // The exit status of the ended process.
    DWORD exitStatus() const {
        DWORD status = STILL_ACTIVE;
        GetExitCodeProcess(process.hProcess, &status);
        return status;
    }

    // The main window once it is shown, or null when it is not within half a minute.
    HWND shownForm1() const {
        HWND form1 = nullptr;
        waitFor(
            [&] {
                form1 = window(win::Form1Class);
                return form1 && IsWindowVisible(form1);
            },
            30s);
        return form1 && IsWindowVisible(form1) ? form1 : nullptr;
    }
};

TEST(ProgramStartTest, RefreshWithAutoCADNotRegisteredShowsOneMessageAndEndsTheProgram) {
    StartedProgram program(L"--acad-progid Pinmark.Missing.Application");
    ASSERT_TRUE(program.started) << GetLastError();
    HWND form1 = program.shownForm1();
    ASSERT_NE(form1, nullptr);
    EXPECT_EQ(text(form1), Form1Caption);
    click(form1Control(form1, "Command5"));
    HWND box = waitForMessageBox(win::ProgramTitle, program.process.dwProcessId, 30s);
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(messageText(box), "AutoCAD was not installed or ActiveX property is not available");
    PostMessageW(box, WM_COMMAND, IDOK, 0);
    ASSERT_TRUE(program.ended());
    EXPECT_EQ(program.exitStatus(), 1u);
}

TEST(ProgramStartTest, OnComRefreshReachesTheDrawingApplicationAndShowsItsDrawing) {
    CLSID server{};
    if (FAILED(CLSIDFromProgID(L"AutoCAD.Application", &server)))
        GTEST_SKIP() << "no drawing application is registered (pinmark-com-server register)";
    StartedProgram program(L"");
    ASSERT_TRUE(program.started) << GetLastError();
    HWND form1 = program.shownForm1();
    ASSERT_NE(form1, nullptr);
    const auto control = [&](const char* name) { return form1Control(form1, name); };
    // Not running: the application is started, and its drawing, layout and layer are shown.
    click(control("Command5"));
    ASSERT_TRUE(waitFor([&] { return IsWindowEnabled(control("Command3")) != FALSE; }, 60s));
    EXPECT_NE(text(control("LabelActiveFile")), "-");
    EXPECT_NE(text(control("LabelActiveLayout")), "-");
    EXPECT_NE(text(control("LabelActiveLayer")), "-");
    EXPECT_EQ(anyMessageBox(program.process.dwProcessId), nullptr);
    // Running: a second refresh finds it and shows the same drawing.
    const std::string drawing = text(control("LabelActiveFile"));
    click(control("Command5"));
    std::this_thread::sleep_for(200ms);
    EXPECT_TRUE(waitFor([&] { return text(control("LabelActiveFile")) == drawing; }));
    PostMessageW(form1, WM_CLOSE, 0, 0);
    ASSERT_TRUE(program.ended());
    EXPECT_EQ(program.exitStatus(), 0u);
}

TEST(ProgramStartTest, BuiltInAsksForATypedPointAndOffersTheChangedDrawingAsItEnds) {
    const std::wstring drawing = win::wide(sampleDrawing());
    WIN32_FILE_ATTRIBUTE_DATA before{};
    ASSERT_TRUE(GetFileAttributesExW(drawing.c_str(), GetFileExInfoStandard, &before));
    StartedProgram program(L"--built-in \"" + drawing + L"\"");
    ASSERT_TRUE(program.started) << GetLastError();
    HWND form1 = program.shownForm1();
    ASSERT_NE(form1, nullptr);
    const auto control = [&](const char* name) { return form1Control(form1, name); };
    click(control("Command5"));
    ASSERT_TRUE(waitFor([&] { return IsWindowEnabled(control("CommandAddBlock")) != FALSE; }));

    // "Add" hides the main window and asks for the point.
    click(control("CommandAddBlock"));
    HWND prompt = nullptr;
    ASSERT_TRUE(waitFor([&] {
        prompt = program.window(com::PointPromptClass);
        return prompt && IsWindowVisible(prompt);
    }));
    EXPECT_FALSE(IsWindowVisible(form1));
    EXPECT_EQ(text(prompt), host::PointPromptTitle);
    EXPECT_EQ(text(GetDlgItem(prompt, com::PointPromptTextId)), acad::PickPrompt);
    HWND edit = GetDlgItem(prompt, com::PointPromptEditId);
    HWND error = GetDlgItem(prompt, com::PointPromptErrorId);
    EXPECT_FALSE(IsWindowVisible(error));
    // A text that is no point is refused in the window, which asks again.
    send(edit, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(L"12.5;40"));
    PostMessageW(edit, WM_KEYDOWN, VK_RETURN, 1);
    ASSERT_TRUE(waitFor([&] { return IsWindowVisible(error) != FALSE; }));
    EXPECT_EQ(text(error), host::InvalidPointText);
    EXPECT_TRUE(IsWindowVisible(prompt));
    wintest::saveWindowPicture(prompt, picturesDir() + "/point-prompt.png");
    send(edit, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(L" 12.5, 40 ,101.25"));
    PostMessageW(edit, WM_KEYDOWN, VK_RETURN, 1);
    ASSERT_TRUE(waitFor([&] { return !IsWindow(prompt) && IsWindowVisible(form1); }));
    EXPECT_TRUE(waitFor([&] { return text(control("LabelLastPoint")) == "(12.50;40.00;101.25)"; }))
        << text(control("LabelLastPoint"));

    // Esc ends the prompt without a point: nothing is placed, the window comes back.
    click(control("CommandAddBlock"));
    ASSERT_TRUE(waitFor([&] {
        prompt = program.window(com::PointPromptClass);
        return prompt && IsWindowVisible(prompt);
    }));
    PostMessageW(GetDlgItem(prompt, com::PointPromptEditId), WM_KEYDOWN, VK_ESCAPE, 1);
    ASSERT_TRUE(waitFor([&] { return !IsWindow(prompt) && IsWindowVisible(form1); }));
    EXPECT_EQ(text(control("LabelLastPoint")), "(12.50;40.00;101.25)");
    EXPECT_EQ(anyMessageBox(program.process.dwProcessId), nullptr);

    // The drawing changed: closing the program offers it; Don't Save leaves the file as it was.
    PostMessageW(form1, WM_CLOSE, 0, 0);
    HWND box = nullptr;
    ASSERT_TRUE(
        waitFor([&] { return (box = anyMessageBox(program.process.dwProcessId)) != nullptr; }));
    EXPECT_EQ(messageText(box), host::saveQuestion("site-plan.dxf"));
    PostMessageW(box, WM_COMMAND, IDNO, 0);
    ASSERT_TRUE(program.ended());
    EXPECT_EQ(program.exitStatus(), 0u);
    WIN32_FILE_ATTRIBUTE_DATA after{};
    ASSERT_TRUE(GetFileAttributesExW(drawing.c_str(), GetFileExInfoStandard, &after));
    EXPECT_EQ(CompareFileTime(&before.ftLastWriteTime, &after.ftLastWriteTime), 0);
}

TEST(ProgramStartTest, BuiltInOpensTheDrawingsNamedAndTellsOfOneThatCannotBeOpened) {
    StartedProgram program(L"--built-in \"" + win::wide(sampleDrawing()) + L"\" missing.dxf");
    ASSERT_TRUE(program.started) << GetLastError();
    HWND box = waitForMessageBox(win::ProgramTitle, program.process.dwProcessId, 30s);
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(messageText(box).rfind("This drawing could not be opened:\n\nmissing.dxf\n", 0), 0u)
        << messageText(box);
    PostMessageW(box, WM_COMMAND, IDOK, 0);
    HWND form1 = program.shownForm1();
    ASSERT_NE(form1, nullptr);
    // The drawing that opened is the active one.
    click(form1Control(form1, "Command5"));
    HWND activeFile = form1Control(form1, "LabelActiveFile");
    EXPECT_TRUE(waitFor([&] { return text(activeFile) == "site-plan.dxf"; })) << text(activeFile);
    PostMessageW(form1, WM_CLOSE, 0, 0);
    ASSERT_TRUE(program.ended());
    EXPECT_EQ(program.exitStatus(), 0u);
}

// What a GetPoint over COM answered: the point, or the call's failure.
struct PickAnswer {
    std::optional<std::array<double, 3>> point;
    std::string error;
};

// GetPoint of the running drawing host "Pinmark.DrawingHost", called over COM on a thread of
// its own (the call lasts until the point is typed).
std::future<PickAnswer> getPointOverCom(std::string prompt) {
    return std::async(std::launch::async, [prompt] {
        PickAnswer answer;
        try {
            com::ComRuntime runtime;
            automation::ObjectRef app;
            waitFor(
                [&] {
                    try {
                        app = runtime.getActive("Pinmark.DrawingHost");
                    } catch (const automation::Error&) {
                    }
                    return app != nullptr;
                },
                30s);
            if (!app) {
                answer.error = "the server is not running";
                return answer;
            }
            automation::ObjectRef utility =
                app->get("ActiveDocument").toObject()->get("Utility").toObject();
            const automation::Variant point =
                utility->call("GetPoint", {automation::Variant(), automation::Variant(prompt)});
            const auto& items = point.toArray().items;
            if (items.size() == 3)
                answer.point = {items[0].toDouble(), items[1].toDouble(), items[2].toDouble()};
        } catch (const automation::Error& error) {
            answer.error = error.text();
        }
        return answer;
    });
}

// Ends the drawing hosts that are running (one an earlier test's program started over COM may
// still be there, shown): the next one found is then the test's own. Returns what failed.
std::string quitRunningDrawingHosts() {
    return std::async(
               std::launch::async,
               [] {
                   com::ComRuntime runtime;
                   for (int i = 0; i < 5; ++i) {
                       automation::ObjectRef app;
                       try {
                           app = runtime.getActive("Pinmark.DrawingHost");
                       } catch (const automation::Error&) {
                           return std::string();
                       }
                       try {
                           app->call("Quit");
                       } catch (const automation::Error& error) {
                           return "Quit: " + error.text();
                       }
                   }
                   return std::string("the drawing host is still running after five Quit calls");
               })
        .get();
}

TEST(ComServerTest, AServerAUserStartedAsksForTheTypedPointOfAGetPointAndEscFailsTheCall) {
    ASSERT_EQ(quitRunningDrawingHosts(), "");
    // Started as a user starts it: without the test run's PINMARK_UNATTENDED.
    wchar_t unattended[16] = {};
    const bool had = GetEnvironmentVariableW(L"PINMARK_UNATTENDED", unattended, 16) > 0;
    SetEnvironmentVariableW(L"PINMARK_UNATTENDED", nullptr);
    StartedProgram server(L"--host drawing --lifetime 60", win::wide(PINMARK_COM_SERVER));
    if (had) SetEnvironmentVariableW(L"PINMARK_UNATTENDED", unattended);
    ASSERT_TRUE(server.started) << GetLastError();

    const auto promptShown = [&] {
        HWND prompt = nullptr;
        waitFor(
            [&] {
                prompt = server.window(com::PointPromptClass);
                return prompt && IsWindowVisible(prompt);
            },
            30s);
        return prompt && IsWindowVisible(prompt) ? prompt : nullptr;
    };
    std::future<PickAnswer> pick = getPointOverCom("Where is the mark?");
    HWND prompt = promptShown();
    if (!prompt && pick.wait_for(0s) == std::future_status::ready) {
        const PickAnswer early = pick.get();
        FAIL() << "no prompt; the call answered " << early.error;
    }
    ASSERT_NE(prompt, nullptr);
    EXPECT_EQ(text(prompt), host::PointPromptTitle);
    EXPECT_EQ(text(GetDlgItem(prompt, com::PointPromptTextId)), "Where is the mark?");
    HWND edit = GetDlgItem(prompt, com::PointPromptEditId);
    // A text that is no point is refused in the window, which asks again.
    send(edit, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(L"12,"));
    PostMessageW(edit, WM_KEYDOWN, VK_RETURN, 1);
    HWND error = GetDlgItem(prompt, com::PointPromptErrorId);
    ASSERT_TRUE(waitFor([&] { return IsWindowVisible(error) != FALSE; }));
    EXPECT_EQ(text(error), host::InvalidPointText);
    wintest::saveWindowPicture(prompt, picturesDir() + "/server-point-prompt.png");
    send(edit, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(L" 1.5, 2.5 ,-3"));
    PostMessageW(edit, WM_KEYDOWN, VK_RETURN, 1);
    ASSERT_EQ(pick.wait_for(30s), std::future_status::ready);
    PickAnswer answer = pick.get();
    EXPECT_EQ(answer.error, "");
    EXPECT_EQ(answer.point, (std::array<double, 3>{1.5, 2.5, -3}));
    EXPECT_TRUE(waitFor([&] { return !IsWindow(prompt); }));

    // Esc: the call fails as a cancelled pick does.
    pick = getPointOverCom("");
    prompt = promptShown();
    ASSERT_NE(prompt, nullptr);
    EXPECT_EQ(text(GetDlgItem(prompt, com::PointPromptTextId)), host::pointPromptText(""));
    PostMessageW(GetDlgItem(prompt, com::PointPromptEditId), WM_KEYDOWN, VK_ESCAPE, 1);
    ASSERT_EQ(pick.wait_for(30s), std::future_status::ready);
    answer = pick.get();
    EXPECT_FALSE(answer.point);
    EXPECT_EQ(answer.error.rfind("Point input cancelled by the user", 0), 0u) << answer.error;
}

}  // namespace
