#ifndef CLIENTS_DIALOGUE_PROGRAM_OPTIONS_H_
#define CLIENTS_DIALOGUE_PROGRAM_OPTIONS_H_

#include <optional>

namespace client {

// Answers --help (or -h) and --version, as GNU programs do, when one of
// them is the first argument: on standard output, with no session. Returns
// the run's exit status then, 0, or 1 when standard output could not be
// written. Returns nothing for any other argument, or none: those are
// ignored, and the session runs as it always has.
std::optional<int> AnswerOption(int argc, const char* const* argv);

}  // namespace client

#endif  // CLIENTS_DIALOGUE_PROGRAM_OPTIONS_H_
