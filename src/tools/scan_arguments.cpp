/*
 * Turns the words of a command line into a ScanArguments or into one message saying why they were
 * refused, and supplies the default number of jobs and the help text. The arguments are walked
 * once, from left to right, and the first bad one ends the walk. Rules that concern several
 * options together are checked after the walk, so the order in which the options were given does
 * not matter. Paths are only collected here; whether they exist is not looked at.
 */
#include "tools/scan_arguments.h"

#include <algorithm>
#include <cctype>
#include <optional>
#include <string_view>
#include <thread>

#ifdef __linux__
#include <sched.h>
#endif

namespace tools {

namespace {

bool endsWithXlsx(std::string_view name) {
    // Must stay in lower case: only the name's letters are folded before the comparison, so
    // "Plan.XLSX" passes.
    constexpr std::string_view extension = ".xlsx";
    // Also keeps the substr below from starting before the name. A name that is nothing but
    // ".xlsx" is refused, since no file name would be left before the extension.
    if (name.size() <= extension.size()) return false;
    std::string_view tail = name.substr(name.size() - extension.size());
    return std::equal(tail.begin(), tail.end(), extension.begin(), [](char a, char b) {
        // tolower is undefined for negative values, which a plain char can hold for bytes outside
        // ASCII, hence the cast.
        return std::tolower(static_cast<unsigned char>(a)) == b;
    });
}

// A whole number from 1 to MaxJobs, written in decimal digits only.
std::optional<unsigned> jobCount(std::string_view text) {
    // Four digits are enough for MaxJobs and keep n at 9999 or less, so the sum below cannot
    // overflow. Leading zeros count as digits: "0008" is 8, "00008" is refused.
    if (text.empty() || text.size() > 4) return std::nullopt;
    unsigned n = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        n = n * 10 + static_cast<unsigned>(c - '0');
    }
    if (n < 1 || n > MaxJobs) return std::nullopt;
    return n;
}

// "--name" or "--name=VALUE".
bool isOption(std::string_view arg, std::string_view name) {
    // The character after the name decides, so "--jobs=4" matches "--jobs" but "--jobsx" does not
    // and ends up as an unknown option.
    return arg.starts_with(name) && (arg.size() == name.size() || arg[name.size()] == '=');
}

// The value of the option at `i`: after its "=", or else the next argument (then `i` moves on
// to it); nothing when the option is the last argument.
std::optional<std::string> optionValue(std::span<const std::string> args, std::size_t& i,
                                       std::string_view name) {
    const std::string& arg = args[i];
    // Relies on isOption having matched: whatever is longer than the name has "=" right after it.
    // "--jobs=" therefore gives an empty value, not a missing one.
    if (arg.size() > name.size()) return arg.substr(name.size() + 1);
    if (i + 1 >= args.size()) return std::nullopt;
    // The next argument is taken whatever it looks like: in "--jobs --check" the value is
    // "--check", which jobCount then refuses.
    return args[++i];
}

}  // namespace

unsigned defaultJobs() {
    // May be 0 when the number of cores is not known.
    unsigned cores = std::thread::hardware_concurrency();
#ifdef __linux__
    // The cores this process may run on, where it is held to some of the machine's (taskset,
    // a container's CPU set).
    cpu_set_t allowed;
    // With 16 cores and a process held to 4 of them the result is 4. An unknown count of 0 is
    // replaced by MaxJobs first, as the minimum would otherwise stay 0. When the call fails, the
    // count from above stands.
    if (sched_getaffinity(0, sizeof allowed, &allowed) == 0 && CPU_COUNT(&allowed) > 0)
        cores = std::min(cores == 0 ? MaxJobs : cores, static_cast<unsigned>(CPU_COUNT(&allowed)));
#endif
    // Raises an unknown count to 1, so that there is always at least one job, and keeps the
    // default within the range that --jobs accepts.
    return std::clamp(cores, 1u, MaxJobs);
}

