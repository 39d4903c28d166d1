// The page manager: a cache of page objects in front of a store of
// fixed-size, numbered pages, with per-session lists of uncommitted pages.
// Every table owns one; its B-tree indexes take all their pages from it.
// The store is abstract here; memory_page_manager.h keeps pages in
// memory blocks, temporary_page_manager.h spills them to a file. Both
// number their pages through the allocation map kept here, a bit a number;
// each writes the map into its own stream form.
//
// Invariants between calls:
//   1. A page object is in exactly one list: the clean list, or the dirty
//      list of one session. It enters the clean list when first read, when
//      its last user releases it unchanged, and at its session's commit; it
//      enters a session's dirty list when allocated, and when its last user
//      releases it changed.
//   2. A page in use (use count >= 1) belongs to the session that last got
//      it; another session getting it is refused (20090).
//   3. The clean list holds at most the cache capacity (30) of pages not in
//      use after every release; pages in use are never dropped.
//   4. A page number is allocated from AllocatePageNo until the commit of the
//      session that freed it, or the rollback of the session that allocated
//      it (ReleasePageNo).
//   5. Session records are made the first time a session number is seen and
//      are never removed.
//
// Ownership. The manager owns every page object and recycles them, so
// getting a page that is not cached allocates nothing once the manager has
// warmed up. A page handed out stays valid until the caller's ReleasePage
// (and until the freeing commit for a freed number).
//
// Destruction never throws: CheckAndClose performs the checks a destroyed
// manager would make ("Cannot free not commited pages ...", 20097, and the
// kinds' "Index pages are not released", 20023 / 20036); the destructor
// only frees.
//
// Locking: the managers do no locking of their own; Lock and Unlock are
// hooks that are empty here. The table that owns a manager serialises all
// calls (its reader/writer lock, or a single thread for temporary tables).
//
// Errors (ETesselException): 20064 no page number allocated, 20065 release
// of a page without number, 20040 release of a page in no list, 10665 use
// count below zero, 20090 page in use by another session, 10820 / 10822 a
// page of a dirty list that is not dirty, 10821 / 10823 a page in use at
// commit or rollback, 20097 uncommitted pages at close.
#ifndef MIROL_SQLENGINE_STORAGE_TESSEL_PAGE_MANAGER_H
#define MIROL_SQLENGINE_STORAGE_TESSEL_PAGE_MANAGER_H

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/io/stream.h"
#include "sqlengine/storage/base/error_table.h"
#include "sqlengine/storage/page/page.h"
#include "sqlengine/storage/page/page_list.h"
#include "sqlengine/storage/base/typed_arrays.h"

// The page size of both page managers.
inline constexpr std::uint16_t kTesselPageSize = 4096;
// Pages kept in the clean list beyond which unused pages are dropped.
inline constexpr std::int32_t kTesselPageCacheCapacity = 30;

// Decides whether a cached page must be read again; a table implements it
// (it always answers false in this system).
class TTesselPageRefreshHook {
 public:
  virtual bool IsPageStale(std::uint32_t stamp, std::int32_t page_no) = 0;

 protected:
  ~TTesselPageRefreshHook() = default;
};

class TTesselPageManager {
 public:
  TTesselPageManager(const TTesselPageManager&) = delete;
  TTesselPageManager& operator=(const TTesselPageManager&) = delete;
  virtual ~TTesselPageManager();

  // A new page with a new number and buffer: in use once, dirty, in the
  // session's dirty list.
  TTesselPage* AllocatePage(std::int32_t session);
  // The page object of a number for a session, use count raised by one.
  // `hook` (may be null) decides whether a cached page is refreshed.
  TTesselPage* GetPage(std::int32_t session, std::int32_t page_no, TTesselPageRefreshHook* hook);
  // One user less; an unused page moves to the list its state belongs in.
  void ReleasePage(TTesselPage* page);
  // Notes the number as freed by the session; it returns to the store at
  // the session's commit.
  void FreePage(std::int32_t session, std::int32_t page_no);
  // Writes the session's dirty pages, returns its freed numbers to the
  // store and forgets its allocations. Nothing for an unknown session.
  void Commit(std::int32_t session);
  // Returns the session's allocated numbers and drops its dirty pages.
  // Nothing for an unknown session.
  void Rollback(std::int32_t session);
  // The checks of destruction: uncommitted pages (20097), then the kind's.
  // Afterwards the manager may only be destroyed.
  void CheckAndClose();

