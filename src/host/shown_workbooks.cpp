#include "host/shown_workbooks.h"

#include <cstdio>
#include <exception>
#include <system_error>

#include "host/file_names.h"

namespace host {

std::filesystem::path spreadsheetFilePath(
    const std::filesystem::path& folder, const std::string& workbookName, const std::tm& when,
    const std::function<bool(const std::filesystem::path&)>& taken) {
    std::string stem = textOf(pathOf(workbookName).stem());
    if (stem.empty()) stem = "Book";
    char stamp[80];
    std::snprintf(stamp, sizeof stamp, "-%04d%02d%02d-%02d%02d%02d", when.tm_year + 1900,
                  when.tm_mon + 1, when.tm_mday, when.tm_hour, when.tm_min, when.tm_sec);
    const std::string base = stem + stamp;
    std::filesystem::path path = folder / pathOf(base + ".xlsx");
    for (int n = 2; taken && taken(path); ++n)
        path = folder / pathOf(base + "-" + std::to_string(n) + ".xlsx");
    return path;
}

namespace {

const char* const kNoSpreadsheetProgram =
    "No spreadsheet program could be started for .xlsx files.\n\n";

}  // namespace

std::string noSpreadsheetProgramText(const std::string& workbookName, const std::string& path) {
    return kNoSpreadsheetProgram + ("The workbook " + workbookName + " was saved as " + path + ".");
}

std::string noSpreadsheetProgramCopyText(const std::string& workbookName,
                                         const std::string& path) {
    return kNoSpreadsheetProgram + ("The copy of " + workbookName + " was saved as " + path + ".");
}

std::tm localNow() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
#ifdef _WIN32
    localtime_s(&local, &now);
#else
    localtime_r(&now, &local);
#endif
    return local;
}

std::vector<std::filesystem::path> handOverShownWorkbooks(WorkbookApp& app,
                                                          const SpreadsheetHandOver& to) {
    std::vector<std::filesystem::path> saved;
    if (!app.running() || !app.visible()) return saved;
    const std::tm when = to.now ? to.now() : localNow();
    const auto taken = [](const std::filesystem::path& path) {
        std::error_code error;
        return std::filesystem::exists(path, error) || error;
    };
    // A copy: saving renames nothing in the list, but the list is the application's.
    const std::vector<std::shared_ptr<Workbook>> books = app.workbooks();
    for (const auto& book : books) {
        if (book->saved()) continue;
        const std::string name = book->name();
        std::filesystem::path path = spreadsheetFilePath(to.folder, name, when, taken);
        std::error_code ignored;
        path = std::filesystem::absolute(path, ignored).make_preferred();
        try {
            std::filesystem::create_directories(to.folder, ignored);
            book->saveAs(textOf(path));
        } catch (const std::exception& error) {
            if (to.tell)
                to.tell("The workbook " + name + " could not be saved.\n\n" + error.what());
            continue;
        }
        saved.push_back(path);
        if (!to.open || !to.open(path)) {
            if (to.tell) to.tell(noSpreadsheetProgramText(name, textOf(path)));
        }
    }
    return saved;
}

}  // namespace host
