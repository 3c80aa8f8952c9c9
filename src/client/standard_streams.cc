#include "client/standard_streams.h"

#include <iostream>

#include "ledger/file_io.h"

namespace console {

namespace {

bool input_failed = false;
bool output_failed = false;

void TellInputFailure(const ledger::Status& status) {
  if (input_failed) return;
  input_failed = true;
  ledger::Refuse(status.ToString());
}

class InputBuffer : public std::streambuf {
 protected:
  int_type underflow() override {
    if (input_failed) return traits_type::eof();
    size_t got;
    ledger::Status s = ledger::ReadSome(
        os::kStandardInputFd, ledger::kStandardInput, buf_, sizeof buf_, &got);
    if (!s.ok()) TellInputFailure(s);
    if (!s.ok() || got == 0) return traits_type::eof();
    setg(buf_, buf_, buf_ + got);
    return traits_type::to_int_type(buf_[0]);
  }

 private:
  char buf_[64 * 1024];
};

class OutputBuffer : public std::streambuf {
 public:
  OutputBuffer() { setp(buf_, buf_ + sizeof buf_); }

 protected:
  int_type overflow(int_type c) override {
    Drain();
    if (!traits_type::eq_int_type(c, traits_type::eof())) {
      *pptr() = traits_type::to_char_type(c);
      pbump(1);
    }
    return traits_type::not_eof(c);
  }

  int sync() override {
    Drain();
    return 0;
  }

 private:
  // Writes out what is buffered. After a failure output goes nowhere, but
  // the stream stays good: the dialogue goes on as if it were seen.
  void Drain() {
    std::string_view data(pbase(), static_cast<size_t>(pptr() - pbase()));
    if (!data.empty() && !output_failed) {
      ledger::Status s = ledger::WriteAll(os::kStandardOutputFd,
                                          ledger::kStandardOutput, data);
      if (!s.ok()) TellOutputFailure(s);
    }
    setp(buf_, buf_ + sizeof buf_);
  }

  char buf_[4096];
};

InputBuffer input;
OutputBuffer output;

}  // namespace

StandardStreams::StandardStreams()
    : former_in_(std::cin.rdbuf(&input)),
      former_out_(std::cout.rdbuf(&output)) {}

StandardStreams::~StandardStreams() {
  std::cout.flush();
  std::cin.rdbuf(former_in_);
  std::cout.rdbuf(former_out_);
}

void TellOutputFailure(const ledger::Status& status) {
  if (output_failed) return;
  // Set first: std::cerr flushes std::cout before it writes, which must
  // now drop what it holds rather than fail again.
  output_failed = true;
  ledger::Refuse(status.ToString());
}

bool StreamsFailed() { return input_failed || output_failed; }

}  // namespace console
