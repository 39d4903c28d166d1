// Page objects; the buffer rules and the initial image are in the header.
#include "sqlengine/storage/page/page.h"

#include <cstring>

#include "sqlengine/storage/base/error_table.h"
#include "sqlengine/storage/base/exception.h"
#include "sqlengine/storage/base/memory.h"
#include "sqlengine/storage/page/page_manager.h"

namespace {

// Manages the buffer of a page object, which is either its own block or a borrowed store block.
// The ownership flag decides whether letting go of a buffer frees it, so each change of buffer has
// to keep pointer, size and flag in step. Resizing turns a borrowed buffer into an own one, and
// refreshing goes through the manager's ReadPage.
void PutInt32(std::uint8_t* at, std::int32_t value) { std::memcpy(at, &value, sizeof value); }

void WriteInitialImage(std::uint8_t* buffer) {
  std::memcpy(buffer, "ACSP", 4);
  PutInt32(buffer + 10, -1);
  PutInt32(buffer + 22, -1);
  PutInt32(buffer + 26, -1);
}

}  // namespace

TTesselPage::TTesselPage(TTesselPageManager& manager)
    : manager_(&manager), reserved_(manager.Reserved()), page_size_(manager.PageSize()) {}

TTesselPage::~TTesselPage() {
  if (owns_buffer_ && buffer_ != nullptr) {
    TTesselMemoryDeleter()(buffer_);
  }
}

void TTesselPage::AllocateBuffer() {
  FreeBuffer();
  buffer_ = static_cast<std::uint8_t*>(TesselMemoryManager().AllocMem(page_size_));
  buffer_size_ = page_size_;
  owns_buffer_ = true;
  WriteInitialImage(buffer_);
}

void TTesselPage::FreeBuffer() {
  if (owns_buffer_ && buffer_ != nullptr) TesselMemoryManager().FreeAndNillMem(buffer_);
  buffer_ = nullptr;
  buffer_size_ = 0;
}

void TTesselPage::AssignStoreBuffer(std::uint8_t* block) {
  FreeBuffer();
  buffer_ = block;
  buffer_size_ = page_size_;
  owns_buffer_ = false;
}

void TTesselPage::Resize(std::uint32_t new_size) {
  if (buffer_ == nullptr) throw ETesselException(kPageBufferNil20038);
  // The limit is the page size, not the current buffer size, so a buffer grown to 8192 may go back
  // to 5000 but not below 4096.
  if (new_size < page_size_) {
    throw ETesselException(kInvalidPageModification20039);
  }
  if (owns_buffer_) {
    void* block = buffer_;
    TesselMemoryManager().ReallocMemAndZero(block, new_size);
    buffer_ = static_cast<std::uint8_t*>(block);
  } else {
    auto* block = static_cast<std::uint8_t*>(TesselMemoryManager().AllocMem(new_size));
    // A store block holds exactly one page, so no more than that may be copied.
    std::memcpy(block, buffer_, page_size_);
    buffer_ = block;
    owns_buffer_ = true;
  }
  buffer_size_ = new_size;
}

void TTesselPage::Refresh() {
  const std::uint32_t read_stamp = manager_->GetReadStamp();
  if (read_stamp == stamp_) return;
  manager_->ReadPage(*this);
  // Set only after the read succeeds; if ReadPage throws, the old stamp makes the next Refresh try
  // again.
  stamp_ = read_stamp;
}

void TTesselPage::Reset() {
  FreeBuffer();
  page_no_ = -1;
  owns_buffer_ = true;
  dirty_ = false;
  use_count_ = 0;
  list_ = nullptr;
  session_ = 0;
  stamp_ = 0;
  reserved_ = manager_->Reserved();
  page_size_ = manager_->PageSize();
  list_prev_ = nullptr;
  list_next_ = nullptr;
  same_no_next_ = nullptr;
}
