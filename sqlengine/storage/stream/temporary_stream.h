// A stream that keeps its data in memory until it would outgrow a limit,
// then moves it into a temporary file and stays there.
//
// States (the change happens once, inside a write, and never goes back):
//   in memory  - a TTesselMemoryStream holds the data;
//   in file    - a TTesselFileStream over "Tessel<hex>.tmp" in the engine's
//                temporary folder holds it, at the same positions.
// A write spills when the memory stream's size + the count would pass the
// limit; the test uses the size, not the position, so a write inside the
// data can spill too. A data size of exactly the limit stays in memory.
//
// The temporary file is deleted when the stream is destroyed; a spill that
// fails deletes it at once and leaves the data in memory.
#ifndef MIROL_SQLENGINE_STORAGE_TESSEL_TEMPORARY_STREAM_H
#define MIROL_SQLENGINE_STORAGE_TESSEL_TEMPORARY_STREAM_H

#include <cstdint>
#include <memory>
#include <string>

#include "sqlengine/storage/stream/file_stream.h"
#include "sqlengine/storage/stream/memory_stream.h"
#include "sqlengine/storage/stream/spill_file.h"

// Bytes a temporary stream keeps in memory (100 MiB).
inline constexpr std::int64_t kTesselTemporaryStreamMemoryLimit = 104857600;

class TTesselTemporaryStream : public TTesselStream {
 public:
  explicit TTesselTemporaryStream(std::int64_t memory_limit = kTesselTemporaryStreamMemoryLimit);
  ~TTesselTemporaryStream() override;

  std::int64_t Read(void* buffer, std::int64_t count) override;
  std::int64_t Write(const void* buffer, std::int64_t count) override;
  std::int64_t Seek(std::int64_t offset, TSeekOrigin origin) override;
  void SetSize(std::int64_t size) override;
  std::int64_t Size() override;

  bool InMemory() const { return in_memory_; }
  // The temporary file's name; empty while in memory.
  const std::string& TemporaryFileName() const { return SpillFileNameOf(file_.get()); }
  std::int64_t MemoryLimit() const { return memory_limit_; }

 private:
  TTesselStream& Current();
  void Spill();

  const std::int64_t memory_limit_;
  std::unique_ptr<TTesselMemoryStream> memory_;  // present while in memory
  std::unique_ptr<TTesselSpillFile> file_;       // present after the spill; its file goes with it
  bool in_memory_ = true;
};

#endif  // MIROL_SQLENGINE_STORAGE_TESSEL_TEMPORARY_STREAM_H
