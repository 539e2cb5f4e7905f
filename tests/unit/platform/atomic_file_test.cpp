/*
 * Tests write_file_atomically on a real temporary folder. It checks whole replacement with no
 * temporary left, a failed write that keeps the old file, a missing folder, writes through
 * symbolic links, paths that are a device link or a FIFO, kept file modes, and removal of
 * temporaries left by earlier writes. Each test gets its own folder, and entries() counts what is
 * in it to show that nothing stray remains.
 */
#include "platform/atomic_file.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "unit/temp_folder.h"

namespace vandrel::platform {
namespace {

class AtomicFile : public ::testing::Test {
 protected:
  // Each path is built from dir_, so an empty dir_ would make every path relative to the working
  // directory.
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
  // Declared after folder_, so it is initialised from a folder that already exists; the member
  // order matters.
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
  // One entry shows that no temporary file from the three writes is left.
  EXPECT_EQ(entries(), 1u);
}

// A write that fails half way (here: the file-size limit, which holds for
// root as well) leaves the old file whole and removes the temporary file.
TEST_F(AtomicFile, AFailedWriteLeavesTheOldFileIntact) {
  const auto file = dir_ / "state.json";
  ASSERT_TRUE(write_file_atomically(file, "old contents"));

  // With RLIMIT_FSIZE at 64 bytes, a 4096-byte write fails part way. SIGXFSZ is ignored so that
  // the process survives and the write returns an error instead.
  rlimit saved{};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
  const auto old_handler = signal(SIGXFSZ, SIG_IGN);
  rlimit small = saved;
  small.rlim_cur = 64;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  const status done = write_file_atomically(file, std::string(4096, 'n'));
  // The limit and handler are restored before any assertion, since a failed ASSERT returns early
  // and would leave them set for later tests.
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

std::filesystem::perms permissions(const std::filesystem::path& file) {
  // symlink_status does not follow links, so this is the mode of the path itself.
  return std::filesystem::symlink_status(file).permissions() & std::filesystem::perms::mask;
}

TEST_F(AtomicFile, WritesThroughASymbolicLinkToItsTarget) {
  std::filesystem::create_directory(dir_ / "dotfiles");
  const auto real = dir_ / "dotfiles" / "state.json";
  std::ofstream(real) << "old";
  const auto file = dir_ / "state.json";
  // A relative link to a relative link.
  std::filesystem::create_symlink("dotfiles/state.json", dir_ / "middle");
  std::filesystem::create_symlink("middle", file);

  // Both links stay links and only the final target gets the new text; the dotfiles folder then
  // holds the target alone, so no temporary is left beside it.
  ASSERT_TRUE(write_file_atomically(file, "new"));
  EXPECT_TRUE(std::filesystem::is_symlink(file));
  EXPECT_TRUE(std::filesystem::is_symlink(dir_ / "middle"));
  EXPECT_EQ(read(real), "new");
  EXPECT_EQ(std::filesystem::directory_iterator(dir_ / "dotfiles")->path(), real);  // alone there

  // A link to a file that does not exist yet gives that file.
  const auto dangling = dir_ / "later.json";
  std::filesystem::create_symlink("dotfiles/later.json", dangling);
  ASSERT_TRUE(write_file_atomically(dangling, "made"));
  EXPECT_TRUE(std::filesystem::is_symlink(dangling));
  EXPECT_EQ(read(dir_ / "dotfiles" / "later.json"), "made");
}

TEST_F(AtomicFile, ReplacesWhatIsNotARegularFileByOne) {
  // A link to a device, and a FIFO that nobody writes to: neither is written
  // into nor waited on; a regular file takes the place of the path.
  const auto to_device = dir_ / "device.json";
  // Afterwards the path itself is a regular file, so the link to /dev/null was replaced, not
  // written through.
  std::filesystem::create_symlink("/dev/null", to_device);
  ASSERT_TRUE(write_file_atomically(to_device, "text"));
  EXPECT_TRUE(std::filesystem::is_regular_file(std::filesystem::symlink_status(to_device)));
  EXPECT_EQ(read(to_device), "text");

  const auto fifo = dir_ / "fifo.json";
  // Opening a FIFO for writing blocks until a reader comes, so this write returning at all shows
  // the FIFO was not opened.
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  ASSERT_TRUE(write_file_atomically(fifo, "text"));
  EXPECT_TRUE(std::filesystem::is_regular_file(std::filesystem::symlink_status(fifo)));
  EXPECT_EQ(read(fifo), "text");
}

TEST_F(AtomicFile, KeepsTheModeOfTheOldFile) {
  using std::filesystem::perms;
  const auto file = dir_ / "state.json";
  // The 0444 case shows that a read-only old file is still replaced and stays read-only.
  for (const perms mode : {perms::owner_read | perms::group_read | perms::others_read,  // 0444
                           perms::owner_read | perms::owner_write,                      // 0600
                           perms::owner_all | perms::group_read}) {                     // 0740
    std::filesystem::remove(file);
    std::ofstream(file) << "old";
    std::filesystem::permissions(file, mode);
    ASSERT_TRUE(write_file_atomically(file, "new"));
    EXPECT_EQ(read(file), "new");
    EXPECT_EQ(permissions(file), mode);
  }

  // A new file gets the usual mode: 0666 less the umask.
  const mode_t mask = umask(022);
  std::filesystem::remove(file);
  ASSERT_TRUE(write_file_atomically(file, "fresh"));
  umask(mask);
  EXPECT_EQ(permissions(file),
            perms::owner_read | perms::owner_write | perms::group_read | perms::others_read);
}

// Only names made of the file name, ".tmp-" and exactly 16 lowercase hex digits are removed.
// Uppercase, shorter or longer suffixes, and other files' temporaries, stay.
TEST_F(AtomicFile, RemovesTemporariesThatAnInterruptedWriteLeft) {
  const auto file = dir_ / ".window-state.json";
  const std::vector<std::string> leftovers = {".window-state.json.tmp-0123456789abcdef",
                                              ".window-state.json.tmp-fedcba9876543210"};
  // Not of the pattern, or not of this file: kept.
  const std::vector<std::string> others = {
      ".window-state.json.tmp-0123456789ABCDEF", ".window-state.json.tmp-0123",
      ".window-state.json.tmp-0123456789abcdef0", "other.json.tmp-0123456789abcdef", "notes.txt"};
  for (const auto& name : leftovers) std::ofstream(dir_ / name) << std::string(4096, 'x');
  for (const auto& name : others) std::ofstream(dir_ / name) << "keep";

  ASSERT_TRUE(write_file_atomically(file, "{}"));
  for (const auto& name : leftovers) EXPECT_FALSE(std::filesystem::exists(dir_ / name)) << name;
  for (const auto& name : others) EXPECT_TRUE(std::filesystem::exists(dir_ / name)) << name;
  EXPECT_EQ(read(file), "{}");
  // The kept files plus the new file itself.
  EXPECT_EQ(entries(), others.size() + 1);
}

}  // namespace
}  // namespace vandrel::platform
