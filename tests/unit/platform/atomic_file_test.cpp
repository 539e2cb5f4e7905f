#include "platform/atomic_file.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <stdlib.h>
#include <sys/resource.h>
#include "unit/temp_folder.h"

#include <filesystem>
#include <fstream>
#include <string>

namespace vandrel::platform {
namespace {

class AtomicFile : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_FALSE(dir_.empty()); }

  std::string read(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }
  std::size_t entries() {
    return static_cast<std::size_t>(std::distance(std::filesystem::directory_iterator(dir_),
                                                  std::filesystem::directory_iterator()));
  }

  vandrel::testing::temp_folder folder_{"vandrel-atomic-test"};
  std::filesystem::path dir_ = folder_.path();
};

TEST_F(AtomicFile, CreatesAndReplacesTheFileLeavingNoTemporary) {
  const auto file = dir_ / ".window-state.json";
  ASSERT_TRUE(write_file_atomically(file, "first"));
  EXPECT_EQ(read(file), "first");
  ASSERT_TRUE(write_file_atomically(file, std::string(100000, 'x')));
  EXPECT_EQ(read(file), std::string(100000, 'x'));
  ASSERT_TRUE(write_file_atomically(file, ""));
  EXPECT_EQ(read(file), "");
  EXPECT_EQ(entries(), 1u);
}

// A write that fails half way (here: the file-size limit, which holds for
// root as well) leaves the old file whole and removes the temporary file.
TEST_F(AtomicFile, AFailedWriteLeavesTheOldFileIntact) {
  const auto file = dir_ / "state.json";
  ASSERT_TRUE(write_file_atomically(file, "old contents"));

  rlimit saved{};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
  const auto old_handler = signal(SIGXFSZ, SIG_IGN);
  rlimit small = saved;
  small.rlim_cur = 64;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  const status done = write_file_atomically(file, std::string(4096, 'n'));
  setrlimit(RLIMIT_FSIZE, &saved);
  signal(SIGXFSZ, old_handler);

  ASSERT_FALSE(done);
  EXPECT_NE(done.error().message.find("cannot write"), std::string::npos) << done.error().message;
  EXPECT_EQ(read(file), "old contents");
  EXPECT_EQ(entries(), 1u);
}

TEST_F(AtomicFile, FailsWhenTheFolderIsMissing) {
  const status done = write_file_atomically(dir_ / "absent" / "f.json", "x");
  ASSERT_FALSE(done);
  EXPECT_NE(done.error().message.find("cannot create"), std::string::npos);
}

}  // namespace
}  // namespace vandrel::platform
