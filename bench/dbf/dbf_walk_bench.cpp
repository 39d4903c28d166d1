// Walk benchmark of the DBF data set.
//
// Generates a dBase III table of 1,000,000 records (five character fields of
// Cyrillic 1251 text, five numeric fields, about 1% of the records deleted)
// and times, in one run:
//   read    reading the file's bytes into memory;
//   floor   a minimal decode loop over those bytes: walk the records, skip
//           the deleted ones, std::from_chars on every numeric field, copy
//           every text field into a reused buffer;
//   walk    TDbfTable opened read-only, walked with Next, every field read
//           by its field object (AsFloat for numbers, AsString for text);
//   walk*   the same walk reading text with TStringField::GetValue into a
//           reused string (no allocation per value).
// Each is run several times; the medians and the ratio walk / floor are
// printed. The goals are ratios of at most 1.5 for walk and 1.25 for walk*.
//
// Usage: dbf_walk_bench [--records N] [--runs N] [--keep] [--walk-only]
//                       [--reuse-text] [--generate-only] [--language-id N]
//                       [FOLDER]
// (--walk-only times only the TDbfTable walk over a table kept before, for
// profiling, the walk* form with --reuse-text; --generate-only writes the table and ends, for the whole-process
// comparison in dbf_dump_vs_pgdbf.sh; --language-id sets the header's
// language driver byte, 0 by default, which reads as the OEM page).
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <ctime>
#include <exception>
#include <random>
#include <string>
#include <vector>

#include "dbf/table/dbf_table.h"
#include "platform/data/string_field.h"

namespace {

constexpr int kCharSizes[5] = {25, 30, 20, 15, 20};
constexpr int kNumberSize = 8;
constexpr int kNumberDecimals[5] = {2, 0, 2, 3, 1};
constexpr int kHeaderSize = 32 + 10 * 32 + 1;
constexpr int kRecordSize = 1 + 25 + 30 + 20 + 15 + 20 + 5 * kNumberSize;

using TClock = std::chrono::steady_clock;

// Words in code page 1251 (Bulgarian).
const char* const kWords[] = {
    "\xD1\xEC\xE5\xF2\xEA\xE0",          // Сметка
    "\xCF\xEB\xE0\xF9\xE0\xED\xE5",      // Плащане
    "\xE4\xEE\xF1\xF2\xE0\xE2\xF7\xE8\xEA",  // доставчик
    "\xF0\xE0\xE7\xF5\xEE\xE4",          // разход
    "\xEF\xE0\xF0\xE0\xE3\xF0\xE0\xF4",  // параграф
    "\xE1\xFE\xE4\xE6\xE5\xF2",          // бюджет
    "\xF1\xEE\xF4\xE8\xFF",              // София
    "\xEE\xE1\xF9\xE8\xED\xE0",          // община
};

void PutLe16(std::string& out, size_t at, int value) {
  out[at] = static_cast<char>(value & 0xFF);
  out[at + 1] = static_cast<char>(value >> 8);
}

void PutLe32(std::string& out, size_t at, uint32_t value) {
  for (int i = 0; i < 4; ++i) out[at + i] = static_cast<char>(value >> (8 * i));
}

std::string Header(uint32_t records, uint8_t language_id) {
  std::string header(kHeaderSize, '\0');
  header[0] = 0x03;
  header[29] = static_cast<char>(language_id);
  header[1] = 124;
  header[2] = 1;
  header[3] = 15;
  PutLe32(header, 4, records);
  PutLe16(header, 8, kHeaderSize);
  PutLe16(header, 10, kRecordSize);
  for (int i = 0; i < 10; ++i) {
    const size_t at = 32 + 32 * static_cast<size_t>(i);
    const std::string name = (i < 5 ? "TEXT" : "AMOUNT") + std::to_string(i < 5 ? i + 1 : i - 4);
    header.replace(at, name.size(), name);
    header[at + 11] = i < 5 ? 'C' : 'N';
    header[at + 16] = static_cast<char>(i < 5 ? kCharSizes[i] : kNumberSize);
    header[at + 17] = static_cast<char>(i < 5 ? 0 : kNumberDecimals[i - 5]);
  }
  header[kHeaderSize - 1] = 0x0D;
  return header;
}

void Generate(const std::string& path, int records, uint8_t language_id) {
  std::mt19937 random(20240115);
  std::string out = Header(static_cast<uint32_t>(records), language_id);
  out.reserve(out.size() + static_cast<size_t>(records) * kRecordSize + 1);
  std::string record;
  char number[32];
  for (int n = 0; n < records; ++n) {
    record.assign(1, random() % 100 == 0 ? '*' : ' ');
    for (int size : kCharSizes) {
      std::string text;
      while (text.size() < static_cast<size_t>(size) - 4) {
        if (!text.empty()) text += ' ';
        text += kWords[random() % 8];
      }
      text.resize(std::min<size_t>(text.size(), static_cast<size_t>(size)));
      text.resize(static_cast<size_t>(size), ' ');
      record += text;
    }
    for (int decimals : kNumberDecimals) {
      const double value = static_cast<double>(static_cast<int>(random() % 2000000) - 1000000) / 1000.0;
      int length = std::snprintf(number, sizeof(number), "%*.*f", kNumberSize, decimals,
                                 decimals == 0 ? value * 10 : value);
      if (length > kNumberSize) length = std::snprintf(number, sizeof(number), "%*d", kNumberSize, n % 1000);
      record.append(number, static_cast<size_t>(length));
    }
    out += record;
  }
  out += '\x1A';
  FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr || std::fwrite(out.data(), 1, out.size(), file) != out.size() || std::fclose(file) != 0) {
    std::fprintf(stderr, "cannot write %s\n", path.c_str());
    std::exit(1);
  }
}

