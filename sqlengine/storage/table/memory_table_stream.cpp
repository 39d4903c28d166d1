// The saved table "ACS1": how a memory table writes itself to a stream and
// reads itself back. All integers are little-endian.
//
// Header, 43 bytes, packed:
//   OFFSET  SIZE  FIELD
//   0       4     signature "ACS1"
//   4       8     format version, IEEE double, written as 3.5
//   12      8     number of rows (signed)
//   20      8     size of the body before compression; 0 for a raw body
//   28      8     reserved, 0
//   36      4     compressed body: its size; raw body: the 32-bit value given
//                 to the save, kept as it is and not used by loading
//   40      1     compression algorithm of the body (0 NONE, 1 ZLIB, 2 BZIP,
//                 3 PPM)
//   41      1     compression mode 1..9 (a mode of 0 is written as 1)
//   42      1     length of the table name (at most 255)
// Then the name, the database's object-ID counter (8 bytes), and the body,
// raw or compressed in one piece. Body sections in order:
//   1. sequences: their count (4 bytes), then each sequence definition;
//   2. field definitions; 3. constraint definitions;
//   4. index definitions, then the index page store;
//   5. only when there are rows: the row store's state
//      (memory_record_manager.h), then each row in slot order: the record
//      image, in which each non-null BLOB column's 8 bytes hold the offset of
//      its BLOB entry, followed by each such entry in column order: block
//      count (4), uncompressed size (8), stored length (8) (the head of
//      blob_entry_head.h), stored bytes.
// BLOB offsets are positions in the stream that carries the body (the saved
// stream for a raw body). The entries always follow their record directly,
// so loading reads them in sequence and never seeks to a saved offset: a
// table saved at one stream position loads from any other.
//
// Versions read: 1.020001 <= version <= 3.5001, compared in extended
// precision.
//
// A stream that fails before the body (signature, version, header, name,
// decompression) leaves the table as it was; one that fails inside the body
// deletes the table, as a half-read table must not stay behind.
//
// Errors: 10155 seeking back to the header; the checked writer's codes 10156
// (header), 10157 (name, also a name of 256 characters or more), 10416
// (counter), 10197-10200 (rows and BLOBs); 10196 a BLOB value without its
// block; 10085 a body that cannot be compressed; the checked reader's codes
// 10160, 10163, 10417, 10201, 10203, 10204; 10161 "Invalid signature = %s.
// Should be %s"; 10162 / 10443 / 10454 / 10455 "Invalid version number =
// %f. Should be %f"; 10087 / 10088 a body that cannot be decompressed to its
// recorded size; 20029 an index tree in which a page is reached twice or
// that is deeper than a key path holds.
#include <algorithm>
#include <array>
#include <cstring>
#include <exception>
#include <limits>
#include <vector>

#include "platform/io/scope_guard.h"
#include "sqlengine/storage/stream/blob_registry.h"
#include "sqlengine/storage/table/blob_entry_head.h"
#include "sqlengine/storage/compress/compression.h"
#include "sqlengine/storage/table/cursor.h"
#include "sqlengine/storage/table/table_catalog.h"
#include "sqlengine/storage/value/field_types.h"
#include "sqlengine/storage/table/memory_table_data.h"
#include "sqlengine/storage/base/error_table.h"
#include "sqlengine/storage/base/exception.h"
#include "sqlengine/storage/stream/memory_stream.h"
#include "sqlengine/storage/base/stream_io.h"
#include "sqlengine/storage/base/typed_arrays.h"

namespace {

constexpr char kSignature[] = "ACS1";
constexpr double kVersion = 3.5;
constexpr long double kHighestVersion = 3.5001L;
constexpr long double kLowestVersion = 1.0001L;
constexpr long double kLowestVersion101 = 1.010001L;
constexpr long double kLowestVersion102 = 1.020001L;
constexpr std::int64_t kHeaderSize = 43;
constexpr std::size_t kMaxNameLength = 255;

// The header as its fields; Pack and Unpack give and take the 43 bytes.
struct TTableStreamHeader {
  std::array<char, 4> signature{'A', 'C', 'S', '1'};
  double version = kVersion;
  std::int64_t row_count = 0;
  std::int64_t body_size = 0;
  std::int64_t reserved = 0;
  std::int32_t value = 0;
  std::uint8_t algorithm = 0;
  std::uint8_t mode = 1;
  std::uint8_t name_length = 0;

