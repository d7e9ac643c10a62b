// The results list and tree on screen (the virtual list view and the tree view over the
// control models) filled with 100,000 rows and sorted by a text column, against filling and
// sorting the control models alone, in one run; the ratio is printed at the end. Run it under
// Wine (on a display, or without one) or on Windows.
#include <windows.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "../results_fill.h"
#include "win/main_window.h"
#include "win/report_list.h"
#include "win/results_tree.h"

namespace {

using resultsbench::Controls;
using resultsbench::fillAndSort;
using resultsbench::kRows;

constexpr int kRounds = 5;

// The median of the rounds' times, in milliseconds.
double medianMs(const std::function<void()>& prepare, const std::function<void()>& run) {
    std::vector<double> times;
    for (int round = 0; round < kRounds; ++round) {
        prepare();
        const auto start = std::chrono::steady_clock::now();
        run();
        times.push_back(
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
                .count());
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

void pump() {
    MSG message{};
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
}

}  // namespace

int main() {
    win::registerWindowClasses();
    const views::Table results = resultsbench::makeResults();
    views::Table table;

    Controls alone;
    const double models = medianMs(
        [&] {
            table = results;
            alone.reset();
        },
        [&] { fillAndSort(alone.list, alone.tree, table, [] {}); });

    Controls shownControls;
    HWND window = CreateWindowExW(0, L"STATIC", L"Results", WS_OVERLAPPEDWINDOW, 0, 0, 600, 680,
                                  nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
    win::ReportList list(
        shownControls.list, [](const std::function<void()>& handler) { handler(); }, window, 1);
    win::ResultsTree tree(shownControls.tree, window, 2);
    list.place({4, 448, 593, 645}, static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT)),
               static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT)));
    tree.place({340, 4, 589, 421}, static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT)), 96);
    ShowWindow(window, SW_SHOWNOACTIVATE);
    pump();
    // The window shows each state as the program does: the controls take the new contents
    // and paint what is on screen.
    const auto shown = [&] {
        list.sync();
        tree.sync();
        RedrawWindow(list.handle(), nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
        RedrawWindow(tree.handle(), nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
    };
    const double windows = medianMs(
        [&] {
            table = results;
            shownControls.reset();
            list.suspend();
            tree.suspend();
            pump();
        },
        [&] { fillAndSort(shownControls.list, shownControls.tree, table, shown); });
    DestroyWindow(window);

    std::printf("%d rows filled and sorted, median of %d rounds\n", kRows, kRounds);
    std::printf("  control models alone:           %8.1f ms\n", models);
    std::printf("  the list and tree on screen:    %8.1f ms\n", windows);
    std::printf("Win32 list and tree against the control models alone: ratio %.2f (limit 1.50)\n",
                windows / models);
    return 0;
}
