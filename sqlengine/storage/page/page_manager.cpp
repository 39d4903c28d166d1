// The page cache and session lists shared by both page managers; the rules
// are listed in the header.
#include "sqlengine/storage/page/page_manager.h"

#include <atomic>

#include "platform/io/scope_guard.h"
#include "sqlengine/storage/base/error_table.h"
#include "sqlengine/storage/base/exception.h"
#include "sqlengine/storage/base/stream_io.h"

namespace {

// Caches page objects in front of an abstract store and keeps each session's uncommitted pages
// apart. A page is taken with AllocatePage or GetPage and handed back with ReleasePage, which
// files it by its dirty flag; Commit then writes the session's dirty pages and moves them to the
// clean list, while Rollback discards them. Freed numbers wait in the session record until Commit.
// Operations that change which pages exist also take a new shape stamp. The number helpers write
// and read the integers of the stream forms, lowest byte first.
template <typename T>
void SaveNumber(TStream& stream, T value, const TTesselError& native_error) {
  std::uint8_t bytes[sizeof(T)];
  for (std::size_t i = 0; i < sizeof(T); ++i) {
    // The widening to 64 bits extends the sign, and only the low sizeof(T) bytes are kept, so an
    // int32 of -2 becomes FE FF FF FF whatever the byte order of the machine.
    bytes[i] = static_cast<std::uint8_t>(static_cast<std::uint64_t>(value) >> (8 * i));
  }
  SaveDataToStream(bytes, sizeof(T), stream, native_error);
}

template <typename T>
T LoadNumber(TStream& stream, const TTesselError& native_error) {
  std::uint8_t bytes[sizeof(T)];
  LoadDataFromStream(bytes, sizeof(T), stream, native_error);
  std::uint64_t value = 0;
  for (std::size_t i = 0; i < sizeof(T); ++i) value |= std::uint64_t{bytes[i]} << (8 * i);
  // The narrowing cast brings the sign back: 0xFFFFFFFE read as an int32 is -2 again.
  return static_cast<T>(value);
}

// Lock(true) on entry and Unlock on every exit, also when the operation
// raises.
class TManagerLock {
 public:
  // If Lock raises here, the object was never constructed, so the destructor does not run and no
  // Unlock follows.
  explicit TManagerLock(TTesselPageManager& manager) : manager_(manager) { manager_.Lock(true); }
  TManagerLock(const TManagerLock&) = delete;
  TManagerLock& operator=(const TManagerLock&) = delete;
  // The exception is swallowed because a destructor that lets one out ends the program.
  ~TManagerLock() {
    try {
      manager_.Unlock();
    } catch (...) {
      // An unlock that fails cannot be reported from here.
    }
  }

 private:
  TTesselPageManager& manager_;
};

}  // namespace

TTesselPageManager::TTesselPageManager(std::uint16_t page_size) : page_size_(page_size) { NewShape(); }

TTesselPageManager::~TTesselPageManager() = default;

void TTesselPageManager::SaveInt32(TStream& stream, std::int32_t value, const TTesselError& native_error) {
  SaveNumber(stream, value, native_error);
}

void TTesselPageManager::SaveUInt16(TStream& stream, std::uint16_t value, const TTesselError& native_error) {
  SaveNumber(stream, value, native_error);
}

void TTesselPageManager::SaveInt64(TStream& stream, std::int64_t value, const TTesselError& native_error) {
  SaveNumber(stream, value, native_error);
}

std::int32_t TTesselPageManager::LoadInt32(TStream& stream, const TTesselError& native_error) {
  return LoadNumber<std::int32_t>(stream, native_error);
}

std::uint16_t TTesselPageManager::LoadUInt16(TStream& stream, const TTesselError& native_error) {
  return LoadNumber<std::uint16_t>(stream, native_error);
}

std::int64_t TTesselPageManager::LoadInt64(TStream& stream, const TTesselError& native_error) {
  return LoadNumber<std::int64_t>(stream, native_error);
}

