// Start, end and retain the single read-committed transaction.
#include "platform/firebird/fb_transaction.h"

#include <algorithm>
#include <string>

#include "platform/firebird/fb_api.h"
#include "platform/firebird/fb_database.h"
#include "platform/firebird/fb_statement.h"

namespace {

// write, read committed, record versions, no wait.
constexpr char kTransactionParams[] = {
    isc_tpb_version3, isc_tpb_write, isc_tpb_read_committed, isc_tpb_rec_version, isc_tpb_nowait,
};

}  // namespace

// Registers this object's address with the database, and the destructor withdraws it, so the
// database must still exist when the transaction is destroyed.
TFbTransaction::TFbTransaction(TFbDatabase& database) : database_(database) {
  database_.AddTransaction(this);
}

TFbTransaction::~TFbTransaction() {
  try {
    // Rollback can throw, and so can a client it notifies; an exception leaving a destructor would
    // terminate the program, so the attempt is wrapped.
    if (InTransaction()) Rollback();
  } catch (...) {
    // The server drops a transaction whose attachment ends; nothing to add.
  }
  database_.RemoveTransaction(this);
}

void TFbTransaction::CheckActive() const {
  if (!InTransaction()) throw EFbError("Transaction is not active");
}

void TFbTransaction::StartTransaction() {
  if (InTransaction()) throw EFbError("Transaction is active");
  if (!database_.Connected()) throw EFbError("Database is not open");
  ISC_STATUS_ARRAY status;
  // The new handle goes into a local and reaches handle_ only after the status check, so a failed
  // start leaves InTransaction() false.
  FB_API_HANDLE handle = 0;
  isc_start_transaction(status, &handle, 1, database_.Handle(),
                        static_cast<unsigned short>(sizeof kTransactionParams), kTransactionParams);
  fb_detail::CheckStatus(status);
  handle_ = handle;
}

void TFbTransaction::NotifyEnding() {
  // Copy: a client may unregister (or unregister another) while closing.
  const std::vector<TFbTransactionClient*> clients = clients_;
  for (TFbTransactionClient* client : clients) {
    // Skips a client that left the list after the copy was made, since its pointer may no longer
    // be valid.
    if (std::find(clients_.begin(), clients_.end(), client) != clients_.end()) {
      client->TransactionEnding();
    }
  }
}

void TFbTransaction::Commit() {
  CheckActive();
  // Clients let go while the handle is still valid. If the commit then fails, they have already
  // been notified although the transaction stays active.
  NotifyEnding();
  ISC_STATUS_ARRAY status;
  isc_commit_transaction(status, &handle_);
  // Throws on an error, before handle_ is cleared, so the caller can still roll back.
  fb_detail::CheckStatus(status);
  handle_ = 0;
}

void TFbTransaction::CommitRetaining() {
  // Unlike Commit, neither notifies the clients nor clears handle_: the same handle goes on
  // serving them.
  CheckActive();
  ISC_STATUS_ARRAY status;
  isc_commit_retaining(status, &handle_);
  fb_detail::CheckStatus(status);
}

void TFbTransaction::Rollback() {
  CheckActive();
  NotifyEnding();
  ISC_STATUS_ARRAY status;
  isc_rollback_transaction(status, &handle_);
  fb_detail::CheckStatus(status);
  handle_ = 0;
}

void TFbTransaction::RollbackRetaining() {
  CheckActive();
  ISC_STATUS_ARRAY status;
  isc_rollback_retaining(status, &handle_);
  fb_detail::CheckStatus(status);
}

void TFbTransaction::ExecuteImmediate(std::string_view sql) {
  CheckActive();
  // A string_view need not end in a zero byte, but the length 0 passed below makes the API look
  // for one.
  const std::string text(sql);
  ISC_STATUS_ARRAY status;
  isc_dsql_execute_immediate(status, database_.Handle(), &handle_, 0, text.c_str(), SQL_DIALECT_V6,
                             nullptr);
  fb_detail::CheckStatus(status);
}

std::int64_t TFbTransaction::GenId(std::string_view generator, std::int64_t step) {
  TFbStatement statement(*this);
  // The generator name becomes part of the SQL text because an identifier cannot be a parameter.
  // rdb$database has one row, so the step is added once; a step of 0 reads the current value.
  statement.SetSQL("select gen_id(" + std::string(generator) + ", " + std::to_string(step) +
                   ") from rdb$database");
  statement.ExecQuery();
  return statement.Field(0).AsInt64();
}

void TFbTransaction::AddClient(TFbTransactionClient* client) { clients_.push_back(client); }

void TFbTransaction::RemoveClient(TFbTransactionClient* client) {
  clients_.erase(std::remove(clients_.begin(), clients_.end(), client), clients_.end());
}

void TFbTransaction::DatabaseClosing() {
  if (InTransaction()) {
    // Active clients get two calls, TransactionEnding here and DatabaseClosing below. The rollback
    // status is not checked, so closing goes on after an error.
    NotifyEnding();
    ISC_STATUS_ARRAY status;
    isc_rollback_transaction(status, &handle_);
    // Detaching drops the transaction in any case.
    handle_ = 0;
  }
  // Copied only now because clients may have unregistered during NotifyEnding.
  const std::vector<TFbTransactionClient*> clients = clients_;
  for (TFbTransactionClient* client : clients) {
    if (std::find(clients_.begin(), clients_.end(), client) != clients_.end()) {
      client->DatabaseClosing();
    }
  }
}
