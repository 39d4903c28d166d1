// The in-memory tables behind a report: for a saved report every data set
// of the report (filled from the file's elements), for the live preview the
// organisation and the three trial-balance summaries, which the database
// gives as lists rather than data sets.
//
//   mdRowsR           ROW_ID*, ROW_NUMBER*, ROW_NAME 50, PROFILE_ID,
//                     ROW_OSN_RAZLIKA memo, SUM_SMETKA, SUM_PAR, RAZLIKA
//                     fixed(2); PRKOR, DOBAVENI, R_SUMA, CALC_OST fixed(4)
//   mdParagrafi_data  PF_SHIF 5, PF_NAME 50, PF_SIGN 1, PD_VALUE fixed(2), ROW_ID
//   mdSmetki_data     ROW_ID, SMETKA_SHIF 6, SMETKA_NAME 50, SMETKI_SIGN 1,
//                     SMETKI_VAL_COL 4, SMETKA_VALUE fixed(2),
//                     SMETKI_ID_CONTROL, tip
//   mdRazlika_data    R_ID, ROW_ID, SM_ID, SM_VAL_KOL 4, R_VALUE fixed(2),
//                     PERIOD_ID, LU_SMETKA 6, tip, SM_SMETKA 6 (the same code:
//                     the live distributions carry the code there, their
//                     LU_SMETKA finding only accounts offered for
//                     distribution); calculated CALC_R_VALUE: R_VALUE on
//                     "OBDT", -R_VALUE otherwise
//   mdPeriod          PERIOD_ID, PERIOD_TYPE, PERIOD_YEAR, PERIOD_ZABELEJKA 50,
//                     PERIOD_BEGIN 10, PERIOD_END 10
//   mdProfile         PROFILE_ID, PROFILE_NAME 50, PROFILE_TSTAMP 20 (or the
//                     profile data set's columns, ShapeProfileLike)
//   mdCurrentRazlika  SM_SMETKA 6, SM_VAL_KOL 4, IZMENENIE fixed(4),
//                     SUM fixed(2), LU_NSDT .. LU_KSKT currency
//   mdDopRazlika      SM_SMETKA 6, OBDT, OBKT fixed(2), LU_NSDT .. LU_KSKT fixed(4)
//   mdUserSmetki      SMETKI_USER, SM_SMETKA 6, SMETKI_VAL_COL 4, SM_VALUE,
//                     NSDT .. KSKT, RAZL fixed(2)
//   mdDivName         shif 20, name 100
//   mdTotals          SUM_PAR, SUM_SMETKA, RAZLIKA, R_SUMA, CALC_OST fixed(2):
//                     one record, the rows' sums to the cent added up
// (* required; texts WIN1251, cut to their width when written.)
//
// Each table keeps its structure for its life; Reset empties it and leaves
// it open.
#ifndef MIROL_APP_REPORT_TABLES_H
#define MIROL_APP_REPORT_TABLES_H

#include <cstdint>

#include "platform/data/memory_dataset.h"

class TDataSet;
class TFbTransaction;
class TReportData;

class TReportTables {
 public:
  TReportTables();
  ~TReportTables();
  TReportTables(const TReportTables&) = delete;
  TReportTables& operator=(const TReportTables&) = delete;

  TMemoryDataSet mdRowsR;
  TMemoryDataSet mdParagrafi_data;
  TMemoryDataSet mdSmetki_data;
  TMemoryDataSet mdRazlika_data;
  TMemoryDataSet mdPeriod;
  TMemoryDataSet mdProfile;
  TMemoryDataSet mdCurrentRazlika;
  TMemoryDataSet mdDopRazlika;
  TMemoryDataSet mdUserSmetki;
  TMemoryDataSet mdDivName;
  TMemoryDataSet mdTotals;

  // Empties the table and opens it.
  static void Reset(TMemoryDataSet& table);

  // Gives mdProfile the data fields of the database's profile data set
  // (whose columns templates may name), emptied; texts and numbers keep
  // their types and sizes.
  void ShapeProfileLike(const TDataSet& profile);

  // Fills the three summaries of the profile in the period from the
  // database (app/report/report_summaries.h).
  void FillSummaries(TFbTransaction& transaction, std::int64_t profile_id, std::int64_t period_id);
  // The organisation's one record (UTF-8 in).
  void FillDivision(const std::string& shif, const std::string& name);

  // mdTotals from every row of `rows` (the report's rows, with the sums
  // above); leaves `rows` on its first record.
  void FillTotals(TDataSet& rows);

  // Points the report's data sets at the tables: every one, or only the
  // organisation, the summaries and the totals.
  void BindAll(TReportData& data);
  void BindShared(TReportData& data);
};

#endif  // MIROL_APP_REPORT_TABLES_H
