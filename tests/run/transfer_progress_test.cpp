// A remote transfer's reports in the run's progress: what the run's panel
// shows for each upload, repeats included, and the run's quit flag; the
// address history through the settings file.
#include "run/transfer_progress.h"

#include <gtest/gtest.h>

#include "settings/address_history_store.h"
#include "tests/support/recording_progress_panel.h"
#include "tests/support/temp_dir.h"

namespace sonavelt::run {
namespace {

// Announces every file as the real transfer does, and fails the n-th
// announced file once (announcing it again as a repeat).
class FakeTransport : public PageTransport {
 public:
  explicit FakeTransport(int fail_once_at = -1) : fail_once_at_(fail_once_at) {}

  Status FetchPage(const RemotePage& page, std::string* bytes, const std::string& progress_text,
                   TransferObserver& observer) override {
    fetched = page.path;
    *bytes = "<html>";
    observer.SetProgressText(progress_text);
    if (observer.CancelRequested()) return Status::Cancelled();
    return Status::Ok();
  }
  Status PublishPage(const RemotePage& page, const PublishFiles& files,
                     TransferObserver& observer) override {
    std::vector<std::string> order = {page.path};
    order.insert(order.end(), files.sounds.begin(), files.sounds.end());
    order.push_back(files.applet_class_path);
    if (!files.player_script_path.empty()) order.push_back(files.player_script_path);
    order.push_back(files.resource.name);
    for (size_t i = 0; i < order.size(); ++i) {
      if (observer.CancelRequested()) return Status::Cancelled();
      observer.ReportTransferring(order[i], false);
      if (static_cast<int>(i) == fail_once_at_) {
        observer.SetProgressText("lost");
        observer.ReportTransferring(order[i], true);
      }
    }
    return Status::Ok();
  }

  std::string fetched;

 private:
  int fail_once_at_;
};

class TransferProgressTest : public ::testing::Test {
 protected:
  PublishFiles Files(int combinations, bool background) {
    PublishFiles files;
    files.page = "<html>";
    for (int i = 0; i < combinations; ++i) {
      files.sounds.push_back("/cache/in" + std::to_string(i) + ".au");
      files.sounds.push_back("/cache/out" + std::to_string(i) + ".au");
      if (background) files.sounds.push_back("/cache/bg" + std::to_string(i) + ".au");
    }
    files.applet_class_path = "/opt/SonaveltRandomEventBackground.class";
    files.resource = {"index.res", "\x02"};
    return files;
  }

  testing::RecordingProgressPanel panel_;
  StopRequest stop_;
  RemotePage page_{"ftp.example.com", "/www/index.htm"};
};

TEST_F(TransferProgressTest, ThreeCombinationsTakeTwelveStepsFrom69) {
  FakeTransport transport;
  RunProgress progress(panel_, 3, false, true);
  TransferProgress observer(progress, stop_, page_.site);
  std::string page;
  ASSERT_TRUE(transport.FetchPage(page_, &page, "Retrieving:\r\n\r\n\tindex.htm", observer).ok());
  EXPECT_EQ(transport.fetched, "/www/index.htm");
  EXPECT_EQ(panel_.texts.back(), "Retrieving:\r\n\r\n\tindex.htm");

  progress.StartTransferring();
  panel_.positions.clear();
  ASSERT_TRUE(transport.PublishPage(page_, Files(3, true), observer).ok());
  EXPECT_EQ(panel_.positions,
            (std::vector<int>{69, 71, 74, 76, 79, 81, 84, 86, 89, 91, 94, 96}));
  EXPECT_EQ(panel_.texts[1], "Transferring:\r\n\r\n\tindex.htm\r\n\r\nTo:\r\n\tftp.example.com");
}

TEST_F(TransferProgressTest, RepeatedUploadShowsTheSameStepAgain) {
  FakeTransport transport(/*fail_once_at=*/2);
  RunProgress progress(panel_, 1, true, true);  // 2 x 1 + 3 = 5 steps
  progress.StartTransferring();
  TransferProgress observer(progress, stop_, page_.site);
  ASSERT_TRUE(transport.PublishPage(page_, Files(1, false), observer).ok());
  EXPECT_EQ(panel_.positions, (std::vector<int>{69, 75, 81, 81, 87, 93}));
  EXPECT_NE(std::find(panel_.texts.begin(), panel_.texts.end(), "lost"), panel_.texts.end());
}

TEST_F(TransferProgressTest, TheRunsQuitFlagCancelsTheTransfer) {
  FakeTransport transport;
  RunProgress progress(panel_, 1, true, true);
  TransferProgress observer(progress, stop_, page_.site);
  // The transfer in progress reads the front end's own flag.
  EXPECT_EQ(observer.CancelFlag(), stop_.flag());
  ASSERT_TRUE(transport.PublishPage(page_, Files(1, true), observer).ok());
  stop_.Request();
  EXPECT_TRUE(observer.CancelRequested());
  EXPECT_TRUE(transport.PublishPage(page_, Files(1, true), observer).cancelled());
}

TEST(AddressHistoryStoreTest, StoredWithoutPasswordsAndReadBackInOrder) {
  testing::TempDir dir;
  const std::string ini = dir.File("settings.ini");
  {
    SettingsStore store(ini);
    remote::AddressHistory history = LoadAddressHistory(store);
    for (const char* address : {"ftp.a.example", "ftp://u:s3cret@b.example/www/x.htm",
                                "sftp://c.example", "ftp.a.example", "ftp.d.example"})
      history.Remember(address);
    ASSERT_TRUE(SaveAddressHistory(history, store).ok());
  }
  EXPECT_EQ(testing::ReadFile(ini).find("s3cret"), std::string::npos);
  SettingsStore again(ini);
  remote::AddressHistory history = LoadAddressHistory(again);
  EXPECT_EQ(history.entries()[0], "ftp.d.example");
  EXPECT_EQ(history.entries()[1], "ftp.a.example");
  EXPECT_EQ(history.entries()[2], "sftp://c.example");
  EXPECT_EQ(history.entries()[3], "ftp://u@b.example/www/x.htm");
}

}  // namespace
}  // namespace sonavelt::run
