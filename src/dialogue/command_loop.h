#ifndef CLIENTS_DIALOGUE_COMMAND_LOOP_H_
#define CLIENTS_DIALOGUE_COMMAND_LOOP_H_

namespace client {

// Writes the banner, then reads command words, one line each, and carries
// them out until "exit" or "Exit" (returns -1) or the end of input
// (returns 0, or 1 when standard input or output failed on the way).
int RunCommandLoop();

}  // namespace client

#endif  // CLIENTS_DIALOGUE_COMMAND_LOOP_H_