void ReadAll(const std::string& path, std::vector<char>& bytes) {
  bytes.clear();
  const int fd = ::open(path.c_str(), O_RDONLY);
  if (fd < 0) return;
  struct stat info {};
  if (::fstat(fd, &info) == 0) bytes.resize(static_cast<size_t>(info.st_size));
  size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t got = ::read(fd, bytes.data() + done, bytes.size() - done);
    if (got <= 0) break;
    done += static_cast<size_t>(got);
  }
  bytes.resize(done);
  ::close(fd);
}

// The floor: what any reader of these records has to do.
double MinimalLoop(const std::vector<char>& bytes, size_t& visited) {
  double sum = 0;
  std::string text;
  text.reserve(64);
  visited = 0;
  const char* record = bytes.data() + kHeaderSize;
  const size_t count = (bytes.size() - kHeaderSize) / kRecordSize;
  for (size_t n = 0; n < count; ++n, record += kRecordSize) {
    if (record[0] == '*') continue;
    ++visited;
    const char* field = record + 1;
    for (int size : kCharSizes) {
      const char* end = field + size;
      while (end > field && end[-1] == ' ') --end;
      text.assign(field, end);
      sum += static_cast<double>(text.size());
      field += size;
    }
    for (int i = 0; i < 5; ++i, field += kNumberSize) {
      const char* begin = field;
      const char* end = field + kNumberSize;
      while (begin < end && *begin == ' ') ++begin;
      double value = 0;
      std::from_chars(begin, end, value);
      sum += value;
    }
  }
  return sum;
}

double TableWalk(const std::string& folder, bool reuse_text, size_t& visited) {
  TDbfTable table;
  table.SetReadOnly(true);
  table.SetFilePath(folder);
  table.SetTableName("BENCH.DBF");
  table.Open();
  TField* texts[5];
  TField* numbers[5];
  for (int i = 0; i < 5; ++i) {
    texts[i] = &table.FieldByName("TEXT" + std::to_string(i + 1));
    numbers[i] = &table.FieldByName("AMOUNT" + std::to_string(i + 1));
  }
  double sum = 0;
  std::string text;
  visited = 0;
  for (; !table.Eof(); table.Next()) {
    ++visited;
    for (TField* field : texts) {
      if (reuse_text) {
        static_cast<TStringField*>(field)->GetValue(text);
        sum += static_cast<double>(text.size());
      } else {
        sum += static_cast<double>(field->AsString().size());
      }
    }
    for (TField* field : numbers) sum += field->AsFloat();
  }
  table.Close();
  return sum;
}

