// Choosing a period (acChoosePeriod, "Избор на период"): the pending edits
// are posted under the period being left (TDatabaseContext::PostPendingEdits),
// then the period dialog; a period edit it was closed on is posted
// (TProfileDialogs::ShowPeriodDialog, app/profiles/period_dialog.h), then every
// data set filtered by the period is read again
// (TProfileSession::ReopenPeriodData), so
// the row grid, the paragraph and account values and what joins them show
// the chosen period. Nothing is committed.
#ifndef MIROL_APP_CHOOSE_PERIOD_H
#define MIROL_APP_CHOOSE_PERIOD_H

class TDatabaseContext;
class TPartsContext;
class TProfileDialogs;
class TProfileSession;
class TUiPort;

void ChoosePeriod(TUiPort& port, TDatabaseContext& database, TPartsContext& parts, TProfileSession& session,
                  TProfileDialogs& dialogs);

#endif  // MIROL_APP_CHOOSE_PERIOD_H
