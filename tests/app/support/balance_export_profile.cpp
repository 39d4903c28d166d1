// A profile reading two DBF exports; see balance_export_profile.h.
#include "tests/app/support/balance_export_profile.h"

#include <filesystem>
#include <string>

#include "app/module/main_module.h"
#include "platform/firebird/fb_statement.h"
#include "platform/firebird/fb_transaction.h"
#include "platform/text/codepage.h"
#include "tests/app/support/started_module.h"
#include "tests/support/dbf_bytes.h"

namespace {

// The exports and the database rows both count with these two, which keeps their paragraph codes
// equal: 5 rows of 4 give the 20 codes 100 to 119.
constexpr int kRows = 5;
constexpr int kParagraphsPerRow = 4;

// Right-aligns the text with spaces to fill a field; a text already as wide or wider comes back
// whole, not cut.
std::string Padded(const std::string& text, std::size_t width) {
  return text.size() >= width ? text : std::string(width - text.size(), ' ') + text;
}

// Account 0 is "1000". The code fills the four characters of the export's SHIF field up to account
// 8999.
std::string AccountCode(int account) { return std::to_string(1000 + account); }

}  // namespace

void WriteBalanceExports(const std::string& folder, int accounts, int variant) {
  std::filesystem::create_directories(folder);
  {
    DbfBytes bytes;
    bytes.LanguageId(0xC9).Field("SHIF", 'N', 6).Field("PGROUP", 'N', 1).Field("OB_PVALUE", 'N', 15, 2);
    // For p = 3 the record holds the code 103 and the amount 31.25, so no two paragraphs share an
    // amount.
    for (int p = 0; p < kRows * kParagraphsPerRow; ++p) {
      bytes.Record({Padded(std::to_string(100 + p), 6), "2", Padded(std::to_string(p * 10 + 1) + ".25", 15)});
    }
    bytes.WriteTo(folder + "otchet.dbf");
  }
  {
    DbfBytes bytes;
    bytes.LanguageId(0xC9).Field("SHIF", 'C', 4);
    for (const char* amount : {"NSDT", "NSKT", "OBDT", "OBKT", "KSDT", "KSKT"}) bytes.Field(amount, 'N', 15, 2);
    for (int a = 0; a < accounts; ++a) {
      // The amounts run from 1.50 to 997.50 and then repeat. Account 0 has 1.50 in variant 0 and
      // 2.50 in variant 1; variants a multiple of 997 apart would write the same figures.
      const std::string value = Padded(std::to_string((a + variant) % 997 + 1) + ".50", 15);
      bytes.Record({AccountCode(a), value, value, value, value, value, value});
    }
    bytes.WriteTo(folder + "oborotna.dbf");
  }
}

void SetUpBalanceExportRows(TMainModule& module) {
  TFbTransaction& transaction = module.Transaction();
  // Runs one statement and returns the first column of its first row, or 0 where it returns no
  // row; the inserts below use this to get the new keys.
  const auto exec = [&](const std::string& sql) {
    TFbStatement statement(transaction);
    statement.SetParamCheck(false);
    statement.SetSQL(Utf8ToAnsi(sql));
    statement.ExecQuery();
    return statement.Eof() ? std::int64_t{0} : statement.Field(0).AsInt64();
  };
  const std::string profile = std::to_string(module.CurrentProfile()->id);
  exec("update profile set b3_data_type = 'PBcomS2001', balance_data_type = 'SBcomS2001', "
       "b3_row_razh_begin = 100, b3_row_razh_end = 100000 where profile_id = " + profile);
  for (int r = 0; r < kRows; ++r) {
    const std::int64_t row = exec("insert into \"ROWS\" (profile_id, row_number, row_name) values (" + profile +
                                  ", " + std::to_string(r + 1) + ", 'Ред') returning row_id");
    for (int p = 0; p < kParagraphsPerRow; ++p) {
      // Continues the numbering across rows: row 2, paragraph 3 gives 100 + 8 + 3 = 111, stored
      // with the address F111.
      const std::string code = std::to_string(100 + r * kParagraphsPerRow + p);
      exec("insert into paragraf (row_id, pf_shif, pf_address, pf_sign) values (" + std::to_string(row) + ", '" +
           code + "', 'F" + code + "', '+')");
    }
    // Row r takes account 1000 + r, so the export needs at least kRows accounts for every row to
    // find its line.
    const std::string code = AccountCode(r);
    const std::int64_t chart = exec("insert into smetkoplan (sm_smetka, sm_smetka_name, sm_smetka_value_col) values ('" +
                                    code + "', 'Сметка', 'OBDT') returning sm_id");
    exec("insert into smetki (row_id, sm_id, smetki_val_col, smetki_sign) values (" + std::to_string(row) + ", " +
         std::to_string(chart) + ", 'OBDT', '+')");
  }
  // Commits but keeps the module's transaction open for the work that follows.
  transaction.CommitRetaining();
}

// The folder ends in a slash because the file names are appended to it directly. A profile must
// already be current, as its id is read while the rows are stored.
void SetUpBalanceExportProfile(TStartedModule& m, int accounts) {
  const std::string folder = m.Files() + "export/";
  WriteBalanceExports(folder, accounts);
  SetUpBalanceExportRows(m.Module());
  m.Module().SetParagraphInputPath(folder);
  m.Module().SetBalanceInputPath(folder);
}

std::int64_t DatabaseFileSize(const std::string& path) {
  return static_cast<std::int64_t>(std::filesystem::file_size(path));
}
