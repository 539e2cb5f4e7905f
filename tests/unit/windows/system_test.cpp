// The Windows system backend: environment, folders, threads, the random
// source, the atomic write and the bounded read.
#include <windows.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>

#include "platform/atomic_file.h"
#include "platform/env.h"
#include "platform/folders.h"
#include "platform/random.h"
#include "platform/regular_file.h"
#include "platform/thread.h"
#include "platform/windows/wide.h"

namespace vandrel::platform {
namespace {

namespace fs = std::filesystem;

class scratch_folder {
 public:
  scratch_folder() {
    const auto bytes = random_bytes(8).value();
    std::string name = "vandrel-test-";
    for (unsigned char b : bytes) name += "0123456789abcdef"[b & 15];
    path_ = fs::temp_directory_path() / name;
    fs::create_directories(path_);
  }
  ~scratch_folder() {
    std::error_code ignored;
    fs::remove_all(path_, ignored);
  }
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

std::string read_all(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(Environment, ReadsUtf16ValuesAndCallsALoneSurrogateNotUnicode) {
  const struct {
    const wchar_t* value;  // nullptr: unset
    env_value::kind state;
    std::string text;
  } cases[] = {
      {L"https://h.example/\u00fc", env_value::kind::text, "https://h.example/\xc3\xbc"},
      {L"", env_value::kind::text, ""},
      {L"bad \xd800", env_value::kind::not_unicode, ""},
      {L"\xdc00", env_value::kind::not_unicode, ""},
      {nullptr, env_value::kind::absent, ""},
  };
  for (const auto& c : cases) {
    ASSERT_TRUE(SetEnvironmentVariableW(L"VANDREL_TEST_VALUE", c.value));
    const env_value read = read_env_var("VANDREL_TEST_VALUE");
    EXPECT_EQ(read.state, c.state) << c.text;
    EXPECT_EQ(read.text, c.text);
  }
  // A long value takes a second call with the size the first one gave.
  const std::wstring long_value(5000, L'x');
  ASSERT_TRUE(SetEnvironmentVariableW(L"VANDREL_TEST_VALUE", long_value.c_str()));
  EXPECT_EQ(read_env_var("VANDREL_TEST_VALUE").text, std::string(5000, 'x'));
  SetEnvironmentVariableW(L"VANDREL_TEST_VALUE", nullptr);
  EXPECT_EQ(read_env_var("").state, env_value::kind::absent);
  EXPECT_EQ(read_env_var("A=B").state, env_value::kind::absent);
}

TEST(Folders, AreTheUsersKnownFolders) {
  const auto roaming = roaming_data_dir();
  const auto local = local_data_dir();
  ASSERT_TRUE(roaming) << roaming.error().message;
  ASSERT_TRUE(local) << local.error().message;
  EXPECT_TRUE(roaming->is_absolute());
  EXPECT_TRUE(fs::is_directory(*roaming));
  EXPECT_TRUE(fs::is_directory(*local));
  EXPECT_NE(*roaming, *local);
  EXPECT_EQ(roaming->filename(), "Roaming");
  EXPECT_EQ(local->filename(), "Local");
}

TEST(Threads, CarryTheirNameAndStackSizeAndJoin) {
  std::string seen_name;
  std::size_t deep = 0;
  auto handle = spawn_thread("probe", 4u << 20, [&] {
    seen_name = current_thread_name();
    // Two MiB on the stack: more than the default 1 MiB reservation holds.
    volatile char big[2u << 20];
    big[0] = 1;
    big[sizeof big - 1] = 2;
    deep = sizeof big;
  });
  ASSERT_TRUE(handle) << handle.error().message;
  ASSERT_TRUE(join_thread(std::move(*handle)));
  EXPECT_EQ(seen_name, "probe");
  EXPECT_EQ(deep, 2u << 20);

  std::string unnamed;
  auto other = spawn_thread(std::nullopt, std::nullopt, [&] { unnamed = current_thread_name(); });
  ASSERT_TRUE(other);
  ASSERT_TRUE(join_thread(std::move(*other)));
  EXPECT_EQ(unnamed, "<unnamed>");
  EXPECT_EQ(current_thread_name(), "main");
}

TEST(Random, GivesFreshBytesOfTheAskedCount) {
  std::set<std::string> drawn;
  for (int i = 0; i < 8; ++i) {
    const auto bytes = random_bytes(32);
    ASSERT_TRUE(bytes) << bytes.error().message;
    EXPECT_EQ(bytes->size(), 32u);
    drawn.insert(*bytes);
  }
  EXPECT_EQ(drawn.size(), 8u);
  EXPECT_EQ(random_bytes(0).value(), "");
}

TEST(AtomicFile, ReplacesTheFileAndLeavesNoTemporaryBehind) {
  scratch_folder folder;
  const fs::path file = folder.path() / "window-state.json";
  ASSERT_TRUE(write_file_atomically(file, "first"));
  EXPECT_EQ(read_all(file), "first");
  ASSERT_TRUE(write_file_atomically(file, "second, longer"));
  EXPECT_EQ(read_all(file), "second, longer");
  // Left over by an interrupted write: removed; a look-alike stays.
  std::ofstream(folder.path() / "window-state.json.tmp-0123456789abcdef") << "x";
  std::ofstream(folder.path() / "window-state.json.tmp-mine") << "x";
  ASSERT_TRUE(write_file_atomically(file, "third"));
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder.path()))
    names.insert(entry.path().filename().string());
  EXPECT_EQ(names, (std::set<std::string>{"window-state.json", "window-state.json.tmp-mine"}));
  EXPECT_FALSE(write_file_atomically(folder.path() / "missing" / "f", "x"));
}

TEST(RegularFile, ReadsOnlyARegularFileWithinTheCap) {
  scratch_folder folder;
  const fs::path file = folder.path() / "small";
  std::ofstream(file, std::ios::binary) << std::string(100, 'a');
  EXPECT_EQ(read_regular_file(file, 100).value_or("?"), std::string(100, 'a'));
  EXPECT_FALSE(read_regular_file(file, 99));
  EXPECT_FALSE(read_regular_file(folder.path(), 1000));
  EXPECT_FALSE(read_regular_file(folder.path() / "absent", 1000));
  for (const wchar_t* device : {L"NUL", L"\\\\.\\NUL", L"CON", L"\\\\.\\pipe\\vandrel-none"})
    EXPECT_FALSE(read_regular_file(fs::path(device), 1000)) << to_utf8(device);
}

}  // namespace
}  // namespace vandrel::platform
