// The main of a fuzz harness built without libFuzzer (the CI build uses
// g++): feeds every file of the folders given, in name order, to the
// harness once, so that CI notices a harness that stops building and a
// seed or a found input that starts failing again.
//
//   <harness>_smoke FOLDER...
// Exit status 0 when every input ran (a harness aborts on a finding),
// 1 when a folder is missing or all of them hold no file.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <system_error>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

int main(int argc, char** argv) {
  std::vector<std::filesystem::path> inputs;
  for (int arg = 1; arg < argc; ++arg) {
    std::error_code error;
    std::filesystem::directory_iterator folder(argv[arg], error);
    if (error) {
      std::fprintf(stderr, "%s: %s\n", argv[arg], error.message().c_str());
      return 1;
    }
    for (const auto& entry : folder) {
      if (entry.is_regular_file()) inputs.push_back(entry.path());
    }
  }
  if (inputs.empty()) {
    std::fprintf(stderr, "no inputs\n");
    return 1;
  }
  std::sort(inputs.begin(), inputs.end());
  for (const std::filesystem::path& input : inputs) {
    std::ifstream file(input, std::ios::binary);
    const std::vector<char> bytes{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
    // libFuzzer never passes a null pointer, not even for an empty input.
    const std::uint8_t none = 0;
    LLVMFuzzerTestOneInput(bytes.empty() ? &none : reinterpret_cast<const std::uint8_t*>(bytes.data()),
                           bytes.size());
  }
  std::printf("%zu inputs\n", inputs.size());
  return 0;
}
