/*
 * Turns the paths a user names into one flat list of drawings and a list of problem lines.
 * Failures are taken as error codes and become problem lines, so one bad path does not stop the
 * rest. Folders are walked recursively, with every level adding to the same two lists.
 */
#include "tools/drawing_files.h"

#include <algorithm>
#include <cctype>
#include <system_error>

namespace tools {

namespace fs = std::filesystem;

// "PLAN.DXF" gives ".DXF" and matches once lowered; a file named just ".dxf" has an empty
// extension and does not.
bool hasDxfExtension(const fs::path& path) {
    std::string extension = path.extension().string();
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return extension == ".dxf";
}

namespace {

void walkFolder(const fs::path& folder, std::vector<fs::path>& found,
                std::vector<std::string>& problems) {
    std::error_code error;
    fs::directory_iterator it(folder, error);
    if (error) {
        problems.push_back(folder.string() + ": cannot read the folder (" + error.message() + ")");
        return;
    }
    std::vector<fs::path> folders;
    // A failed increment makes the iterator equal to the end, so the loop stops and the error is
    // reported below; sub-folders gathered so far are still walked.
    for (; it != fs::directory_iterator(); it.increment(error)) {
        const fs::directory_entry& entry = *it;
        std::error_code kind;
        // Links are tested first because is_directory follows them and would queue a linked
        // folder.
        if (entry.is_symlink(kind)) {
            // Linked files are drawings like any other; linked folders are left alone.
            if (hasDxfExtension(entry.path()) && fs::is_regular_file(entry.path(), kind))
                found.push_back(entry.path());
        } else if (entry.is_directory(kind)) {
            folders.push_back(entry.path());
        } else if (entry.is_regular_file(kind) && hasDxfExtension(entry.path())) {
            found.push_back(entry.path());
        }
    }
    if (error)
        problems.push_back(folder.string() + ": cannot read the whole folder (" + error.message() +
                           ")");
    for (const fs::path& sub : folders)
        walkFolder(sub, found, problems);
}

}  // namespace

DrawingFiles findDrawings(const std::vector<std::string>& paths) {
    DrawingFiles out;
    for (const std::string& text : paths) {
        const fs::path path(text);
        std::error_code error;
        const fs::file_status status = fs::status(path, error);
        // Tested before the error, which may also be set for a missing path.
        if (status.type() == fs::file_type::not_found) {
            out.problems.push_back(text + ": no such file or folder");
        } else if (error) {
            out.problems.push_back(text + ": cannot be read (" + error.message() + ")");
        } else if (fs::is_directory(status)) {
            std::vector<fs::path> found;
            walkFolder(path, found, out.problems);
            // Directory order is unspecified; sorting each folder's files separately keeps the
            // order of the given paths.
            std::sort(found.begin(), found.end());
            out.drawings.insert(out.drawings.end(), found.begin(), found.end());
        } else {
            out.drawings.push_back(path);
        }
    }
    return out;
}

}  // namespace tools
