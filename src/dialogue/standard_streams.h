#ifndef CLIENTS_DIALOGUE_STANDARD_STREAMS_H_
#define CLIENTS_DIALOGUE_STANDARD_STREAMS_H_

#include <memory>
#include <streambuf>
#include <string_view>

#include "engine/listing.h"

namespace dialogue {

// Puts std::cin and std::cout on buffers over descriptors 0 and 1 whose
// failures are seen, and puts the former buffers back when it goes.
//  - The first write to standard output that fails is told on standard
//    error; std::cout then goes bad and drops what is written to it, and
//    the run goes on carrying out what is typed.
//  - A read from standard input that fails (not its end) is told on
//    standard error and reads as the end of input, which ends the run.
// Standard error, when it is a Windows console, is put on a buffer that
// writes it through the system room too, which turns console text from
// UTF-8 into the console's own; elsewhere it is left as it is.
class StandardStreams {
 public:
  StandardStreams();
  ~StandardStreams();
  StandardStreams(const StandardStreams&) = delete;
  StandardStreams& operator=(const StandardStreams&) = delete;

 private:
  std::unique_ptr<std::streambuf> input_;
  std::unique_ptr<std::streambuf> output_;
  std::unique_ptr<std::streambuf> error_;  // only on a Windows console
  std::streambuf* former_in_;
  std::streambuf* former_out_;
  std::streambuf* former_err_ = nullptr;
};

// Standard output as a listing's destination: written through std::cout,
// whose buffer alone writes standard output and tells when it fails.
class ListingToStandardOutput : public engine::ListingOutput {
 public:
  bool Write(std::string_view data) override;
};

// What standard output is, as StandardStreams found it when the run began.
const engine::OutputFile& StandardOutputFile();

// Whether writing standard output failed in this run: nothing more is
// written to it.
bool OutputFailed();

// Before a line on standard error: where standard output has left a line
// open (a balance, or a question answered from a file or a pipe) and the
// two streams show in one place (a terminal, a file that takes both), a
// line feed on standard error ends it, so that the line starts a line of
// its own there; standard output keeps the dialogue's bytes exactly.
void BeginErrorLine();

// Whether reading standard input or writing standard output failed in
// this run: the run then ends with status 1 rather than 0.
bool StreamsFailed();

}  // namespace dialogue

#endif  // CLIENTS_DIALOGUE_STANDARD_STREAMS_H_
