// The run's remote transport over a fake transfer: what the run's progress
// shows for each upload, repeats included, and how the run's files reach the
// transfer; the address history through the settings file.
#include "run/remote_page_transport.h"

#include <gtest/gtest.h>

#include "run/address_history_store.h"
#include "tests/support/recording_progress_panel.h"
#include "tests/support/recording_user_interface.h"
#include "tests/support/temp_dir.h"

namespace sonavelt::run {
namespace {

// Announces every file as the real transfer does, and fails the n-th
// announced file once (announcing it again as a repeat).
class FakeTransfer : public remote::PageTransfer {
 public:
  // published: where the files of a publish are recorded (the transfer
  // itself goes away when the publish ends).
  FakeTransfer(remote::TransferObserver& observer, int fail_once_at,
               remote::PublishFiles* published)
      : observer_(observer), fail_once_at_(fail_once_at), published_(published) {}

  Status FetchRemotePage(const std::string& remote_path, const std::string& temp_page_path,
                         const std::string& retrieving_text) override {
    fetched = remote_path + " -> " + temp_page_path;
    observer_.SetProgressText(retrieving_text);
    if (observer_.CancelRequested()) return Status::Cancelled();
    return fetch_result;
  }
  Status PublishRemotePage(const remote::PublishFiles& files) override {
    *published_ = files;
    std::vector<std::string> order = {files.remote_path};
    order.insert(order.end(), files.sounds.begin(), files.sounds.end());
    order.push_back(files.applet_class_path);
    if (!files.player_script_path.empty()) order.push_back(files.player_script_path);
    order.push_back(files.local_resource_path);
    for (size_t i = 0; i < order.size(); ++i) {
      if (observer_.CancelRequested()) return Status::Cancelled();
      observer_.ReportTransferring(order[i], false);
      if (static_cast<int>(i) == fail_once_at_) {
        observer_.SetProgressText("lost");
        observer_.ReportTransferring(order[i], true);
      }
    }
    return Status::Ok();
  }

  Status fetch_result = Status::Ok();
  std::string fetched;

 private:
  remote::TransferObserver& observer_;
  int fail_once_at_;
  remote::PublishFiles* published_;
};

class RemotePageTransportTest : public ::testing::Test {
 protected:
  RemotePageTransport MakeTransport(int fail_once_at = -1) {
    return RemotePageTransport(
        ui_, [this, fail_once_at](const remote::FtpEndpoint& endpoint, UserInterface&,
                                  remote::TransferObserver& observer) {
          endpoints_.push_back(endpoint);
          auto fake = std::make_unique<FakeTransfer>(observer, fail_once_at, &published_);
          fake->fetch_result = fetch_result_;
          fake_ = fake.get();
          return fake;
        });
  }

  PublishFiles Files(int combinations, bool background) {
    PublishFiles files;
    files.page_path = "/cache/dumytemp.htm";
    for (int i = 0; i < combinations; ++i) {
      files.sounds.push_back("/cache/in" + std::to_string(i) + ".au");
      files.sounds.push_back("/cache/out" + std::to_string(i) + ".au");
      if (background) files.sounds.push_back("/cache/bg" + std::to_string(i) + ".au");
    }
    files.applet_class_path = "/opt/SonaveltRandomEventBackground.class";
    files.resource_path = "/cache/index.res";
    return files;
  }

  testing::RecordingUserInterface ui_;
  testing::RecordingProgressPanel panel_;
  RunState state_;
  PageTarget page_{true, "", "ftp.example.com", "/www/index.htm"};
  std::vector<remote::FtpEndpoint> endpoints_;
  Status fetch_result_ = Status::Ok();
  remote::PublishFiles published_;
  FakeTransfer* fake_ = nullptr;  // the transfer of the current run, while it lives
};

TEST_F(RemotePageTransportTest, ThreeCombinationsTakeTwelveStepsFrom69) {
  RemotePageTransport transport = MakeTransport();
  RunProgress progress(panel_, state_, 3, false, true);
  ASSERT_TRUE(transport.FetchPage(page_, "/cache/dumytemp.htm", progress, state_));
  EXPECT_EQ(fake_->fetched, "/www/index.htm -> /cache/dumytemp.htm");
  EXPECT_EQ(panel_.texts.back(), "Retrieving:\r\n\r\n\tindex.htm");
  // The site comes from the page when the endpoint names none.
  EXPECT_EQ(endpoints_.back().server, "ftp.example.com");

  progress.StartTransferring();
  panel_.positions.clear();
  ASSERT_TRUE(transport.PublishPage(page_, Files(3, true), progress, state_));
  EXPECT_EQ(endpoints_.size(), 1u);  // the fetch's transfer is reused
  EXPECT_EQ(panel_.positions,
            (std::vector<int>{69, 71, 74, 76, 79, 81, 84, 86, 89, 91, 94, 96}));
  EXPECT_EQ(panel_.texts[1], "Transferring:\r\n\r\n\tindex.htm\r\n\r\nTo:\r\n\tftp.example.com");

  EXPECT_EQ(published_.remote_path, "/www/index.htm");
  EXPECT_EQ(published_.resource_file_name, "index.res");
}

TEST_F(RemotePageTransportTest, RepeatedUploadShowsTheSameStepAgain) {
  RemotePageTransport transport = MakeTransport(/*fail_once_at=*/2);
  RunProgress progress(panel_, state_, 1, true, true);  // 2 x 1 + 3 = 5 steps
  progress.StartTransferring();
  // No fetch before: the publish makes its own transfer (and connection).
  ASSERT_TRUE(transport.PublishPage(page_, Files(1, false), progress, state_));
  EXPECT_EQ(panel_.positions, (std::vector<int>{69, 75, 81, 81, 87, 93}));
  EXPECT_NE(std::find(panel_.texts.begin(), panel_.texts.end(), "lost"), panel_.texts.end());
}

TEST_F(RemotePageTransportTest, FailureAndCancelEndTheRun) {
  RemotePageTransport transport = MakeTransport();
  RunProgress progress(panel_, state_, 1, true, true);
  remote::FtpEndpoint endpoint;
  endpoint.server = "other.example.com";
  endpoint.port = 2121;
  transport.set_endpoint(endpoint);
  ASSERT_TRUE(transport.FetchPage(page_, "/cache/dumytemp.htm", progress, state_));
  EXPECT_EQ(endpoints_.back().server, "other.example.com");
  EXPECT_EQ(endpoints_.back().port, 2121);

  fetch_result_ = Status::IoError("gone");
  EXPECT_FALSE(transport.FetchPage(page_, "/cache/dumytemp.htm", progress, state_));
  // The failed fetch's transfer is dropped: a publish starts afresh.
  fetch_result_ = Status::Ok();
  ASSERT_TRUE(transport.PublishPage(page_, Files(1, true), progress, state_));
  EXPECT_EQ(endpoints_.size(), 3u);
  state_.cancel_requested = true;
  EXPECT_FALSE(transport.PublishPage(page_, Files(1, true), progress, state_));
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
    ASSERT_TRUE(SaveAddressHistory(history, store));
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
