#ifndef CLIENTS_CLIENT_COMMANDS_H_
#define CLIENTS_CLIENT_COMMANDS_H_

#include <string>

namespace client {

// Writes the banner and the menu, once, before the first command.
void WriteBanner();

enum class After { kGoOn, kExit };

// Carries out the command that `word` names, compared whole and
// case-sensitively; a word that names no command does nothing.
After Dispatch(const std::string& word);

}  // namespace client

#endif  // CLIENTS_CLIENT_COMMANDS_H_
