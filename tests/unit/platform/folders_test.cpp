/*
 * Tests runtime_dir(). It takes $XDG_RUNTIME_DIR only when that names a folder owned by this user
 * that neither group nor others can write to. Otherwise it falls back to a 0700 folder under
 * $TMPDIR named after the uid and says so once on stderr. The fixture gives each test a fresh root
 * with its own tmp folder as $TMPDIR, and clears both variables afterwards. The table test builds
 * each candidate folder, asks twice, and checks the choice, the warning text and the fallback's
 * mode.
 */
#include "platform/folders.h"
#include "platform/linux/runtime_dir.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "unit/temp_folder.h"

namespace vandrel::platform {
namespace {

// Each case gets a folder of its own with a private $TMPDIR inside, so that
// the fallback folder is the test's and not the machine's.
class RuntimeFolder : public ::testing::Test {
 protected:
  // If the temporary root could not be made, stop here, before $TMPDIR is pointed at a folder that
  // does not exist.
  void SetUp() override {
    ASSERT_FALSE(root_.empty());
    ASSERT_EQ(mkdir(tmp_.c_str(), 0700), 0);
    setenv("TMPDIR", tmp_.c_str(), 1);
  }
  // $TMPDIR is set in SetUp and $XDG_RUNTIME_DIR by the cases; both are cleared so no later test
  // in the process inherits them.
  void TearDown() override {
    unsetenv("TMPDIR");
    unsetenv("XDG_RUNTIME_DIR");
  }

  // Must match the path runtime_dir builds; for uid 1000 it is tmp/vandrel-runtime-1000.
  std::filesystem::path fallback() const {
    return tmp_ / ("vandrel-runtime-" + std::to_string(getuid()));
  }

  // Declared first because root_ and tmp_ are initialised from it, in declaration order.
  vandrel::testing::temp_folder folder_{"vandrel-folders-test"};
  std::filesystem::path root_ = folder_.path();
  std::filesystem::path tmp_ = root_ / "tmp";
};

// One row: name is also the folder's name under root_, make builds whatever sits there, and used
// says whether runtime_dir should choose it.
struct folder_case {
  const char* name;
  std::function<void(const std::filesystem::path&)> make;
  bool used;
};

TEST_F(RuntimeFolder, IsUsedOnlyWhenItIsTheUsersAndClosedToOthers) {
  // chmod follows mkdir because mkdir's mode is masked by the umask, which could clear the group
  // and sticky bits the cases need.
  const auto folder_with_mode = [](mode_t mode) {
    return [mode](const std::filesystem::path& at) {
      ASSERT_EQ(mkdir(at.c_str(), 0700), 0);
      ASSERT_EQ(chmod(at.c_str(), mode), 0);
    };
  };
  std::vector<folder_case> cases = {
      {"0700", folder_with_mode(0700), true},
      {"0755, others may look but not write", folder_with_mode(0755), true},
      {"0770, the group may write", folder_with_mode(0770), false},
      {"0777", folder_with_mode(0777), false},
      {"1777, shared like the temporary folder", folder_with_mode(01777), false},
      {"missing", [](const auto&) {}, false},
      {"a file", [](const auto& at) { ASSERT_EQ(close(creat(at.c_str(), 0600)), 0); }, false},
  };
  // Giving a folder to another uid needs root, so this case exists only when the test runs as
  // root.
  if (geteuid() == 0)
    cases.push_back({"another user's 0700 folder",
                     [&](const auto& at) {
                       folder_with_mode(0700)(at);
                       ASSERT_EQ(chown(at.c_str(), 65534, 65534), 0);
                     },
                     false});

  for (const folder_case& test : cases) {
    SCOPED_TRACE(test.name);
    // Each case gets its own path, so earlier cases never affect later ones.
    const std::filesystem::path given = root_ / test.name;
    test.make(given);
    setenv("XDG_RUNTIME_DIR", given.c_str(), 1);

    ::testing::internal::CaptureStderr();
    // Both calls run inside the capture, so a warning printed on every call would show up as two
    // lines.
    auto chosen = runtime_dir();
    auto again = runtime_dir();
    const std::string said = ::testing::internal::GetCapturedStderr();

    ASSERT_TRUE(chosen.has_value()) << chosen.error().message;
    // fallback() is the same path in every case, so after the first refused case it already exists
    // and later refused cases must accept it as it is.
    EXPECT_EQ(*chosen, test.used ? given : fallback());
    ASSERT_TRUE(again.has_value());
    EXPECT_EQ(*again, *chosen);
    if (test.used) {
      EXPECT_EQ(said, "");
    } else {
      // One line, however often the folder is asked for.
      EXPECT_EQ(said, "XDG_RUNTIME_DIR " + given.string() +
                          " is not a folder of this user closed to others; using " +
                          fallback().string() + " instead\n");
      // lstat rather than stat, so a link at the fallback path is seen as a link and fails
      // S_ISDIR.
      struct stat info {};
      ASSERT_EQ(lstat(fallback().c_str(), &info), 0);
      EXPECT_TRUE(S_ISDIR(info.st_mode));
      EXPECT_EQ(info.st_mode & 0777, 0700u);
    }
  }
}

TEST_F(RuntimeFolder, WithoutTheVariableThePrivateFolderIsUsedQuietly) {
  unsetenv("XDG_RUNTIME_DIR");
  ::testing::internal::CaptureStderr();
  auto chosen = runtime_dir();
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
  ASSERT_TRUE(chosen.has_value());
  EXPECT_EQ(*chosen, fallback());
}

// An existing fallback that is not private is neither taken over nor repaired: runtime_dir returns
// an error instead.
TEST_F(RuntimeFolder, AFallbackThatIsNotPrivateIsRefused) {
  unsetenv("XDG_RUNTIME_DIR");
  // Made first by someone else, or opened up, or a link to elsewhere.
  ASSERT_EQ(mkdir(fallback().c_str(), 0777), 0);
  // chmod again, since the umask may have trimmed mkdir's 0777.
  ASSERT_EQ(chmod(fallback().c_str(), 0777), 0);
  EXPECT_FALSE(runtime_dir().has_value());
  ASSERT_EQ(rmdir(fallback().c_str()), 0);

  std::filesystem::create_directory(root_ / "elsewhere");
  std::filesystem::permissions(root_ / "elsewhere", std::filesystem::perms::owner_all);
  // The target is a private folder, so the refusal can only come from the fallback being a link.
  std::filesystem::create_directory_symlink(root_ / "elsewhere", fallback());
  EXPECT_FALSE(runtime_dir().has_value());
}

}  // namespace
}  // namespace vandrel::platform
