#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace tools {

// The drawings a scan will open, and the paths it could not look into.
struct DrawingFiles {
    std::vector<std::filesystem::path> drawings;
    // One line per path or folder that could not be read: the path and the reason.
    std::vector<std::string> problems;
};

// Whether the file name ends in ".dxf", in any letter case.
bool hasDxfExtension(const std::filesystem::path& path);

// Each path in turn: a file is taken as it is, whatever its name; a folder gives the regular
// files ending in .dxf found in it and its sub-folders, sorted by path. Symbolic links to
// folders below a given folder are not followed, so a link cannot lead the walk in a circle;
// links to files are taken. A folder that cannot be read is reported and the walk goes on.
DrawingFiles findDrawings(const std::vector<std::string>& paths);

}  // namespace tools
