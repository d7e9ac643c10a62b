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

inline std::string hex(std::uint64_t h) {
    char buf[20];
    std::snprintf(buf, sizeof buf, "%llX", static_cast<unsigned long long>(h));
    return buf;
}

// A drawing of about 120 bytes an entity, with what the reader repairs or looks at: a low
// $HANDSEED, a duplicate handle, owners inside and outside 102 groups, references with
// attributes, XData, a CRLF-free text and an OBJECTS section.
inline std::string largeDrawing(int entities) {
    std::string s =
        "999\nwritten for the test\n  0\nSECTION\n  2\nHEADER\n  9\n$ACADVER\n  1\nAC1015\n"
        "  9\n$DWGCODEPAGE\n  3\nANSI_1252\n  9\n$HANDSEED\n  5\n10\n  0\nENDSEC\n"
        "  0\nSECTION\n  2\nBLOCKS\n  0\nBLOCK\n  5\n20\n330\n1F\n  8\n0\n  2\nTAGGED\n"
        " 10\n0.0\n 20\n0.0\n 30\n0.0\n  0\nATTDEF\n  5\n21\n  8\n0\n  2\nVALUE\n  1\n\n"
        "  0\nENDBLK\n  5\n22\n  8\n0\n  0\nENDSEC\n  0\nSECTION\n  2\nENTITIES\n";
    std::uint64_t handle = 0x100;
    for (int i = 0; i < entities; ++i) {
        const std::string x = std::to_string(i) + ".5";
        if (i % 40 == 0) {
            s += "  0\nINSERT\n  5\n" + hex(handle) +
                 "\n330\n1F\n  8\nREFS\n 66\n1\n  2\n"
                 "TAGGED\n 10\n" +
                 x + "\n 20\n" + x + "\n 30\n0.0\n1001\nAPP\n1000\nnote " + x +
                 "\n  0\nATTRIB\n  5\n" + hex(handle + 1) +
                 "\n330\n1F\n  8\nREFS\n  2\nVALUE\n"
                 "  1\n+" +
                 x + "\n  0\nSEQEND\n  5\n" + hex(handle + 2) + "\n  8\nREFS\n";
            handle += 3;
            continue;
        }
        // One handle given twice, half way.
        const std::uint64_t h = i == entities / 2 + 1 ? 0x101 : handle++;
        s += "  0\nLINE\n  5\n" + hex(h) +
             "\n102\n{ACAD_REACTORS\n330\n2A\n102\n}\n330\n1F\n"
             "100\nAcDbEntity\n  8\nLINES\n 10\n" +
             x + "\n 20\n" + x + "\n 30\n0.0\n 11\n" + x + "\n 21\n1.0\n 31\n0.0\n";
    }
    s += "  0\nENDSEC\n  0\nSECTION\n  2\nOBJECTS\n  0\nDICTIONARY\n  5\nC\n330\n0\n"
         "  3\nACAD_GROUP\n350\nD\n  0\nENDSEC\n  0\nEOF\n";
    return s;
}

inline Run check(const std::string& file) {
    return run("/usr/bin/python3 " PINMARK_SHARED_TOOLS_DIR "/dxf-check.py '" + file + "'");
}

}  // namespace dxf_test