void TTesselPageManager::Lock(bool /*write*/) {}

void TTesselPageManager::Unlock() {}

void TTesselPageManager::LoadFromStream(TStream& /*stream*/) {}

void TTesselPageManager::SaveToStream(TStream& /*stream*/) {}

void TTesselPageManager::Flush() {}

const TTesselPageList* TTesselPageManager::DirtyList(std::int32_t session) const {
  const TSession* record = FindSession(session);
  return record != nullptr ? &record->dirty_pages : nullptr;
}

// Tries the last record found before scanning, as calls tend to repeat a session. The cached
// pointer stays valid when sessions_ grows, because the vector moves the owning pointers and not
// the records. Removing a record would require clearing last_session_.
TTesselPageManager::TSession* TTesselPageManager::FindSession(std::int32_t session) const {
  if (last_session_ != nullptr && last_session_->session == session) return last_session_;
  for (const auto& record : sessions_) {
    if (record->session == session) {
      last_session_ = record.get();
      return last_session_;
    }
  }
  return nullptr;
}

TTesselPageManager::TSession& TTesselPageManager::FindOrAddSession(std::int32_t session) {
  if (TSession* record = FindSession(session)) return *record;
  sessions_.push_back(std::make_unique<TSession>(session));
  last_session_ = sessions_.back().get();
  return *last_session_;
}

void TTesselPageManager::NewShape() {
  // One counter serves all managers, which is what makes a stamp unique across them. Relaxed order
  // is enough because only the uniqueness of the number matters. The first stamp is 1, so a holder
  // can keep 0 for "none yet".
  static std::atomic<std::uint64_t> last{0};
  shape_stamp_ = last.fetch_add(1, std::memory_order_relaxed) + 1;
}

// Spare objects are still owned by pages_; spare_pages_ merely points at them. An object taken
// from there was reset by FreePageObject.
TTesselPage* TTesselPageManager::NewPageObject() {
  if (!spare_pages_.empty()) {
    TTesselPage* page = spare_pages_.back();
    spare_pages_.pop_back();
    return page;
  }
  pages_.push_back(std::make_unique<TTesselPage>(*this));
  return pages_.back().get();
}

void TTesselPageManager::FreePageObject(TTesselPage* page) {
  // The page leaves its list before Reset, because Remove still needs its number and links. A page
  // in no list, as after a failed allocation, is accepted too.
  if (page->list_ != nullptr) page->list_->Remove(page);
  page->Reset();
  spare_pages_.push_back(page);
}

bool TTesselPageManager::HasPagesInUse() const {
  for (const auto& page : pages_) {
    if (page->use_count_ > 0) return true;
  }
  // Unreleased pages are not the only obstacle: a page with no users in a dirty list still carries
  // uncommitted content.
  for (const auto& record : sessions_) {
    if (!record->dirty_pages.Empty()) return true;
  }
  return false;
}

void TTesselPageManager::DropCleanPages() {
  NewShape();
  while (TTesselPage* page = clean_list_.First()) FreePageObject(page);
}

void TTesselPageManager::TakeAllocationMap(const TTesselBitsArray& loaded, std::int32_t bit_count) {
  NewShape();
  // Only set bits are copied below, so this relies on the bits gained by growing from zero being
  // clear. The count of allocated pages is not touched; the caller sets it.
  allocation_map_.SetBitCount(0);
  allocation_map_.SetBitCount(bit_count);
  for (std::int32_t n = 0; n < bit_count; ++n) {
    if (loaded.GetBit(n)) allocation_map_.SetBit(n, true);
  }
}

