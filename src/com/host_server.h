#pragma once

#include <string>
#include <vector>

#include "com/server_registration.h"

namespace com {

// How the server program was started.
struct ServerOptions {
    HostKind kind = HostKind::Drawing;
    // Started by COM for a client (-Embedding): the application starts when the client
    // asks for it, hidden. Otherwise as if the user had started it: running and visible.
    bool embedding = false;
    // A drawing host started by the user opens no drawing.
    bool noDrawing = false;
    // A workbook host started by the user holds this many empty workbooks.
    int workbooks = 1;
    // Above 0: the server ends by itself once no client has held any of its objects for this
    // many seconds (a safety for test runs). While a client holds one, it never ends by
    // itself; a server COM started ends as soon as its last client lets go, unless it was
    // made visible.
    int lifetimeSeconds = 0;
    // A user is at the screen: GetPoint, with no point queued, asks for a typed point in a
    // prompt window. Unattended (test runs: PINMARK_UNATTENDED set, or --unattended) it fails.
    bool attended = true;
};

// Whether the environment variable PINMARK_UNATTENDED says that nobody is at the screen: set,
// and neither empty nor "0".
bool unattendedByEnvironment();

// Serves one built-in host until it is told to quit. Returns the program's exit status.
int serveHost(const ServerOptions& options);

}  // namespace com
