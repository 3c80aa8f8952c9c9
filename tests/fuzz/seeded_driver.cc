// Runs the fuzz target without libFuzzer, so that every build can: either
// on cases made from seeds (case i of a run comes from seed S + i, so one
// failing case can be made again alone), or on saved case files.
//
//   fuzz_seeded [--runs N] [--seed S] [--save DIR]   made cases
//   fuzz_seeded FILE_OR_FOLDER...                    saved cases
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "fixtures.h"
#include "fuzz_case.h"
#include "fuzz_target.h"
#include "generator.h"

namespace {

namespace fs = std::filesystem;

struct Options {
  uint64_t runs = 1000;
  uint64_t seed = 1;
  std::string save;  // folder to write the made cases to
  std::vector<std::string> paths;
};

[[noreturn]] void Usage() {
  std::fputs(
      "usage: fuzz_seeded [--runs N] [--seed S] [--save DIR] "
      "[FILE_OR_FOLDER...]\n",
      stderr);
  std::exit(2);
}

Options Parse(int argc, char** argv) {
  Options options;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    bool has_value = i + 1 < argc;
    if (arg == "--runs" && has_value) {
      options.runs = std::stoull(argv[++i]);
    } else if (arg == "--seed" && has_value) {
      options.seed = std::stoull(argv[++i]);
    } else if (arg == "--save" && has_value) {
      options.save = argv[++i];
    } else if (arg.empty() || arg[0] == '-') {
      Usage();
    } else {
      options.paths.push_back(arg);
    }
  }
  return options;
}

void RunFile(const fs::path& path, uint64_t* count) {
  fuzz::SetContext("file " + path.string());
  fuzz::RunCase(testing_clients::ReadFileOrEmpty(path));
  ++*count;
}

int RunSaved(const std::vector<std::string>& paths) {
  uint64_t count = 0;
  for (const std::string& path : paths) {
    if (!fs::is_directory(path)) {
      RunFile(path, &count);
      continue;
    }
    for (const auto& entry : fs::directory_iterator(path)) {
      if (entry.is_regular_file()) RunFile(entry.path(), &count);
    }
  }
  std::fprintf(stderr, "fuzz_seeded: %llu saved cases ran, all checks held\n",
               static_cast<unsigned long long>(count));
  return 0;
}

int RunMade(const Options& options) {
  for (uint64_t i = 0; i < options.runs; ++i) {
    uint64_t seed = options.seed + i;
    std::string bytes = fuzz::JoinCase(fuzz::Generator(seed).Make());
    if (!options.save.empty()) {
      std::ofstream(fs::path(options.save) / ("seed-" + std::to_string(seed)),
                    std::ios::binary)
          << bytes;
    }
    fuzz::SetContext("seed " + std::to_string(seed) +
                     " (again alone: fuzz_seeded --seed " +
                     std::to_string(seed) + " --runs 1)");
    fuzz::RunCase(bytes);
  }
  std::fprintf(stderr,
               "fuzz_seeded: %llu cases from seed %llu ran, all checks held\n",
               static_cast<unsigned long long>(options.runs),
               static_cast<unsigned long long>(options.seed));
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  Options options = Parse(argc, argv);
  fuzz::Prepare();
  return options.paths.empty() ? RunMade(options) : RunSaved(options.paths);
}
