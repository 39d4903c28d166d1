// Helpers shared by the fuzz harnesses: cutting one fuzzer input into the
// several files a reader takes, a private folder to put them in, and the
// reads of a field a caller showing it makes.
//
// A multi-file input is laid out as
//   OFFSET  SIZE  DESCRIPTION
//   0       1     flags, free for the harness
//   1       4     length of part 0, little-endian
//   5       4     length of part 1, little-endian
//   9       ...   part 0, part 1, and the rest is the last part
// Lengths past the end are cut to what is there, so every input splits.
#ifndef MIROL_FUZZ_FUZZ_INPUT_H
#define MIROL_FUZZ_FUZZ_INPUT_H

#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <system_error>
#include <string>
#include <string_view>

#include "platform/data/field.h"

struct TFuzzParts {
  std::uint8_t flags = 0;
  std::array<std::string_view, 3> parts;
};

inline TFuzzParts SplitFuzzInput(const std::uint8_t* data, std::size_t size) {
  TFuzzParts split;
  std::string_view rest(reinterpret_cast<const char*>(data), size);
  if (rest.empty()) return split;
  split.flags = static_cast<std::uint8_t>(rest[0]);
  rest.remove_prefix(1);
  std::array<std::uint32_t, 2> lengths{};
  for (std::uint32_t& length : lengths) {
    for (int byte = 0; byte < 4 && !rest.empty(); ++byte) {
      length |= static_cast<std::uint32_t>(static_cast<std::uint8_t>(rest[0])) << (8 * byte);
      rest.remove_prefix(1);
    }
  }
  for (std::size_t part = 0; part < 2; ++part) {
    const std::size_t length = std::min<std::size_t>(lengths[part], rest.size());
    split.parts[part] = rest.substr(0, length);
    rest.remove_prefix(length);
  }
  split.parts[2] = rest;
  return split;
}

// The inverse, for the seed maker.
inline std::string JoinFuzzInput(std::uint8_t flags, std::string_view part0, std::string_view part1,
                                 std::string_view part2) {
  std::string joined(1, static_cast<char>(flags));
  for (std::string_view part : {part0, part1}) {
    const auto length = static_cast<std::uint32_t>(part.size());
    for (int byte = 0; byte < 4; ++byte) joined += static_cast<char>((length >> (8 * byte)) & 0xFF);
  }
  joined.append(part0).append(part1).append(part2);
  return joined;
}

// A folder of this process's own under TMPDIR, made on first use, reused
// by every run and removed at exit.
inline const std::string& FuzzFolder() {
  static const std::string folder = [] {
    const char* base = std::getenv("TMPDIR");
    std::string pattern = std::string(base != nullptr && *base != '\0' ? base : "/tmp") + "/mirol-fuzz-XXXXXX";
    if (::mkdtemp(pattern.data()) == nullptr) std::abort();
    return pattern;
  }();
  static const bool removed_at_exit = [] {
    std::atexit([] {
      std::error_code ignored;
      std::filesystem::remove_all(folder, ignored);
    });
    return true;
  }();
  (void)removed_at_exit;
  return folder;
}

// Writes (or, for an empty part given as absent, removes) a file of the
// folder.
inline void PutFuzzFile(const std::string& name, std::string_view bytes, bool present = true) {
  const std::string path = FuzzFolder() + "/" + name;
  if (!present) {
    ::unlink(path.c_str());
    return;
  }
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) std::abort();
  if (!bytes.empty() && std::fwrite(bytes.data(), 1, bytes.size(), file) != bytes.size()) std::abort();
  if (std::fclose(file) != 0) std::abort();
}

inline std::string GetFuzzFile(const std::string& name) {
  std::string bytes;
  std::FILE* file = std::fopen((FuzzFolder() + "/" + name).c_str(), "rb");
  if (file == nullptr) return bytes;
  char chunk[4096];
  for (std::size_t got; (got = std::fread(chunk, 1, sizeof(chunk), file)) > 0;) bytes.append(chunk, got);
  std::fclose(file);
  return bytes;
}

// Reads a field's value as its type gives it, then as text.
inline void ReadFuzzField(TField& field) {
  if (field.IsNull()) return;
  switch (field.DataType()) {
    case TFieldType::ftSmallint:
    case TFieldType::ftWord:
    case TFieldType::ftInteger:
    case TFieldType::ftAutoInc:
    case TFieldType::ftLargeint: (void)field.AsLargeInt(); break;
    case TFieldType::ftFloat:
    case TFieldType::ftCurrency:
    case TFieldType::ftBCD: (void)field.AsFloat(); break;
    case TFieldType::ftBoolean: (void)field.AsBoolean(); break;
    case TFieldType::ftDate:
    case TFieldType::ftTime:
    case TFieldType::ftDateTime:
    case TFieldType::ftTimeStamp: (void)field.AsDateTime(); break;
    default: break;
  }
  (void)field.AsString();
}

#endif  // MIROL_FUZZ_FUZZ_INPUT_H
