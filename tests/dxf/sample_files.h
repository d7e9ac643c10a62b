#pragma once

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <random>
#include <regex>
#include <string>
#include <vector>

#ifdef _WIN32
#include <process.h>
#else
#include <unistd.h>
#endif

// Helpers of the DXF tests: the sample drawings and the independent ezdxf checks.
namespace dxf_test {

inline std::vector<std::filesystem::path> samples() {
    std::vector<std::filesystem::path> out;
    for (const auto& e : std::filesystem::directory_iterator(PINMARK_SAMPLES_DIR))
        if (e.path().extension() == ".dxf") out.push_back(e.path());
    std::sort(out.begin(), out.end());
    return out;
}

// A fresh folder of this process's own: ctest runs the tests of one program side by side.
inline std::filesystem::path scratchDir(const std::string& name) {
#ifdef _WIN32
    long pid = static_cast<long>(_getpid());
#else
    long pid = static_cast<long>(getpid());
#endif
    auto dir = std::filesystem::temp_directory_path() /
               ("pinmark_dxf_" + name + "_" + std::to_string(pid));
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    return dir;
}

// Output and exit status of a command.
struct Run {
    std::string out;
    int status = -1;
};

inline Run run(const std::string& command) {
    Run r;
    FILE* p = popen((command + " 2>&1").c_str(), "r");
    if (!p) return r;
    char buf[4096];
    std::size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0)
        r.out.append(buf, n);
    r.status = pclose(p);
    return r;
}

inline std::string dump(const std::string& file, bool handles = true) {
    return run("/usr/bin/python3 " PINMARK_SHARED_TOOLS_DIR "/dxf-dump.py '" + file + "'" +
               (handles ? "" : " --no-handles"))
        .out;
}

// The dump without the header times, which ezdxf sets anew on every load.
// caretBreaks: the file came from binary DXF, whose line breaks inside texts are written in
// AutoCAD's caret notation (^J) in ASCII; ezdxf shows them undecoded.
inline std::string comparableDump(const std::string& file, bool caretBreaks = false,
                                  bool handles = true) {
    std::string d = dump(file, handles);
    if (!handles) {
        // Objects ezdxf makes up on loading take handles from the file's seed.
        static const std::regex madeUp("[a-z_]*(handle|layout)='[0-9A-F]*'");
        d = std::regex_replace(d, madeUp, "");
    }
    if (caretBreaks) {
        for (std::size_t at; (at = d.find("^J")) != std::string::npos;)
            d.replace(at, 2, "\\n");
    }
    std::string out;
    std::size_t pos = 0;
    while (pos < d.size()) {
        std::size_t end = d.find('\n', pos);
        if (end == std::string::npos) end = d.size();
        const std::string_view line(d.data() + pos, end - pos);
        bool skip = false;
        for (std::string_view var : {"$TDCREATE", "$TDUPDATE", "$TDUCREATE", "$TDUUPDATE"})
            if (line.find(std::string("header ") + std::string(var) + " ") == 0) skip = true;
        if (!skip) out.append(line).append("\n");
        pos = end + 1;
    }
    return out;
}

inline Run check(const std::string& file) {
    return run("/usr/bin/python3 " PINMARK_SHARED_TOOLS_DIR "/dxf-check.py '" + file + "'");
}

}  // namespace dxf_test