  // Hooks and store operations, in the order of the engine's interface.
  virtual void Lock(bool write);
  virtual void Unlock();
  virtual std::int32_t GetAllocatedPageCount() const { return allocated_pages_; }
  virtual std::uint32_t GetCommitStamp() { return 0; }
  virtual std::uint32_t GetReadStamp() { return 0; }
  virtual void LoadFromStream(TStream& stream);
  virtual void SaveToStream(TStream& stream);
  // Gives the page a free number and a buffer.
  virtual void AllocatePageNo(TTesselPage& page) = 0;
  // Returns a number to the store.
  virtual void ReleasePageNo(std::int32_t page_no) = 0;
  // Gives the page the stored content of its number.
  virtual void ReadPage(TTesselPage& page) = 0;
  // Stores the page's content under its number.
  virtual void WritePage(TTesselPage& page) = 0;
  virtual void Flush();
  // The kind's name for messages.
  virtual const char* ClassName() const = 0;

  std::uint16_t PageSize() const { return page_size_; }
  std::uint16_t Reserved() const { return reserved_; }
  std::int32_t CacheCapacity() const { return cache_capacity_; }
  // Whether number n is allocated in the store; false for a number the map
  // does not reach.
  bool IsAllocated(std::int32_t page_no) const {
    return page_no >= 0 && page_no < allocation_map_.BitCount() && allocation_map_.GetBit(page_no);
  }
  const TTesselBitsArray& AllocationMap() const { return allocation_map_; }
  // Changes whenever a page may have come, gone, or taken other content
  // than its users wrote into it: an allocation, a freed number, a commit, a
  // rollback, a load. While it stays the same, the pages a session reached
  // last are still there with what it last saw in them, apart from entries
  // written through them, so a holder of page numbers may reach them again
  // without the way it found them. Unique across managers, so a number kept
  // for one manager never matches another.
  std::uint64_t ShapeStamp() const { return shape_stamp_; }
  // For tests and diagnostics.
  const TTesselPageList& CleanList() const { return clean_list_; }
  // The session's dirty list, or null for an unknown session.
  const TTesselPageList* DirtyList(std::int32_t session) const;

 protected:
  explicit TTesselPageManager(std::uint16_t page_size);

  // Kinds' checks at CheckAndClose, after the uncommitted-page check.
  virtual void CheckClose() {}
  // True while some page object is in use or some dirty list is not empty;
  // a kind refuses to replace its store then.
  bool HasPagesInUse() const;
  // Drops every cached clean page (none may be in use).
  void DropCleanPages();

  // The store's allocation map, kept by both kinds alike. Marking sets or
  // clears the number's bit (a number the map does not reach fails with the
  // map's own error) and keeps allocated_pages_ with it.
  void MarkAllocated(std::int32_t page_no) {
    allocation_map_.SetBit(page_no, true);
    ++allocated_pages_;
  }
  void MarkReleased(std::int32_t page_no) {
    allocation_map_.SetBit(page_no, false);
    --allocated_pages_;
  }
  // A load's last step: the map becomes bit_count bits with the set bits of
  // `loaded` (already checked against the stream and the counts).
  void TakeAllocationMap(const TTesselBitsArray& loaded, std::int32_t bit_count);

  // Little-endian numbers of the stream forms, through the checked stream
  // routines with the field's native error code.
  static void SaveInt32(TStream& stream, std::int32_t value, const TTesselError& native_error);
  static void SaveUInt16(TStream& stream, std::uint16_t value, const TTesselError& native_error);
  static void SaveInt64(TStream& stream, std::int64_t value, const TTesselError& native_error);
  static std::int32_t LoadInt32(TStream& stream, const TTesselError& native_error);
  static std::uint16_t LoadUInt16(TStream& stream, const TTesselError& native_error);
  static std::int64_t LoadInt64(TStream& stream, const TTesselError& native_error);

  TTesselBitsArray allocation_map_;   // bit n set while number n is allocated
  std::int32_t allocated_pages_ = 0;  // numbers currently allocated in the store
  std::uint16_t page_size_;
  std::uint16_t reserved_ = 0;

 private:
  struct TSession {
    explicit TSession(std::int32_t number) : session(number) {}
    std::int32_t session;
    TTesselPageList dirty_pages;
    TTesselIntegerArray allocated{0, 10, 100};  // numbers allocated since the last end
    TTesselIntegerArray freed{0, 10, 100};      // numbers freed since the last end
  };

  TSession* FindSession(std::int32_t session) const;
  TSession& FindOrAddSession(std::int32_t session);
  TTesselPage* NewPageObject();
  // Takes the page out of its list (when in one) and recycles the object.
  void FreePageObject(TTesselPage* page);
  void TrimCleanList();

  // Takes a fresh shape stamp.
  void NewShape();

  std::int32_t cache_capacity_ = kTesselPageCacheCapacity;
  std::uint64_t shape_stamp_ = 0;
  TTesselPageList clean_list_;
  std::vector<std::unique_ptr<TSession>> sessions_;
  mutable TSession* last_session_ = nullptr;           // last one found
  std::vector<std::unique_ptr<TTesselPage>> pages_;    // every page object made
  std::vector<TTesselPage*> spare_pages_;              // recycled objects
  bool closed_ = false;
};

#endif  // MIROL_SQLENGINE_STORAGE_TESSEL_PAGE_MANAGER_H
