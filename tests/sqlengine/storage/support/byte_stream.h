// Test helpers: memory streams built from and read back as byte strings, so
// stream forms can be written as literal bytes.
#ifndef MIROL_TESTS_SQLENGINE_STORAGE_SUPPORT_BYTE_STREAM_H
#define MIROL_TESTS_SQLENGINE_STORAGE_SUPPORT_BYTE_STREAM_H

#include <cstdint>
#include <initializer_list>
#include <string>

#include "platform/io/memory_stream.h"

// The whole content of the stream.
inline std::string StreamBytes(TMemoryStream& stream) {
  return std::string(stream.Memory() != nullptr ? stream.Memory() : "",
                     static_cast<std::size_t>(stream.Size()));
}

// A stream holding `bytes`, positioned at its start.
inline void FillStream(TMemoryStream& stream, const std::string& bytes) {
  stream.SetSize(0);
  stream.Write(bytes.data(), static_cast<std::int64_t>(bytes.size()));
  stream.Seek(0, TSeekOrigin::soBeginning);
}

// Bytes from a list of small numbers: Bytes({0x07, 0xFF}).
inline std::string Bytes(std::initializer_list<int> values) {
  std::string bytes;
  for (int value : values) bytes.push_back(static_cast<char>(value));
  return bytes;
}

// Little-endian bytes of an integer.
template <typename T>
std::string LittleEndian(T value) {
  std::string bytes;
  for (std::size_t i = 0; i < sizeof(T); ++i) {
    bytes.push_back(static_cast<char>(static_cast<std::uint64_t>(value) >> (8 * i)));
  }
  return bytes;
}

#endif  // MIROL_TESTS_SQLENGINE_STORAGE_SUPPORT_BYTE_STREAM_H