ParsedArguments parseScanArguments(std::span<const std::string> args) {
    ParsedArguments parsed;
    ScanArguments& out = parsed.arguments;
    // What was read before the refusal stays in the returned arguments, so a caller has to look at
    // usageError before using them.
    auto refuse = [&](std::string text) {
        parsed.usageError = std::move(text);
        return parsed;
    };

    bool options = true;
    // Walked by index, because optionValue moves i past a value that stands in an argument of its
    // own.
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        // An empty argument and a lone "-" count as paths. After "--" everything does, a second
        // "--" included.
        if (!options || arg.empty() || arg[0] != '-' || arg == "-") {
            out.paths.push_back(arg);
            continue;
        }
        if (arg == "--") {
            options = false;
        } else if (arg == "--help" || arg == "-h") {
            out.help = true;
        } else if (isOption(arg, "--xlsx")) {
            if (out.xlsx) return refuse("--xlsx was given more than once");
            // A missing value and an empty one ("--xlsx=") get the same refusal. For --jobs they
            // differ: an empty value is present, so it is refused as not being a whole number.
            std::string name = optionValue(args, i, "--xlsx").value_or("");
            if (name.empty()) return refuse("--xlsx needs the name of a workbook");
            if (!endsWithXlsx(name))
                return refuse("the workbook name must end in .xlsx: '" + name + "'");
            out.xlsx = std::move(name);
        } else if (isOption(arg, "--jobs")) {
            if (out.jobs) return refuse("--jobs was given more than once");
            const std::optional<std::string> count = optionValue(args, i, "--jobs");
            if (!count) return refuse("--jobs needs a number of drawings");
            // jobCount gives nothing for a bad number, which leaves jobs unset; the check that
            // follows tells this apart from --jobs not being given.
            out.jobs = jobCount(*count);
            if (!out.jobs)
                return refuse("--jobs needs a whole number from 1 to " + std::to_string(MaxJobs) +
                              ": '" + *count + "'");
        } else if (arg == "--handles") {
            out.handles = true;
        } else if (arg == "--check") {
            out.check = true;
        } else {
            return refuse("unknown option '" + arg + "'");
        }
    }
    if (out.check && out.xlsx)
        return refuse("--check writes its findings as text: it cannot be given with --xlsx");
    // With --help no path is needed, but the checks above still hold: "--help --xlsx" is refused.
    if (!out.help && out.paths.empty()) return refuse("no drawing or folder given");
    return parsed;
}

std::string scanHelpText() {
    // The usage line is the one shown after a usage error, so both stay the same. The raw string
    // begins with a line break, which makes the blank line below it, and its backslashes are
    // printed as they stand here.
    return std::string(ScanUsageLine) + "\n" +
           R"(
Lists the annotation blocks that Pinmark placed (Point_Elevation, Pos_Information,
Linye_Information, Custom_Information_01, Custom_Information_02) in DXF drawings, without
a CAD program: each drawing is opened in a built-in drawing host of its own, searched in
every layout as the search of Pinmark's main window does, and closed again. At most N
drawings (--jobs) are open at once.

Each PATH is a DXF file or a folder; a folder is searched with all its sub-folders for files
whose names end in .dxf (in any letter case), in sorted order. Symbolic links to folders
inside a folder are not followed.

Output without --xlsx: tab-separated text on standard output, UTF-8. The first line holds the
eleven column captions of Pinmark's results list:
  ID, Block Name, Attr. Value, Initial value, xData String, xData Double, xData Long,
  Layout, Layer, Visible, Drawing File Name (and Handle with --handles)
then one line per block reference, drawing by drawing, layout by layout, in drawing order,
each cell as the results list shows it. Inside a cell a backslash is written as \\, a tab
as \t, a line feed as \n and a carriage return as \r; nothing else is changed.

  --xlsx OUT.xlsx  write the list into the workbook OUT.xlsx instead, on the sheet
                   "ACAD BLOCKS", every cell as text. The file is replaced only once the new
                   workbook is complete; the name must end in .xlsx.
  --jobs N         scan N drawings at once, each in a drawing host of its own (default:
                   as many as the cores the scan may run on; 1 scans one drawing after the
                   other).
                   The output is the same for every N: drawings, rows and messages come
                   in the order above.
  --handles        add a last column "Handle" with each reference's DXF handle, which
                   names the same reference each time the drawing is opened (the ID is an
                   object ID, valid only while the drawing is open). With --xlsx, the
                   workbook also keeps each row's values on a hidden sheet, so that
                   pinmark-apply can write the changes made in it back to the drawings.
  --check          check the marks instead of listing them: one line per finding, with
                   no caption line, of five tab-separated cells (escaped as above):
                     Drawing File Name, Layout, Handle, Block Name, what differs
                   A mark is found when
                   - a Point_Elevation's attribute no longer reads the Z of its insertion
                     point as Pinmark writes it ("+12.50", or "+12,50" with a decimal
                     comma): it was moved after it was placed;
                   - its attribute differs from the initial value its xData record holds;
                   - it has no xData record under xDataOf<Block Name>, or one that is not
                     Pinmark's five items (1001, 1000, 1000, 1040, 1071);
                   - its block definition has other attributes than Pinmark defines (another
                     tag, none, or more than one), or the reference's attributes are not
                     those of its block definition.
                   References without attributes are checked too; a mark may have several
                   findings, one line each, in that order.
  -h, --help       show this text.
  --               what follows are paths, even when they begin with "-".

When standard error is a terminal, progress ("drawing k of n") is shown there. A drawing that
cannot be read is named on standard error with the reason, and the scan goes on.

Exit status: 0 when every drawing was read (and the workbook written), 1 when any drawing
could not be read or the workbook could not be written, 2 for a usage error. With --check:
0 when nothing was found, 1 when any mark was found or any drawing could not be read, 2 for
a usage error.
)";
}

}  // namespace tools
