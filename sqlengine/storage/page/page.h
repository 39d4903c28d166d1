// One page of a page manager: a numbered buffer of the manager's page size,
// with the bookkeeping the manager keeps on it (users, dirty state, list).
//
// Buffer ownership. A page either points into a block of its manager's
// store (owns buffer 0: the store frees the block, and the page writes into
// it in place) or holds a block of its own from the engine memory manager
// (owns buffer 1: freed with the page). A page that allocates its own
// buffer starts it with a 32-byte initial image (little-endian):
//
//   OFFSET  SIZE  INITIAL VALUE
//   0       4     signature "ACSP" (41 43 53 50)
//   4       4     0
//   8       2     0
//   10      4     -1
//   14      4     0
//   18      4     0 (four 1-byte fields)
//   22      4     -1
//   26      4     -1
//   30      2     0
// and zeros after it. The index page header (btree_page.h) is laid over
// bytes 0 to 17; nothing reads the rest of the image.
//
// Growth. Resize only ever makes the buffer larger than the page size; a
// store block is never resized: the page takes an own copy instead, and the
// manager copies the first page-size bytes back when the page is written.
//
// Lifetime. Page objects are made and recycled by their manager only
// (page_manager.h); callers hold them between GetPage/AllocatePage and
// ReleasePage.
//
// Errors (ETesselException): 20038 Resize without a buffer, 20039 Resize
// below the page size.
#ifndef MIROL_SQLENGINE_STORAGE_TESSEL_PAGE_H
#define MIROL_SQLENGINE_STORAGE_TESSEL_PAGE_H

#include <cstdint>

class TTesselPageManager;
class TTesselPageList;

class TTesselPage {
 public:
  explicit TTesselPage(TTesselPageManager& manager);
  TTesselPage(const TTesselPage&) = delete;
  TTesselPage& operator=(const TTesselPage&) = delete;
  ~TTesselPage();

  // A zero-filled own buffer of the page size with the initial image; an
  // own buffer held before is freed first.
  void AllocateBuffer();
  // Frees an own buffer; a store buffer is only forgotten.
  void FreeBuffer();
  // Grows the buffer to `new_size` bytes (see the header comment).
  void Resize(std::uint32_t new_size);
  // Re-reads the page through its manager when the manager's read stamp
  // differs from the page's stamp.
  void Refresh();

  // Makes the page point into a store block (owns buffer 0); an own buffer
  // held before is freed.
  void AssignStoreBuffer(std::uint8_t* block);

  TTesselPageManager& Manager() const { return *manager_; }
  std::int32_t PageNo() const { return page_no_; }
  void SetPageNo(std::int32_t page_no) { page_no_ = page_no; }
  std::uint8_t* Buffer() const { return buffer_; }
  std::uint32_t BufferSize() const { return buffer_size_; }
  bool OwnsBuffer() const { return owns_buffer_; }
  bool Dirty() const { return dirty_; }
  void SetDirty(bool dirty) { dirty_ = dirty; }
  std::int32_t UseCount() const { return use_count_; }
  TTesselPageList* List() const { return list_; }
  std::int32_t Session() const { return session_; }
  std::uint32_t Stamp() const { return stamp_; }
  std::uint32_t Reserved() const { return reserved_; }
  std::uint32_t PageSize() const { return page_size_; }

 private:
  friend class TTesselPageManager;
  friend class TTesselPageList;

  // Back to the state of a new page object, freeing an own buffer.
  void Reset();

  TTesselPageManager* manager_;      // not owned; made this page
  std::int32_t page_no_ = -1;        // -1 until allocated or assigned
  std::uint8_t* buffer_ = nullptr;   // own block or store block
  std::uint32_t buffer_size_ = 0;    // bytes of buffer_, >= page_size_ once set
  bool owns_buffer_ = true;          // buffer_ is freed with the page
  bool dirty_ = false;               // changed since the last commit
  std::int32_t use_count_ = 0;       // current users
  TTesselPageList* list_ = nullptr;  // clean list or a session's dirty list
  std::int32_t session_ = 0;         // session that last got the page
  std::uint32_t stamp_ = 0;          // manager's read or commit stamp
  std::uint32_t reserved_ = 0;       // manager's reserved word (0)
  std::uint32_t page_size_ = 0;      // manager's page size at creation

  // Links of the list that holds the page (page_list.h).
  TTesselPage* list_prev_ = nullptr;
  TTesselPage* list_next_ = nullptr;
  TTesselPage* same_no_next_ = nullptr;  // next page of this number in the list
};

// Gives an index page view (btree_page.h) the accessors of the page it
// holds. The view does not own the page.
class TTesselPageController {
 public:
  explicit TTesselPageController(TTesselPage* page) : page_(page) {}

  TTesselPage* Page() const { return page_; }
  std::int32_t GetPageNo() const { return page_->PageNo(); }
  void SetPageNo(std::int32_t page_no) { page_->SetPageNo(page_no); }
  std::uint32_t GetPageSize() const { return page_->PageSize(); }
  std::uint8_t* GetBuffer() const { return page_->Buffer(); }
  void SetDirty() { page_->SetDirty(true); }
  void Resize(std::uint32_t new_size) { page_->Resize(new_size); }

 protected:
  TTesselPage* page_;  // not owned
};

#endif  // MIROL_SQLENGINE_STORAGE_TESSEL_PAGE_H
