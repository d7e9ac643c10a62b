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
    // The server ends by itself after this many seconds (a safety for test runs).
    int lifetimeSeconds = 900;
};

// Serves one built-in host until it is told to quit. Returns the program's exit status.
int serveHost(const ServerOptions& options);

}  // namespace com