  std::array<std::uint8_t, kHeaderSize> Pack() const {
    std::array<std::uint8_t, kHeaderSize> bytes{};
    std::memcpy(bytes.data(), signature.data(), 4);
    std::memcpy(bytes.data() + 4, &version, 8);
    std::memcpy(bytes.data() + 12, &row_count, 8);
    std::memcpy(bytes.data() + 20, &body_size, 8);
    std::memcpy(bytes.data() + 28, &reserved, 8);
    std::memcpy(bytes.data() + 36, &value, 4);
    bytes[40] = algorithm;
    bytes[41] = mode;
    bytes[42] = name_length;
    return bytes;
  }
  void Unpack(const std::array<std::uint8_t, kHeaderSize>& bytes) {
    std::memcpy(signature.data(), bytes.data(), 4);
    std::memcpy(&version, bytes.data() + 4, 8);
    std::memcpy(&row_count, bytes.data() + 12, 8);
    std::memcpy(&body_size, bytes.data() + 20, 8);
    std::memcpy(&reserved, bytes.data() + 28, 8);
    std::memcpy(&value, bytes.data() + 36, 4);
    algorithm = bytes[40];
    mode = bytes[41];
    name_length = bytes[42];
  }
};

void WriteHead(TStream& stream, const TTableStreamHeader& header, const std::string& name, std::int64_t counter) {
  const auto bytes = header.Pack();
  SaveDataToStream(bytes.data(), kHeaderSize, stream, kStreamWrite10156);
  SaveDataToStream(name.data(), static_cast<std::int64_t>(name.size()), stream, kStreamWrite10157);
  SaveDataToStream(&counter, sizeof(counter), stream, kStreamWrite10416);
}

void CheckVersion(double version) {
  const long double read = version;
  const TTesselError* row = nullptr;
  if (read > kHighestVersion) {
    row = &kInvalidVersion10162;
  } else if (read < kLowestVersion) {
    row = &kInvalidVersion10443;
  } else if (read < kLowestVersion101) {
    row = &kInvalidVersion10454;
  } else if (read < kLowestVersion102) {
    row = &kInvalidVersion10455;
  }
  if (row != nullptr) throw ETesselException(*row, {version, kVersion});
}

// Compresses the body into `stream` and notes its packed and plain sizes
// in the header.
void WritePackedBody(TTesselMemoryStream& body, std::uint8_t algorithm, TTableStreamHeader& header, TStream& stream) {
  std::vector<std::uint8_t> packed;
  const auto input_size = static_cast<std::size_t>(body.Size());
  if (!CompressBuffer(static_cast<TTesselCompressionAlgorithm>(algorithm), header.mode, body.Memory(), input_size,
                      packed) ||
      packed.size() > static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max())) {
    throw ETesselException(kCompressBufferFailed10085,
                           {algorithm, header.mode, body.Size(), static_cast<std::int64_t>(packed.size())});
  }
  header.value = static_cast<std::int32_t>(packed.size());
  header.body_size = body.Size();
  SaveDataToStream(packed.data(), static_cast<std::int64_t>(packed.size()), stream, kStreamWrite10200);
}

// A short read of `size` bytes at the stream's position, as the checked
// reader reports it.
[[noreturn]] void RaiseShortRead(TStream& stream, const TTesselError& code, std::int64_t size) {
  throw ETesselException(code, {stream.Position(), stream.Size(), size, 0});
}

}  // namespace

// ---- Saving -----------------------------------------------------------------------------------

void TTesselMemoryTableData::SaveToStream(TStream& stream, std::uint8_t algorithm, std::int32_t value,
                                          std::uint8_t mode) {
  TTesselTableAccess access(*this, true);
  TTesselTableData::SaveToStream(stream, algorithm, value, mode);
  if (Name().size() > kMaxNameLength) {
    throw ETesselException(kStreamWrite10157,
                           {stream.Position(), stream.Size(), static_cast<std::int64_t>(Name().size()), 0});
  }
  const std::int64_t start = stream.Position();
  TTableStreamHeader header;
  header.row_count = GetRecordCount();
  header.algorithm = algorithm;
  header.mode = mode == 0 ? 1 : mode;
  header.value = value;
  header.name_length = static_cast<std::uint8_t>(Name().size());
  const std::int64_t counter = Database() != nullptr ? Database()->ObjectIDSequence().LastValue() : 0;
  WriteHead(stream, header, Name(), counter);
  // The header at the start is written again with what the body made
  // known, and the stream goes back to where the body ended. A body that
  // fails gets the same with what was known then, and its failure goes on.
  const auto rewrite_head = [&] {
    const std::int64_t end = stream.Position();
    SetStreamPosition(stream, kStreamPosition10155, start);
    WriteHead(stream, header, Name(), counter);
    SetStreamPosition(stream, kStreamPosition10155, end);
  };
  {
    TScopeGuard rewrite_on_failure(rewrite_head);
    if (algorithm == 0) {
      WriteBody(stream);
    } else {
      TTesselMemoryStream body;
      WriteBody(body);
      WritePackedBody(body, algorithm, header, stream);
    }
    rewrite_on_failure.Dismiss();
  }
  rewrite_head();
}

