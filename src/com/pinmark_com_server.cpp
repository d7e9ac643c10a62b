// pinmark-com-server: the built-in drawing and workbook hosts served over COM, for machines
// without the CAD program or the spreadsheet program, and for the Windows tests.
#include <windows.h>

#include <cstdio>
#include <cwchar>
#include <string>

#include "com/host_server.h"
#include "com/server_registration.h"

namespace {

const char usage[] =
    "usage: pinmark-com-server register [--applications [--force]] | unregister\n"
    "       pinmark-com-server --host drawing|workbook [--no-drawing] [--workbooks N]\n"
    "                          [--lifetime SECONDS] [--unattended] [-Embedding]\n"
    "register   serve \"Pinmark.DrawingHost\" and \"Pinmark.WorkbookHost\" for this user\n"
    "           --applications: also \"AutoCAD.Application\" and \"Excel.Application\",\n"
    "           refused where another program has them registered, unless --force\n"
    "unregister remove that registration\n"
    "--host     run one host, as if the user had started the application (with -Embedding:\n"
    "           as COM starts it for a client)\n"
    "--lifetime end once no client has held an object for SECONDS\n"
    "GetPoint asks for a typed point in a small window, after the points a test queued;\n"
    "--unattended (or PINMARK_UNATTENDED=1, as test runs set it): it fails instead\n";

// Prints the reason and the usage to stderr and returns 2, so that wmain can end with `return
// fail(...)`. A registration or removal that was tried without success gives 1 instead.
int fail(const char* what) {
    std::fprintf(stderr, "pinmark-com-server: %s\n%s", what, usage);
    return 2;
}

}  // namespace

// The first argument picks the mode: register and unregister do their work and return, anything
// else is read as options for a host, and the process then stays in serveHost until the server
// ends.
int wmain(int argc, wchar_t** argv) {
    if (argc >= 2 &&
        (std::wcscmp(argv[1], L"register") == 0 || std::wcscmp(argv[1], L"unregister") == 0)) {
        const bool add = std::wcscmp(argv[1], L"register") == 0;
        com::RegistrationOptions registration;
        for (int i = 2; i < argc; ++i) {
            // The flags belong to register alone: for unregister `add` is false, so an extra
            // argument ends in the usage error.
            if (add && std::wcscmp(argv[i], L"--applications") == 0)
                registration.applicationIds = true;
            else if (add && std::wcscmp(argv[i], L"--force") == 0)
                registration.force = true;
            else
                return fail("unknown argument");
        }
        // Checked after the loop, so that the two flags may come in either order.
        if (registration.force && !registration.applicationIds)
            return fail("--force goes with --applications");
        wchar_t path[MAX_PATH];
        GetModuleFileNameW(nullptr, path, MAX_PATH);
        std::string refusal;
        HRESULT hr =
            add ? com::registerServer(path, registration, &refusal) : com::unregisterServer();
        // Looked at before the status, because a refusal brings its own text to show instead of a
        // bare code.
        if (!refusal.empty()) {
            std::fprintf(stderr, "pinmark-com-server: %s\n", refusal.c_str());
            return 1;
        }
        if (FAILED(hr)) {
            std::fprintf(stderr, "pinmark-com-server: %s failed (0x%08lX)\n",
                         add ? "registration" : "removal", static_cast<unsigned long>(hr));
            return 1;
        }
        return 0;
    }

    com::ServerOptions options;
    // The environment gives the starting value; --unattended can only clear it, and no argument
    // sets it again.
    options.attended = !com::unattendedByEnvironment();
    bool hostGiven = false;
    for (int i = 1; i < argc; ++i) {
        const std::wstring arg = argv[i];
        // Returns the argument after the current one and moves `i` onto it, so that the loop's own
        // step passes over it: with `--host drawing` at 1 and 2 it gives argv[2], and the loop
        // goes on at 3. Null when nothing follows.
        auto value = [&]() -> const wchar_t* { return i + 1 < argc ? argv[++i] : nullptr; };
        if (arg == L"--host") {
            const wchar_t* kind = value();
            if (!kind) return fail("--host needs drawing or workbook");
            if (std::wcscmp(kind, L"drawing") == 0)
                options.kind = com::HostKind::Drawing;
            else if (std::wcscmp(kind, L"workbook") == 0)
                options.kind = com::HostKind::Workbook;
            else
                return fail("--host needs drawing or workbook");
            hostGiven = true;
        } else if (arg == L"-Embedding" || arg == L"/Embedding" || arg == L"-embedding" ||
                   arg == L"/embedding") {
            options.embedding = true;
        } else if (arg == L"--unattended") {
            options.attended = false;
        } else if (arg == L"--no-drawing") {
            options.noDrawing = true;
        } else if (arg == L"--workbooks" || arg == L"--lifetime") {
            // One branch reads both numbers; the conditional below yields the field itself, so the
            // parsed value is assigned straight to it.
            const wchar_t* number = value();
            if (!number) return fail("a number is missing");
            (arg == L"--workbooks" ? options.workbooks : options.lifetimeSeconds) =
                int(std::wcstol(number, nullptr, 10));
        } else {
            return fail("unknown argument");
        }
    }
    // `options.kind` has a default, so only this flag tells whether a host was named. A start
    // without arguments ends here too.
    if (!hostGiven) return fail("no command given");
    return com::serveHost(options);
}