double ThreadCpuSeconds() {
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

// Wall time and this thread's processor time of one piece of work; on a
// busy machine the processor time is the steadier of the two.
struct TTiming {
  double wall;
  double cpu;
};

template <typename Work>
TTiming Seconds(Work work) {
  const auto start = TClock::now();
  const double cpu_start = ThreadCpuSeconds();
  work();
  return {std::chrono::duration<double>(TClock::now() - start).count(), ThreadCpuSeconds() - cpu_start};
}

double MedianOf(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  int records = 1000000;
  int runs = 5;
  bool keep = false;
  bool walk_only = false;
  bool generate_only = false;
  bool reuse_text = false;
  uint8_t language_id = 0;
  std::string folder = "/tmp/";
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--records" && i + 1 < argc) {
      records = std::atoi(argv[++i]);
    } else if (arg == "--runs" && i + 1 < argc) {
      runs = std::max(1, std::atoi(argv[++i]));
    } else if (arg == "--keep") {
      keep = true;
    } else if (arg == "--walk-only") {
      walk_only = true;
    } else if (arg == "--reuse-text") {
      reuse_text = true;
    } else if (arg == "--generate-only") {
      generate_only = true;
    } else if (arg == "--language-id" && i + 1 < argc) {
      language_id = static_cast<uint8_t>(std::strtol(argv[++i], nullptr, 0));
    } else {
      // The data set resolves a relative folder below the program's own
      // folder; the bench takes it relative to where it is run.
      const std::string absolute = std::filesystem::absolute(arg).string();
      folder = absolute.back() == '/' ? absolute : absolute + "/";
    }
  }
  const std::string path = folder + "BENCH.DBF";
  try {
    if (walk_only) {
      size_t visited = 0;
      std::vector<double> walks;
      for (int run = 0; run < runs; ++run) walks.push_back(Seconds([&] { TableWalk(folder, reuse_text, visited); }).wall);
      std::printf("%s %.3f s over %zu records\n", reuse_text ? "walk*" : "walk", MedianOf(walks), visited);
      return 0;
    }
    Generate(path, records, language_id);
    std::printf("table: %s, %d records of %d bytes, %.1f MB\n", path.c_str(), records, kRecordSize,
                (kHeaderSize + static_cast<double>(records) * kRecordSize) / 1e6);
    if (generate_only) return 0;
    // The measurements take turns, so a machine that gets busier or quieter
    // during the run weighs on all of them alike.
    std::vector<char> bytes;
    std::vector<TTiming> reads, floors, walks, reuses;
    size_t floor_visited = 0, walk_visited = 0, reuse_visited = 0;
    double floor_sum = 0, walk_sum = 0, reuse_sum = 0;
    for (int run = 0; run < runs; ++run) {
      reads.push_back(Seconds([&] { ReadAll(path, bytes); }));
      floors.push_back(Seconds([&] { floor_sum = MinimalLoop(bytes, floor_visited); }));
      walks.push_back(Seconds([&] { walk_sum = TableWalk(folder, false, walk_visited); }));
      reuses.push_back(Seconds([&] { reuse_sum = TableWalk(folder, true, reuse_visited); }));
    }
    auto median = [](const std::vector<TTiming>& timings, bool cpu) {
      std::vector<double> values;
      for (const TTiming& timing : timings) values.push_back(cpu ? timing.cpu : timing.wall);
      return MedianOf(values);
    };
    std::printf("records visited: floor %zu, walk %zu, walk* %zu\n", floor_visited, walk_visited, reuse_visited);
    std::printf("checksums: floor %.3f, walk %.3f, walk* %.3f\n", floor_sum, walk_sum, reuse_sum);
    std::printf("medians of %d runs, wall / processor time:\n", runs);
    std::printf("  read   %.3f s / %.3f s\n", median(reads, false), median(reads, true));
    std::printf("  floor  %.3f s / %.3f s  (minimal decode loop over the bytes in memory)\n",
                median(floors, false), median(floors, true));
    std::printf("  walk   %.3f s / %.3f s  (TDbfTable, AsFloat / AsString)\n", median(walks, false),
                median(walks, true));
    std::printf("  walk*  %.3f s / %.3f s  (TDbfTable, AsFloat / GetValue into a reused string)\n",
                median(reuses, false), median(reuses, true));
    for (bool cpu : {false, true}) {
      const char* kind = cpu ? "processor" : "wall";
      std::printf("%s time: walk / floor %.2f (goal: at most 1.5), walk* / floor %.2f (goal: at most 1.25), "
                  "walk / (read + floor) %.2f\n",
                  kind, median(walks, cpu) / median(floors, cpu), median(reuses, cpu) / median(floors, cpu),
                  median(walks, cpu) / (median(reads, cpu) + median(floors, cpu)));
    }
  } catch (const std::exception& error) {
    std::fprintf(stderr, "%s\n", error.what());
    return 1;
  }
  if (!keep) std::remove(path.c_str());
  return 0;
}