TTesselPage* TTesselPageManager::AllocatePage(std::int32_t session) {
  TManagerLock lock(*this);
  NewShape();
  TSession& record = FindOrAddSession(session);
  TTesselPage* page = NewPageObject();
  // Until a number is confirmed, any exception sends the object back to the spares. The page joins
  // the lists only after that, so a failed allocation leaves nothing for Commit or Rollback to
  // handle.
  TScopeGuard free_page([this, page] { FreePageObject(page); });
  AllocatePageNo(*page);
  if (page->page_no_ == -1) throw ETesselException(kInvalidPageNumber20064);
  free_page.Dismiss();
  page->use_count_ = 1;
  page->dirty_ = true;
  page->session_ = session;
  record.dirty_pages.Append(page);
  // Rollback returns the numbers noted here to the store.
  record.allocated.Append(page->page_no_);
  return page;
}

TTesselPage* TTesselPageManager::GetPage(std::int32_t session, std::int32_t page_no,
                                         TTesselPageRefreshHook* hook) {
  TManagerLock lock(*this);
  TSession& record = FindOrAddSession(session);
  // The session's own dirty list comes first, so it sees its uncommitted content. Dirty pages of
  // other sessions are not searched; their numbers are looked up in the clean list and then in the
  // store.
  TTesselPage* page = record.dirty_pages.Find(page_no);
  if (page == nullptr) {
    page = clean_list_.Find(page_no);
    if (page == nullptr) {
      page = NewPageObject();
      page->page_no_ = page_no;
      page->session_ = session;
      clean_list_.Append(page);
      // A page that could not be read must not stay cached without content.
      TScopeGuard drop_unread([this, page] { FreePageObject(page); });
      ReadPage(*page);
      drop_unread.Dismiss();
      page->stamp_ = GetReadStamp();
    } else if (hook == nullptr || hook->IsPageStale(page->stamp_, page_no)) {
      page->Refresh();
    }
  }
  // The same session may get a page repeatedly, and each call needs its own ReleasePage. If
  // session 1 holds page 7, session 2 is refused; once the count is back at 0, the page passes to
  // whoever gets it next.
  if (page->use_count_ >= 1 && page->session_ != session) {
    throw ETesselException(kPageUsedByOtherSession20090);
  }
  page->session_ = session;
  ++page->use_count_;
  return page;
}

void TTesselPageManager::ReleasePage(TTesselPage* page) {
  TManagerLock lock(*this);
  if (page->page_no_ == -1) throw ETesselException(kInvalidPageNumber20065);
  if (page->list_ == nullptr) {
    throw ETesselException(kPageReleasedTooEarly20040);
  }
  // The new count is worked out in a local, so a release at count 0 raises with -1 in the message
  // and leaves the page as it was.
  const std::int32_t use_count = page->use_count_ - 1;
  if (use_count < 0) {
    throw ETesselException(kInvalidUseCount10665, {use_count, page->page_no_});
  }
  page->use_count_ = use_count;
  // Only the last release of a page in the clean list moves it; a page already in a dirty list
  // stays there until commit or rollback. An unchanged page is put back at the tail, so the front
  // holds the pages released longest ago, and trimming starts with those.
  if (use_count == 0 && page->list_ == &clean_list_) {
    clean_list_.Remove(page);
    if (page->dirty_) {
      FindOrAddSession(page->session_).dirty_pages.Append(page);
    } else {
      clean_list_.Append(page);
    }
  }
  if (page->list_ == &clean_list_ && clean_list_.Count() > cache_capacity_) TrimCleanList();
}

void TTesselPageManager::TrimCleanList() {
  TTesselPage* page = clean_list_.First();
  while (page != nullptr && clean_list_.Count() > cache_capacity_) {
    // The successor is read first because FreePageObject clears the links. Pages in use are
    // skipped, so the list can stay above capacity. With 32 pages, a capacity of 30 and the oldest
    // in use, the second and third go.
    TTesselPage* next = TTesselPageList::Next(page);
    if (page->use_count_ == 0) FreePageObject(page);
    page = next;
  }
}

void TTesselPageManager::FreePage(std::int32_t session, std::int32_t page_no) {
  TManagerLock lock(*this);
  NewShape();
  // The store is not touched yet: the number stays allocated, and a rollback just forgets the
  // request.
  FindOrAddSession(session).freed.Append(page_no);
}

