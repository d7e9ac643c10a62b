#pragma once

namespace tools {

// Whether standard error is a terminal, where the command-line programs show their progress.
bool stderrIsTerminal();

}  // namespace tools
