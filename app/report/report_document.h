// The report file's document: the reconciliation of the current profile and
// period as XML (app/util/xml_document.h, report escaping), signed with the
// report digest (app/util/xml_sign.h). Part of the file format for the whole
// system: a saved report is previewed later without the database's data.
//
// Layout, elements and attributes in this order (texts WIN1251):
//
//   report  profile created_date created_time period_begin period_end
//           version profile_tstamp division_shif division_name
//     rows                                  first child, one per file
//       row  number razlika r_suma ostatak name difference_calc_alg
//            rest_calc_alg                  one per row of ibdsRows, in its
//                                           order (its filter applies)
//         osn_razlika                       always; one CDATA node: the
//                                           row's note for the period, empty
//                                           when there is none
//         paragraf  shif value sign address name  the row's paragraphs by code
//         smetka  val_col shif value sign tip user name  own accounts by
//                                           code, then the added ones by code
//         razlika  smetka val_col value tip       the distributions by code
//     TBALANCE   line smetka value_col IZMENENIE sum nsdt nskt obdt obkt ksdt kskt
//     TBALANCE2  line smetka sum_dt sum_kt nsdt nskt obdt obkt ksdt kskt
//     TBALANCE3  line smetka col suma razlika nsdt nskt obdt obkt ksdt kskt
//     sign                                  last child: the report digest
//
// Values:
//   - profile: PROFILE_NAME; profile_tstamp: PROFILE_TSTAMP; created_date
//     "dd.mm.yyyy" and created_time in the long time format, of `now`;
//     period_begin and period_end as the period shows them (app/data/period.h);
//     version "3.0"; division_shif and division_name: the configuration's
//     organisation code and name.
//   - row: ROW_NUMBER, and the row grid's RAZLIKA, R_SUMA and CALC_OST;
//     name: ROW_NAME; difference_calc_alg and rest_calc_alg: the row's
//     DIFFERENCE_CALC_ALG and REST_CALC_ALG as stored (empty when null), the
//     formulas its difference and rest were worked out with.
//   - paragraf: PF_SHIF without blanks around it, the period's amount (0
//     when none), PF_SIGN, PF_ADDRESS; name: PF_NAME.
//   - smetka, own account: SMETKI_VAL_COL, the chart code, the period's
//     SMETKI_DATA value (0 when none), SMETKI_SIGN, tip "1", user "1" when
//     SMETKI_USER is 1 else "0". Added account (RAZLIKA, TIP 1): SM_VAL_KOL,
//     the chart code, R_VALUE, sign "", tip "2", user "0". name: the chart's
//     SM_SMETKA_NAME for both.
//   - The names and the row's formulas come last in their elements and stay
//     outside the digest, so a file signs as one without them did, and a
//     reader that knows none of them still takes the file: the names are
//     what the report shows beside the codes (empty when the database has
//     none), never an amount; the formulas let a reader work the row's
//     difference and rest out again (app/report/saved_report_figures.h).
//   - razlika (RAZLIKA, TIP null): the chart code, SM_VAL_KOL, R_VALUE,
//     tip "". Every distribution of the row in the period, also one whose
//     account the distribution grid no longer offers (after the trial
//     balance was read again): R_SUMA counts it, and the sums of the file's
//     own items are what a reader checks the row's figures against.
//   - Accounts and distributions whose chart entry is missing are written
//     with an empty code, for the same reason.
//   - the TBALANCE sections: app/report/report_summaries.h; value_col is always
//     empty, razlika of TBALANCE3 empty for NSDT and NSKT.
// Numbers carry the format settings' decimal separator, no thousands
// separator and no trailing zeros, a leading minus when negative, the empty
// text when null: fixed-point amounts exactly from their currency value (up
// to four decimals), the row's razlika and ostatak and the trial-balance
// amounts of TBALANCE and TBALANCE2 as doubles (shortest form, 15
// significant digits).
//
// Items of one code keep the order in which they were stored.
//
// Building moves ibdsRows through its rows with its controls disabled and
// leaves it on its first row. Nothing is written to the database.
#ifndef MIROL_APP_REPORT_DOCUMENT_H
#define MIROL_APP_REPORT_DOCUMENT_H

#include "platform/text/text_format.h"

class TDataContext;
class TXmlDocument;

inline constexpr const char* kReportVersion = "3.0";

// Replaces the document's content by the report of the current profile and
// period, created at `now`. REQUIRES: an open database with a current
// profile and period.
void BuildReportDocument(TDataContext& context, TDateTime now, TXmlDocument& document);

#endif  // MIROL_APP_REPORT_DOCUMENT_H
