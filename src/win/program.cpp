#include "win/program.h"

#include <commdlg.h>
#include <shellapi.h>
#include <shlobj.h>

#include <exception>
#include <filesystem>

#include "com/com_runtime.h"
#include "com/point_prompt.h"
#include "dxf/dxf_store.h"
#include "host/shown_workbooks.h"
#include "numbers/number_format.h"
#include "win/apply_report.h"
#include "win/text.h"

namespace win {

StartOptions parseStartOptions(
    const std::vector<std::string>& arguments,
    const std::function<std::optional<std::string>(const char*)>& environment) {
    StartOptions options;
    com::ProgIdArguments ids = com::parseProgIds(arguments, environment);
    options.progIds = ids.ids;
    options.error = ids.error;
    for (const std::string& argument : ids.rest) {
        if (argument == "--built-in") {
            options.builtIn = true;
        } else if (argument.size() > 1 && argument.rfind("--", 0) == 0) {
            if (options.error.empty()) options.error = "Unknown option " + argument;
        } else if (options.builtIn) {
            options.drawings.push_back(argument);
        } else if (options.error.empty()) {
            options.error = "A drawing (" + argument + ") is opened only with --built-in";
        }
    }
    return options;
}

Program::Program(const StartOptions& options) {
    if (options.builtIn) {
        auto runtime = std::make_unique<automation::InProcessRuntime>();
        drawingHost_ = host::DrawingHost::registerWith(*runtime);
        workbookHost_ = host::WorkbookHost::registerWith(*runtime);
        drawingHost_->setDocumentStore(std::make_shared<dxf::DxfStore>());
        // A point is typed into a small prompt window while the main window is hidden.
        drawingHost_->setPointPicker(std::make_shared<com::PointPromptWindow>(
            [this] { return window_ ? window_->handle() : nullptr; }));
        runtime_ = std::move(runtime);
    } else {
        auto runtime = std::make_unique<com::ComRuntime>();
        runtime->setProgIds(options.progIds);
        runtime_ = std::move(runtime);
    }
    form_ = std::make_unique<app::Form1>(
        app::Form1Environment{*runtime_, messages_, numbers::systemNumberFormat(), [this] {
                                  // AutoCAD could be neither reached nor started: the program ends
                                  // at once.
                                  ended_ = true;
                                  if (window_) ShowWindow(window_->handle(), SW_HIDE);
                                  PostQuitMessage(1);
                              }});
    window_ = std::make_unique<MainWindow>(*form_);
    messages_.beforeShow = [this] { window_->sync(); };
    // Hidden while the user picks a point in AutoCAD (or the built-in host), shown again
    // afterwards, as the command runs.
    form_->visibilityChanged = [this] { window_->syncWindow(); };
    // Long work shows it: the wait cursor during a search and an export, and the progress
    // window of a search or an export that runs longer than about a second.
    app::bindLongWork(*form_, busy_, progress_, exportProgress_, applyProgress_,
                      [this](bool on) { window_->setBusy(on); });
    // Rows whose marks drifted since they were placed stand out in the results list.
    form_->markDriftedRows = true;
    // The window is at its full size while the search runs.
    progress_.onStep = [this] { window_->syncWindow(); };
    // The workbook to apply is chosen in the system's open dialog; the report shows in a window
    // of its own over the main window.
    form_->chooseWorkbook = [this]() -> std::optional<std::string> {
        wchar_t file[MAX_PATH * 4] = {};
        OPENFILENAMEW open{};
        open.lStructSize = sizeof open;
        open.hwndOwner = window_->handle();
        open.lpstrFilter = L"Excel workbooks (*.xlsx)\0*.xlsx\0All files (*.*)\0*.*\0";
        open.lpstrFile = file;
        open.nMaxFile = static_cast<DWORD>(std::size(file));
        open.lpstrTitle = L"Apply Workbook";
        open.Flags = OFN_FILEMUSTEXIST | OFN_PATHMUSTEXIST | OFN_HIDEREADONLY | OFN_EXPLORER;
        if (!GetOpenFileNameW(&open)) return std::nullopt;
        return narrow(file);
    };
    form_->showReport = [this](const std::string& title, const std::string& text) {
        ApplyReportWindow report(window_->handle(), title, text);
        report.run();
    };
    // The feedback mail goes to the program the user has for "mailto:" links; without one
    // the user is told the address.
    form_->openMailLink = [this](const std::string& link) {
        const auto started = reinterpret_cast<INT_PTR>(ShellExecuteW(
            window_->handle(), L"open", wide(link).c_str(), nullptr, nullptr, SW_SHOWNORMAL));
        return started > 32;
    };
    endQuestions = endQuestionsOnScreen([this] { return window_->handle(); });
    window_->mayClose = [this] {
        if (!drawingHost_) return true;
        return host::offerUnsavedChanges(*drawingHost_, workbookHost_.get(), endQuestions);
    };
    window_->onClosed = [] { PostQuitMessage(0); };
    if (options.builtIn) {
        // The built-in workbook host has no window: the workbooks an export showed are saved
        // and opened in the spreadsheet program the user has, once the export has ended.
        workbookFolder = documentsFolder();
        openWorkbook = [this](const std::filesystem::path& file) {
            return openWithShell(window_->handle(), file);
        };
        window_->afterCommand = [this] {
            auto app = workbookHost_->application();
            if (!app) return;
            host::SpreadsheetHandOver to;
            to.folder = workbookFolder;
            to.open = openWorkbook;
            to.tell = [this](const std::string& text) {
                MessageBoxW(window_->handle(), wide(text).c_str(),
                            wide(host::WorkbookHost::kApplicationName).c_str(),
                            MB_OK | MB_ICONWARNING);
            };
            host::handOverShownWorkbooks(*app, to);
        };
        openDrawings(options.drawings);
    }
}

Program::~Program() = default;

int Program::openDrawings(const std::vector<std::string>& paths) {
    if (!drawingHost_) return 0;
    int opened = 0;
    std::string failures;
    int failed = 0;
    for (const std::string& path : paths) {
        try {
            drawingHost_->openDocument(std::filesystem::path(wide(path)));
            ++opened;
        } catch (const std::exception& error) {
            failures += (failed++ ? "\n" : "") + path + "\n    " + error.what();
        }
    }
    if (failed > 0)
        messages_.show((failed == 1 ? "This drawing could not be opened:\n\n"
                                    : "These drawings could not be opened:\n\n") +
                           failures,
                       "", controls::MessageButtons::Ok, controls::MessageIcon::Warning);
    return opened;
}

int Program::run() {
    window_->show();
    MSG message{};
    int status = 0;
    while (true) {
        const BOOL got = GetMessageW(&message, nullptr, 0, 0);
        if (got <= 0) {
            status = got < 0 ? 2 : static_cast<int>(message.wParam);
            break;
        }
        if (window_->dialogMessage(message)) continue;
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
    return ended_ ? 1 : status;
}

std::filesystem::path documentsFolder() {
    PWSTR found = nullptr;
    std::filesystem::path folder;
    if (SUCCEEDED(SHGetKnownFolderPath(FOLDERID_Documents, KF_FLAG_CREATE, nullptr, &found)))
        folder = found;
    CoTaskMemFree(found);
    if (folder.empty()) folder = std::filesystem::temp_directory_path();
    return folder;
}

bool openWithShell(HWND owner, const std::filesystem::path& file) {
    // The shell's handlers may be COM objects: the thread needs COM for them.
    const HRESULT com = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);
    // Above 32 a program took the file; SE_ERR_NOASSOC and the other answers say none did.
    const auto started = reinterpret_cast<INT_PTR>(
        ShellExecuteW(owner, L"open", file.wstring().c_str(), nullptr, nullptr, SW_SHOWNORMAL));
    if (SUCCEEDED(com)) CoUninitialize();
    return started > 32;
}

host::EndQuestions endQuestionsOnScreen(std::function<HWND()> owner) {
    host::EndQuestions ask;
    ask.askSave = [owner](const host::UnsavedItem& item, const std::string& question) {
        switch (MessageBoxW(owner(), wide(question).c_str(), wide(item.application).c_str(),
                            MB_YESNOCANCEL | MB_ICONWARNING | MB_DEFBUTTON1)) {
            case IDYES:
                return host::SaveChoice::Save;
            case IDNO:
                return host::SaveChoice::DontSave;
            default:
                return host::SaveChoice::Cancel;
        }
    };
    ask.askFileName = [owner](const host::UnsavedItem& item) {
        std::wstring file = wide(item.suggestedFile);
        file.resize(std::max<std::size_t>(file.size() + 1, MAX_PATH * 4), L'\0');
        const bool drawing = item.kind == host::UnsavedItem::Kind::Drawing;
        const wchar_t* filter =
            drawing ? L"Drawings (*.dxf)\0*.dxf\0" : L"Workbooks (*.xlsx)\0*.xlsx\0";
        OPENFILENAMEW dialog{};
        dialog.lStructSize = sizeof dialog;
        dialog.hwndOwner = owner();
        dialog.lpstrFilter = filter;
        dialog.lpstrFile = file.data();
        dialog.nMaxFile = static_cast<DWORD>(file.size());
        dialog.lpstrDefExt = drawing ? L"dxf" : L"xlsx";
        dialog.Flags = OFN_OVERWRITEPROMPT | OFN_PATHMUSTEXIST | OFN_NOCHANGEDIR;
        if (!GetSaveFileNameW(&dialog)) return std::string();
        return narrow(file.c_str());
    };
    ask.tell = [owner](const host::UnsavedItem& item, const std::string& text) {
        MessageBoxW(owner(), wide(text).c_str(), wide(item.application).c_str(),
                    MB_OK | MB_ICONWARNING);
    };
    return ask;
}

}  // namespace win
