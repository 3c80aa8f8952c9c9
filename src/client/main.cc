#include "client/commands.h"

int main() { return client::RunCommandLoop(); }