void TTesselPageManager::Commit(std::int32_t session) {
  TManagerLock lock(*this);
  NewShape();
  TSession* record = FindSession(session);
  if (record == nullptr) return;
  // Every page is checked before the first is written, so a refused commit
  // changes nothing.
  for (TTesselPage* page = record->dirty_pages.First(); page != nullptr;
       page = TTesselPageList::Next(page)) {
    if (!page->dirty_) {
      throw ETesselException(kPageNotDirty10822, {page->page_no_});
    }
    if (page->use_count_ > 0) {
      throw ETesselException(kRemoveUsedPage10823, {page->page_no_, page->use_count_});
    }
  }
  // Taken once, so all pages of one commit carry the same stamp.
  const std::uint32_t stamp = GetCommitStamp();
  while (TTesselPage* page = record->dirty_pages.First()) {
    // Writing comes before the page changes lists: if it raises, this page is still dirty and
    // first in the dirty list, while those written before it are already clean.
    WritePage(*page);
    page->dirty_ = false;
    page->stamp_ = stamp;
    record->dirty_pages.Remove(page);
    clean_list_.Append(page);
  }
  // This runs after the writes because a page both changed and freed by the session has only now
  // reached the clean list, where its copies are looked for.
  for (std::int64_t i = 0; i < record->freed.Count(); ++i) {
    const std::int32_t page_no = record->freed[i];
    // Every cached copy of a freed number goes, not only the first: a copy
    // left behind would be found again once the number is handed out anew.
    for (TTesselPage* page = clean_list_.Find(page_no); page != nullptr;
         page = page->same_no_next_) {
      if (page->use_count_ > 0) {
        throw ETesselException(kRemoveUsedPage10823, {page->page_no_, page->use_count_});
      }
    }
    ReleasePageNo(page_no);
    while (TTesselPage* page = clean_list_.Find(page_no)) FreePageObject(page);
  }
  record->freed.SetSize(0);
  // Once committed, these numbers must be forgotten, or a later rollback of the session would give
  // them back to the store.
  record->allocated.SetSize(0);
  // A commit of many pages (an index built over a whole table) would
  // otherwise leave them all cached until the next release, and that
  // release, a reader's, would pay for dropping them.
  if (clean_list_.Count() > cache_capacity_) TrimCleanList();
}

void TTesselPageManager::Rollback(std::int32_t session) {
  TManagerLock lock(*this);
  NewShape();
  TSession* record = FindSession(session);
  if (record == nullptr) return;
  // Checked before anything is returned to the store: a refused rollback
  // must not leave dirty pages whose numbers are free again.
  for (TTesselPage* page = record->dirty_pages.First(); page != nullptr;
       page = TTesselPageList::Next(page)) {
    if (!page->dirty_) {
      throw ETesselException(kPageNotDirty10820, {page->page_no_});
    }
    if (page->use_count_ > 0) {
      throw ETesselException(kRemoveUsedPage10821, {page->page_no_, page->use_count_});
    }
  }
  // A number both allocated and freed by the session is returned once, through this list; the
  // freed list is discarded without touching the store.
  for (std::int64_t i = 0; i < record->allocated.Count(); ++i) ReleasePageNo(record->allocated[i]);
  record->allocated.SetSize(0);
  while (TTesselPage* page = record->dirty_pages.First()) FreePageObject(page);
  record->freed.SetSize(0);
}

void TTesselPageManager::CheckAndClose() {
  if (closed_) return;
  for (const auto& record : sessions_) {
    if (!record->dirty_pages.Empty()) {
      throw ETesselException(kFreeUncommittedPages20097, {ClassName()});
    }
  }
  CheckClose();
  // Set only after both checks passed, so a refused close can be tried again, while a repeated
  // successful one returns at once.
  closed_ = true;
}