void TTesselMemoryTableData::WriteBody(TStream& body) {
  SaveSequences(body);
  field_manager_->SaveToStream(body);
  constraint_manager_->SaveToStream(body);
  index_manager_->SaveToStream(body);
  if (GetRecordCount() > 0) WriteRows(body);
}

void TTesselMemoryTableData::WriteRows(TStream& body) {
  record_manager_->SaveToStream(body);
  const std::int32_t record_size = GetRecordSize();
  const TTesselFieldDefs& fields = FieldDefs();
  std::vector<std::int32_t> blob_fields;
  for (std::int32_t field_no = 0; field_no < fields.GetCount(); ++field_no) {
    if (IsBlobDataType(fields.GetItem(field_no).DataType())) blob_fields.push_back(field_no);
  }
  TTesselMemoryPtr row = TesselGetMem(record_size);
  std::vector<const std::uint8_t*> blocks;
  TTesselReadRecordRequest request;
  request.Buffer = row.get();
  request.AtBegin = true;
  request.Mode = TTesselGetRecordMode::grmNext;
  for (record_manager_->ReadRecord(request); request.Result == TTesselGetRecordResult::grOK;
       record_manager_->ReadRecord(request)) {
    if (blob_fields.empty()) {
      SaveDataToStream(row.get(), record_size, body, kStreamWrite10200);
      continue;
    }
    blocks.clear();
    std::int64_t offset = body.Position() + record_size;
    for (std::int32_t field_no : blob_fields) {
      if (GetBit(field_no, row.get())) continue;
      std::uint8_t* reference = row.get() + fields.GetItem(field_no).DataOffset();
      const std::uint8_t* block = TesselBlobRegistry().Find(ReadBlobHandle(reference));
      if (block == nullptr) throw ETesselException(kNilPointer10196);
      std::memcpy(reference, &offset, sizeof(offset));
      offset += TTesselBlobEntryHead::kSize + BlobBlockDataLength(block);
      blocks.push_back(block);
    }
    SaveDataToStream(row.get(), record_size, body, kStreamWrite10197);
    for (const std::uint8_t* block : blocks) {
      const TTesselBlobEntryHead head{BlobBlockCount(block), BlobBlockSize(block), BlobBlockDataLength(block)};
      head.Write(body, kStreamWrite10198);
      SaveDataToStream(block + kBlobBlockHeaderBytes, head.length, body, kStreamWrite10199);
    }
  }
}

// ---- Loading ----------------------------------------------------------------------------------

void TTesselMemoryTableData::LoadFromStream(TTesselCursor& cursor, TStream& stream) {
  std::exception_ptr failure;
  {
    TTesselTableAccess access(*this, true);
    TTesselTableData::LoadFromStream(cursor, stream);
    // The header, name and body are read before anything of the table is
    // replaced, so a stream that is not a saved table changes nothing.
    TTableStreamHeader header;
    std::unique_ptr<TTesselMemoryStream> unpacked;
    std::string name;
    {
      std::array<std::uint8_t, kHeaderSize> bytes{};
      LoadDataFromStream(bytes.data(), kHeaderSize, stream, kStreamRead10160);
      header.Unpack(bytes);
      if (std::memcmp(header.signature.data(), kSignature, 4) != 0) {
        throw ETesselException(kInvalidSignature10161,
                               {std::string(header.signature.data(), 4), std::string(kSignature)});
      }
      CheckVersion(header.version);
      name.assign(header.name_length, '\0');
      LoadDataFromStream(name.data(), header.name_length, stream, kStreamRead10163);
      std::int64_t counter = 0;
      LoadDataFromStream(&counter, sizeof(counter), stream, kStreamRead10417);
      if (header.row_count < 0 || header.row_count > std::numeric_limits<std::int32_t>::max()) {
        throw ETesselException(kStreamRead10160, {stream.Position(), stream.Size(), header.row_count, 0});
      }
      if (header.algorithm != 0) {
        const std::int64_t packed_size = header.value;
        if (packed_size <= 0 || packed_size > stream.Size() - stream.Position() || header.body_size <= 0) {
          RaiseShortRead(stream, kStreamRead10160, packed_size);
        }
        std::vector<std::uint8_t> packed(static_cast<std::size_t>(packed_size));
        LoadDataFromStream(packed.data(), packed_size, stream, kStreamRead10160);
        std::vector<std::uint8_t> plain;
        // Only the recorded size is accepted, so the body is not inflated past it.
        const auto body_size = static_cast<std::size_t>(header.body_size);
        if (!DecompressBuffer(static_cast<TTesselCompressionAlgorithm>(header.algorithm), packed.data(), packed.size(),
                              body_size, plain, body_size)) {
          throw ETesselException(kDecompressBufferFailed10087, {header.algorithm, packed_size, header.body_size});
        }
        if (static_cast<std::int64_t>(plain.size()) != header.body_size) {
          throw ETesselException(kDecompressSizeMismatch10088,
                                 {static_cast<std::int64_t>(plain.size()), header.body_size});
        }
        TTesselMemoryPtr block = TesselGetMem(std::max<std::int64_t>(header.body_size, 1));
        std::memcpy(block.get(), plain.data(), plain.size());
        unpacked = std::make_unique<TTesselMemoryStream>(block.release(), header.body_size);
      }
      if (Database() != nullptr && counter > Database()->ObjectIDSequence().LastValue()) {
        Database()->ObjectIDSequence().SetLastValue(counter);
      }
    }
    // What the table held before goes now: its BLOB values and rows.
    SetName(name);
    FreeAllRowBlobs();
    record_manager_.reset();
    CreateSequenceManager();
    field_manager_ = std::make_unique<TTesselBaseFieldManager>(sequence_manager_.get());
    if (constraint_manager_ == nullptr) constraint_manager_ = std::make_unique<TTesselBaseConstraintManager>(*this);
    CreateIndexManager(TTesselIndexDefs());
    try {
      ReadBody(unpacked != nullptr ? static_cast<TStream&>(*unpacked) : stream, header.row_count);
    } catch (...) {
      failure = std::current_exception();
    }
  }
  if (failure != nullptr) {
    // A table that could not be read whole does not stay behind. Its index
    // trees are not walked to be freed, as a damaged tree may be what failed:
    // their pages go with the table's page store.
    CreateIndexManager(TTesselIndexDefs());
    FinishDelete(cursor.Session(), false);
    std::rethrow_exception(failure);
  }
  cursor.SetTableName(Name());
}

