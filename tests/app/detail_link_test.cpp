// Details that follow their master through the application's detail link:
// every link on a detail, however deep, keeps following after the master
// reopens or moves, the detail takes the master's key, and a pending edit of
// the detail is posted before the master leaves its record.
#include "app/parts/detail_link.h"

#include <gtest/gtest.h>

#include "app/data/data_set_helpers.h"
#include "app/module/main_module.h"
#include "app/parts/row_data.h"
#include "platform/text/codepage.h"
#include "platform/firebird/fb_dataset.h"
#include "tests/app/support/module_fixture.h"

namespace {

// A link that only watches, as a grid's link does.
class TWatcher : public TDataLink {
 public:
  explicit TWatcher(TDataSource& source) { SetDataSource(&source); }
  ~TWatcher() override { SetDataSource(nullptr); }
  int changes = 0;

 protected:
  void RecordChanged(TField*) override { ++changes; }
  void ActiveChanged() override { ++changes; }
};

TEST(DetailLinkTest, LinksOnDetailsKeepFollowingWhenTheMastersMoveOrReopen) {
  TModuleFixture fixture;
  TDataContext& context = fixture.Module();
  TRowData& data = context.RowData();
  const std::string profile = std::to_string(context.CurrentProfile()->id);
  for (int row = 1; row <= 2; ++row) {
    const std::string id = std::to_string(row);
    fixture.Execute("insert into \"ROWS\" (row_id, profile_id, row_number) values (" + id + ", " + profile +
                    ", " + id + ")");
    fixture.Execute("insert into paragraf (pf_id, row_id, pf_shif) values (" + id + "0, " + id + ", '" + id +
                    "-01')");
  }
  TWatcher rows_watcher(data.dsRows());
  TWatcher values_watcher(data.dsParagrafi_data());
  TWatcher paragraphs_watcher(data.dsParagrafi());

  context.ReopenCurrentProfile();
  for (TWatcher* watcher : {&rows_watcher, &values_watcher, &paragraphs_watcher}) {
    EXPECT_TRUE(watcher->Active());
  }
  EXPECT_EQ(TModuleFixture::Values(data.ibdsParagrafi_data(), "PF_SHIF"), (std::vector<std::string>{"1-01"}));

  data.ibdsRows().Next();
  EXPECT_TRUE(values_watcher.Active());
  EXPECT_EQ(TModuleFixture::Text(data.ibdsParagrafi(), "PF_SHIF"), "2-01");
  EXPECT_EQ(TModuleFixture::Values(data.ibdsParagrafi_data(), "PF_SHIF"), (std::vector<std::string>{"2-01"}));

  // A paragraph being edited is saved before the row moves on.
  const int changes = paragraphs_watcher.changes;
  data.ibdsParagrafi().Edit();
  data.ibdsParagrafi().FieldByName("PF_NAME").SetAsString(Utf8ToAnsi("Втори"));
  data.ibdsRows().First();
  EXPECT_GT(paragraphs_watcher.changes, changes);
  EXPECT_EQ(TModuleFixture::Text(data.ibdsParagrafi(), "PF_SHIF"), "1-01");
  EXPECT_EQ(fixture.Column("select pf_name from paragraf where pf_id = 20"), (std::vector<std::string>{"Втори"}));

  // Closing the master leaves the detail as it was; opening reads it again.
  data.ibdsRows().Close();
  EXPECT_TRUE(data.ibdsParagrafi().Active());
  data.ibdsRows().Open();
  EXPECT_EQ(TModuleFixture::Text(data.ibdsParagrafi(), "PF_SHIF"), "1-01");
  EXPECT_TRUE(paragraphs_watcher.Active());
}

}  // namespace
