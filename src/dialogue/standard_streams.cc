#include "dialogue/standard_streams.h"

#include <iostream>
#include <memory>

#include "dialogue/report.h"
#include "os/console.h"
#include "os/files.h"

namespace dialogue {

namespace {

constexpr const char* kStandardInput = "standard input";
constexpr const char* kStandardOutput = "standard output";

bool input_failed = false;
bool output_failed = false;
// Whether standard output has left a line open on the operator's screen:
// its last byte ended no line, and no line typed at a terminal (which
// shows the typed line end) has come since.
bool line_open = false;
bool input_is_terminal = false;
// Whether standard output and standard error show in one place.
bool streams_meet = false;
engine::OutputFile output_file;

// One terminal (or console) takes both, or one file or pipe.
bool OutputAndErrorMeet() {
  if (os::IsTerminal(os::kStandardOutputFd) &&
      os::IsTerminal(os::kStandardErrorFd)) {
    return true;
  }
  store::FileInfo out, err;
  return os::Inspect(os::kStandardOutputFd, &out) == 0 &&
         os::Inspect(os::kStandardErrorFd, &err) == 0 &&
         out.id != store::FileId() && out.id == err.id;
}

engine::OutputFile DescribeStandardOutput() {
  engine::OutputFile file;
  file.shown = kStandardOutput;
  store::FileInfo info;
  if (os::Inspect(os::kStandardOutputFd, &info) == 0) file.info = info;
  return file;
}

// Tells a failed read or write of a standard stream, once in a run:
// "clients: standard output: No space left on device".
void TellFailure(const store::Status& status, bool* failed) {
  if (*failed) return;
  // Set first: std::cerr flushes std::cout before it writes the message,
  // and that flush must not fail and tell again.
  *failed = true;
  Refuse(status.ToString());
}

class InputBuffer : public std::streambuf {
 protected:
  int_type underflow() override {
    if (input_failed) return traits_type::eof();
    size_t got;
    store::Status s = store::Status::Of(
        os::Read(os::kStandardInputFd, buf_, sizeof buf_, &got),
        kStandardInput);
    if (!s.ok()) TellFailure(s, &input_failed);
    if (!s.ok() || got == 0) return traits_type::eof();
    if (input_is_terminal) line_open = false;
    setg(buf_, buf_, buf_ + got);
    return traits_type::to_int_type(buf_[0]);
  }

 private:
  char buf_[64 * 1024];
};

// Once a write has failed, the buffer fails every call, so that std::cout
// goes bad and drops what is written to it: the dialogue goes on unseen.
class OutputBuffer : public std::streambuf {
 public:
  OutputBuffer() { setp(buf_, buf_ + sizeof buf_); }

 protected:
  int_type overflow(int_type c) override {
    if (!Drain()) return traits_type::eof();
    if (!traits_type::eq_int_type(c, traits_type::eof())) {
      *pptr() = traits_type::to_char_type(c);
      pbump(1);
    }
    return traits_type::not_eof(c);
  }

  // A piece larger than the buffer (a block of a listing) is written
  // straight from where it is.
  std::streamsize xsputn(const char* data, std::streamsize n) override {
    if (n < static_cast<std::streamsize>(sizeof buf_)) {
      return std::streambuf::xsputn(data, n);
    }
    if (!Drain()) return 0;
    return Send(std::string_view(data, static_cast<size_t>(n))) ? n : 0;
  }

  int sync() override { return Drain() ? 0 : -1; }

 private:
  bool Drain() {
    std::string_view data(pbase(), static_cast<size_t>(pptr() - pbase()));
    setp(buf_, buf_ + sizeof buf_);
    return Send(data);
  }

  bool Send(std::string_view data) {
    if (output_failed) return false;
    store::Status s = store::Status::Of(os::Write(os::kStandardOutputFd, data),
                                        kStandardOutput);
    if (!s.ok()) TellFailure(s, &output_failed);
    if (s.ok() && !data.empty()) line_open = data.back() != '\n';
    return s.ok();
  }

  char buf_[4096];
};

// Standard error, when it is a console: written through os::Write(), which
// converts console text, rather than through the C runtime. Unbuffered, as
// std::cerr is. A failed write leaves std::cerr bad, as it always has:
// there is nowhere left to tell it.
class ErrorBuffer : public std::streambuf {
 protected:
  int_type overflow(int_type c) override {
    if (traits_type::eq_int_type(c, traits_type::eof())) {
      return traits_type::not_eof(c);
    }
    char byte = traits_type::to_char_type(c);
    return Send(std::string_view(&byte, 1)) ? c : traits_type::eof();
  }

  std::streamsize xsputn(const char* data, std::streamsize n) override {
    return Send(std::string_view(data, static_cast<size_t>(n))) ? n : 0;
  }

 private:
  static bool Send(std::string_view data) {
    return os::Write(os::kStandardErrorFd, data) == 0;
  }
};

}  // namespace

StandardStreams::StandardStreams()
    : input_(std::make_unique<InputBuffer>()),
      output_(std::make_unique<OutputBuffer>()),
      former_in_(std::cin.rdbuf(input_.get())),
      former_out_(std::cout.rdbuf(output_.get())) {
  output_file = DescribeStandardOutput();
  input_is_terminal = os::IsTerminal(os::kStandardInputFd);
  streams_meet = OutputAndErrorMeet();
  if (os::IsConsole(os::kStandardErrorFd)) {
    error_ = std::make_unique<ErrorBuffer>();
    former_err_ = std::cerr.rdbuf(error_.get());
  }
}

StandardStreams::~StandardStreams() {
  std::cout.flush();
  std::cin.rdbuf(former_in_);
  std::cout.rdbuf(former_out_);
  if (error_) std::cerr.rdbuf(former_err_);
}

bool ListingToStandardOutput::Write(std::string_view data) {
  std::cout.write(data.data(), static_cast<std::streamsize>(data.size()));
  return !output_failed;
}

const engine::OutputFile& StandardOutputFile() { return output_file; }

bool OutputFailed() { return output_failed; }

void BeginErrorLine() {
  std::cout.flush();
  if (line_open && streams_meet) std::cerr << '\n';
  line_open = false;
}

bool StreamsFailed() { return input_failed || output_failed; }

}  // namespace dialogue
