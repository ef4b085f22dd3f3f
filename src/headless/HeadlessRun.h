#pragma once

namespace qb {

// The headless run: creates the data module, opens the store and runs the command of
// the name=value parameters, logging to auto.log beside the executable. Returns the
// process exit code. Errors that escape are the caller's to log.
int RunHeadless(int argc, char** argv);

}  // namespace qb
