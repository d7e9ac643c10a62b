#pragma once

#include <string_view>

namespace win {

// The control identifiers of the two windows, by the controls' names: the identifier a test
// or an accessibility tool finds a control by. 0 for a name the window does not have.
int form1ControlId(std::string_view name);
int form2ControlId(std::string_view name);

// The windows' classes, for finding them.
inline constexpr wchar_t Form1Class[] = L"PinmarkForm1";
inline constexpr wchar_t Form2Class[] = L"PinmarkForm2";
inline constexpr wchar_t ProgressClass[] = L"PinmarkProgress";
inline constexpr wchar_t ApplyReportClass[] = L"PinmarkApplyReport";
// The progress window's text and bar; its Cancel button is IDCANCEL.
inline constexpr int ProgressTextId = 3001;
inline constexpr int ProgressBarId = 3002;
// The apply report's text box and its Close button.
inline constexpr int ApplyReportTextId = 3003;
inline constexpr int ApplyReportCloseId = 3004;

}  // namespace win
