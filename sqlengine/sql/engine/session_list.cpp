/*
 * Owns the sessions, finds them by name and hands out the numbers for automatic names. Two locks
 * share the work: mutex_ covers the session vector, session_lock_ the number table. Sessions call
 * back into the list while they activate, take a name or leave, so both locks have to allow
 * re-entry.
 */
#include "sqlengine/sql/engine/session_list.h"

#include <algorithm>

#include "platform/text/text_case.h"
#include "sqlengine/storage/base/error_table.h"
#include "sqlengine/sql/engine/session.h"
#include "sqlengine/storage/base/exception.h"

TTesselSessionList::TTesselSessionList(TTesselDatabaseRegistry& registry) : registry_(registry) {
  session_lock_.SetOwner(this, "TTesselSessionList");
}

TTesselSessionList::~TTesselSessionList() { CloseAll(); }

TTesselSession& TTesselSessionList::AddSession(std::string component_name) {
  std::lock_guard<std::recursive_mutex> guard(mutex_);
  // Read before the push, as this decides both who uses the shared engine handle and who becomes
  // the default session.
  const bool first = sessions_.empty();
  sessions_.push_back(std::make_unique<TTesselSession>(*this, std::move(component_name), first));
  if (first) default_session_ = sessions_.back().get();
  return *sessions_.back();
}

void TTesselSessionList::RemoveSession(TTesselSession& session) {
  std::unique_ptr<TTesselSession> leaving;
  {
    std::lock_guard<std::recursive_mutex> guard(mutex_);
    const auto it = std::find_if(sessions_.begin(), sessions_.end(),
                                 [&](const std::unique_ptr<TTesselSession>& held) { return held.get() == &session; });
    // A session the list does not hold is ignored. Otherwise the caller's reference is dead once
    // this method returns.
    if (it == sessions_.end()) return;
    leaving = std::move(*it);
    sessions_.erase(it);
    // Cleared before the session is destroyed, so its components find no default session to move
    // to. No other session is promoted; a new default appears when one is added to an empty list.
    if (default_session_ == &session) default_session_ = nullptr;
  }
  // Freed outside the list's lock: a session deactivating may look up
  // others.
  leaving.reset();
}

// Going from the back leaves the first session for last, so the others can still hand the engine's
// current handle back to the default session as they deactivate.
void TTesselSessionList::CloseAll() {
  std::lock_guard<std::recursive_mutex> guard(mutex_);
  while (!sessions_.empty()) RemoveSession(*sessions_.back());
}

TTesselSession* TTesselSessionList::FindSession(std::string_view name) {
  std::lock_guard<std::recursive_mutex> guard(mutex_);
  // Null when the default session has been removed.
  if (name.empty()) return default_session_;
  for (const std::unique_ptr<TTesselSession>& session : sessions_) {
    if (AnsiSameText(session->SessionName(), name)) return session.get();
  }
  return nullptr;
}

TTesselSession& TTesselSessionList::GetSession(std::string_view name) {
  TTesselSession* session = FindSession(name);
  // Also raised for an empty name when there is no default session.
  if (session == nullptr) throw ETesselException(kInvalidSessionName20002, {name});
  return *session;
}

std::int32_t TTesselSessionList::Count() {
  std::lock_guard<std::recursive_mutex> guard(mutex_);
  return static_cast<std::int32_t>(sessions_.size());
}

// The index in auto_numbers_ is the number itself. With 0 and 2 taken and 1 free it returns 1;
// with 0 and 1 taken and no free entry it returns 2 and the table grows by one.
std::int32_t TTesselSessionList::TakeAutoNumber() {
  TTesselLockGuard guard(session_lock_, true);
  const auto free = std::find(auto_numbers_.begin(), auto_numbers_.end(), false);
  const auto number = static_cast<std::int32_t>(free - auto_numbers_.begin());
  if (free == auto_numbers_.end()) {
    auto_numbers_.push_back(true);
  } else {
    *free = true;
  }
  return number;
}

void TTesselSessionList::ReleaseAutoNumber(std::int32_t number) {
  TTesselLockGuard guard(session_lock_, true);
  // Numbers outside the table are ignored. The table never shrinks; a released entry is reused by
  // the next TakeAutoNumber that reaches it.
  if (number >= 0 && number < static_cast<std::int32_t>(auto_numbers_.size())) {
    auto_numbers_[static_cast<std::size_t>(number)] = false;
  }
}