void TTesselMemoryTableData::ReadBody(TStream& body, std::int64_t row_count) {
  LoadSequences(body);
  field_manager_->LoadFromStream(body);
  constraint_manager_->LoadFromStream(body);
  index_manager_->LoadFromStream(body);
  CheckLoadedIndexes();
  const TTesselFieldDefs& fields = FieldDefs();
  has_blob_fields_ = false;
  for (std::int32_t field_no = 0; field_no < fields.GetCount(); ++field_no) {
    if (IsBlobDataType(fields.GetItem(field_no).DataType())) has_blob_fields_ = true;
  }
  CreateRecordManager();
  if (row_count > 0) ReadRows(body, row_count);
}

void TTesselMemoryTableData::ReadRows(TStream& body, std::int64_t row_count) {
  auto& store = *MemoryRecordManager();
  store.LoadFromStream(body);
  const std::int32_t record_size = GetRecordSize();
  const TTesselFieldDefs& fields = FieldDefs();
  // Rows follow, so the stream holds at least one record: a column made
  // wide by a damaged definition fails here, not in a huge row buffer.
  if (record_size > body.Size() - body.Position()) RaiseShortRead(body, kStreamRead10201, record_size);
  TTesselMemoryPtr row = TesselGetMem(record_size);
  std::vector<std::uint32_t> handles;  // registered by this load, freed on failure
  TScopeGuard drop_loaded([&store, &handles] {
    for (std::uint32_t handle : handles) TesselBlobRegistry().Free(handle);
    store.EmptyRecords();
  });
  TTesselRecordID id{-1, 0};
  for (std::int64_t row_no = 0; row_no < row_count; ++row_no) {
    LoadDataFromStream(row.get(), record_size, body, kStreamRead10201);
    for (std::int32_t field_no = 0; has_blob_fields_ && field_no < fields.GetCount(); ++field_no) {
      if (!IsBlobDataType(fields.GetItem(field_no).DataType()) || GetBit(field_no, row.get())) continue;
      const TTesselBlobEntryHead head = TTesselBlobEntryHead::Read(body, kStreamRead10203);
      if (head.length < 0 || head.length > body.Size() - body.Position()) {
        RaiseShortRead(body, kStreamRead10204, head.length);
      }
      TTesselMemoryPtr block = NewBlobBlock(head.block_count, head.size, head.length);
      LoadDataFromStream(block.get() + kBlobBlockHeaderBytes, head.length, body, kStreamRead10204);
      const std::uint32_t handle = TesselBlobRegistry().Register(std::move(block));
      handles.push_back(handle);
      std::uint8_t* reference = row.get() + fields.GetItem(field_no).DataOffset();
      std::memset(reference, 0, 8);
      WriteBlobHandle(reference, handle);
      WriteBlobMark(reference, kBlobNotOwnedByBuffer);
    }
    store.PutRecord(row.get(), id);
  }
  store.FinishLoading();
  drop_loaded.Dismiss();
}
