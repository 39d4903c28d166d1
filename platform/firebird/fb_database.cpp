// Attach, create and detach through the embedded provider.
#include "platform/firebird/fb_database.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>

#include "platform/firebird/fb_api.h"
#include "platform/firebird/fb_transaction.h"

namespace {

constexpr char kCharSet[] = "WIN1251";
// Without it the client would try a server first and could open the file
// through one; the program always owns its database file itself.
constexpr char kEmbeddedOnly[] = "Providers=Engine12";
// The engine's root folder on the systems we build for; the first holding the
// engine plugin wins. The client library's built-in default covers the rest.
constexpr const char* kRootCandidates[] = {
    "/usr/lib/x86_64-linux-gnu/firebird/3.0",
    "/usr/lib/aarch64-linux-gnu/firebird/3.0",
    "/usr/lib/firebird/3.0",
    "/opt/firebird",
};

bool IsDirectory(const std::string& path) {
  struct stat info {};
  return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

bool IsFile(const std::string& path) {
  struct stat info {};
  return stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

std::string DefaultLockFolder() {
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  if (runtime != nullptr && *runtime != 0 && IsDirectory(runtime)) {
    return std::string(runtime) + "/mirol-firebird";
  }
  return "/tmp/mirol-firebird-" + std::to_string(getuid());
}

// A parameter block: a version byte, then tag, length byte and value.
class ParamBlock {
 public:
  ParamBlock() { bytes_.push_back(static_cast<char>(isc_dpb_version1)); }
  void AddText(char tag, const std::string& value) {
    if (value.size() > 255) throw EFbError("Connection parameter too long: " + value);
    bytes_.push_back(tag);
    bytes_.push_back(static_cast<char>(value.size()));
    bytes_ += value;
  }
  void AddInt(char tag, int value) {
    bytes_.push_back(tag);
    bytes_.push_back(4);
    for (int shift = 0; shift < 32; shift += 8) bytes_.push_back(static_cast<char>(value >> shift));
  }
  const std::string& Bytes() const { return bytes_; }

 private:
  std::string bytes_;
};

}  // namespace

bool FbDatabaseFileInUse(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  // A shared lock is refused only while an engine holds its exclusive one,
  // and it is dropped at once, so a probe never stands in anyone's way.
  bool in_use = false;
  while (::flock(fd, LOCK_SH | LOCK_NB) != 0) {
    if (errno == EINTR) continue;
    in_use = errno == EWOULDBLOCK;
    break;
  }
  ::close(fd);
  return in_use;
}

void FbPrepareEnvironment() {
  if (std::getenv("FIREBIRD") == nullptr) {
    for (const char* root : kRootCandidates) {
      if (IsFile(std::string(root) + "/plugins/libEngine12.so")) {
        setenv("FIREBIRD", root, 0);
        break;
      }
    }
  }
  const char* lock = std::getenv("FIREBIRD_LOCK");
  const std::string folder = lock != nullptr && *lock != 0 ? lock : DefaultLockFolder();
  // The engine creates its files in the folder but not the folder itself.
  if (!IsDirectory(folder)) mkdir(folder.c_str(), 0700);
  if (lock == nullptr || *lock == 0) setenv("FIREBIRD_LOCK", folder.c_str(), 1);
}

TFbDatabase::TFbDatabase() = default;

TFbDatabase::~TFbDatabase() {
  try {
    Close();
  } catch (...) {
    // A failed detach leaves nothing to do; the engine frees the attachment
    // when the process ends.
  }
}

std::string TFbDatabase::ConnectParams(bool create, int page_size) const {
  ParamBlock block;
  block.AddText(isc_dpb_user_name, user_name_);
  block.AddText(isc_dpb_password, password_);
  block.AddText(isc_dpb_lc_ctype, kCharSet);
  block.AddText(isc_dpb_config, kEmbeddedOnly);
  if (create) {
    block.AddInt(isc_dpb_page_size, page_size);
    block.AddText(isc_dpb_set_db_charset, kCharSet);
    block.AddInt(isc_dpb_sql_dialect, SQL_DIALECT_V6);
    block.AddInt(isc_dpb_sweep_interval, 0);
  }
  return block.Bytes();
}

void TFbDatabase::Open() {
  if (Connected()) return;
  if (database_name_.empty()) throw EFbError("Database name is missing");
  FbPrepareEnvironment();
  const std::string params = ConnectParams(false, 0);
  ISC_STATUS_ARRAY status;
  FB_API_HANDLE handle = 0;
  isc_attach_database(status, 0, database_name_.c_str(), &handle,
                      static_cast<short>(params.size()), params.data());
  fb_detail::CheckStatus(status);
  handle_ = handle;
}

void TFbDatabase::CreateDatabase(int page_size) {
  if (Connected()) throw EFbError("Database is already open");
  if (database_name_.empty()) throw EFbError("Database name is missing");
  FbPrepareEnvironment();
  const std::string params = ConnectParams(true, page_size);
  ISC_STATUS_ARRAY status;
  FB_API_HANDLE handle = 0;
  isc_create_database(status, 0, database_name_.c_str(), &handle,
                      static_cast<short>(params.size()), params.data(), 0);
  fb_detail::CheckStatus(status);
  handle_ = handle;
}

void TFbDatabase::Close() {
  if (!Connected()) return;
  // Copy: a transaction's clients may go away while they let go.
  const std::vector<TFbTransaction*> transactions = transactions_;
  for (TFbTransaction* transaction : transactions) transaction->DatabaseClosing();
  ISC_STATUS_ARRAY status;
  FB_API_HANDLE handle = handle_;
  isc_detach_database(status, &handle);
  // The attachment is gone for us whatever the server said.
  handle_ = 0;
  fb_detail::CheckStatus(status);
}

namespace {

// The values of a database information request, in the order asked; every
// item must come back as an integer.
std::vector<std::int64_t> DatabaseInfo(std::uint32_t* handle, const std::vector<char>& items) {
  if (*handle == 0) throw EFbError("Database is not open");
  std::vector<char> request = items;
  request.push_back(isc_info_end);
  char result[256];
  ISC_STATUS_ARRAY status;
  FB_API_HANDLE attachment = *handle;
  isc_database_info(status, &attachment, static_cast<short>(request.size()), request.data(),
                    static_cast<short>(sizeof result), result);
  fb_detail::CheckStatus(status);
  std::vector<std::int64_t> values;
  const char* item = result;
  const char* const end = result + sizeof result;
  for (const char expected : items) {
    if (end - item < 3 || *item != expected) throw EFbError("Unexpected database information");
    const short length = static_cast<short>(isc_vax_integer(item + 1, 2));
    if (length < 0 || length > 8 || end - item - 3 < length) throw EFbError("Unexpected database information");
    values.push_back(isc_portable_integer(reinterpret_cast<const ISC_UCHAR*>(item + 3), length));
    item += 3 + length;
  }
  return values;
}

}  // namespace

TFbTransactionCounters TFbDatabase::TransactionCounters() {
  const std::vector<std::int64_t> values =
      DatabaseInfo(&handle_, {isc_info_oldest_transaction, isc_info_oldest_active, isc_info_oldest_snapshot,
                              isc_info_next_transaction});
  return {values[0], values[1], values[2], values[3]};
}

std::int64_t TFbDatabase::SweepInterval() { return DatabaseInfo(&handle_, {isc_info_sweep_interval})[0]; }

void TFbDatabase::AddTransaction(TFbTransaction* transaction) {
  transactions_.push_back(transaction);
}

void TFbDatabase::RemoveTransaction(TFbTransaction* transaction) {
  transactions_.erase(std::remove(transactions_.begin(), transactions_.end(), transaction),
                      transactions_.end());
}
