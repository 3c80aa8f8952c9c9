#include "dialogue/command_loop.h"
#include "dialogue/program_options.h"
#include "dialogue/standard_streams.h"
#include "system/files.h"

int main(int argc, char** argv) {
  os::GuardStandardStreams();
  console::StandardStreams streams;
  if (auto answered = client::AnswerOption(argc, argv)) return *answered;
  return client::RunCommandLoop();
}
