// Native threads with _beginthreadex, which takes the stack size and sets up
// the C runtime for the thread; the name also goes to the debugger through
// SetThreadDescription where the system has it (Windows 10 1607 on; looked up
// at run time, as Wine and older systems lack it).
#include <windows.h>

#include <process.h>

#include "platform/thread.h"
#include "platform/windows/wide.h"

namespace vandrel::platform {
namespace {

struct start_block {
  std::optional<std::string> name;
  std::function<void()> body;
};

using set_description_fn = HRESULT(WINAPI*)(HANDLE, PCWSTR);

void describe_thread(const std::string& name) {
  static const auto set_description = reinterpret_cast<set_description_fn>(reinterpret_cast<void*>(
      GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "SetThreadDescription")));
  if (set_description != nullptr) set_description(GetCurrentThread(), to_wide(name).c_str());
}

unsigned __stdcall thread_entry(void* raw) {
  std::unique_ptr<start_block> block(static_cast<start_block*>(raw));
  name_current_thread(block->name.value_or("<unnamed>"));
  if (block->name) describe_thread(*block->name);
  block->body();
  return 0;
}

}  // namespace

struct join_handle::impl {
  HANDLE thread = nullptr;
};

join_handle::join_handle(std::unique_ptr<impl> state) : state_(std::move(state)) {}
join_handle::join_handle(join_handle&&) noexcept = default;
join_handle& join_handle::operator=(join_handle&&) noexcept = default;
join_handle::~join_handle() {
  // Closing the handle detaches the thread; it runs on.
  if (state_ && state_->thread != nullptr) CloseHandle(state_->thread);
}

result<join_handle> spawn_thread(std::optional<std::string> name,
                                 std::optional<std::size_t> stack_size,
                                 std::function<void()> body) {
  if (stack_size && *stack_size > 0xFFFFFFFFu) return fail("stack size too large");
  auto block = std::make_unique<start_block>(start_block{std::move(name), std::move(body)});
  // The stack size is what the thread reserves, not only its first commit.
  const unsigned flags = stack_size ? STACK_SIZE_PARAM_IS_A_RESERVATION : 0;
  const uintptr_t handle = _beginthreadex(nullptr, static_cast<unsigned>(stack_size.value_or(0)),
                                          thread_entry, block.get(), flags, nullptr);
  if (handle == 0) return fail(last_error_text());
  block.release();  // the thread owns it now
  auto state = std::make_unique<join_handle::impl>();
  state->thread = reinterpret_cast<HANDLE>(handle);
  return join_handle(std::move(state));
}

status join_thread(join_handle handle) {
  auto& state = *handle.state_;
  const DWORD waited = WaitForSingleObject(state.thread, INFINITE);
  CloseHandle(state.thread);
  state.thread = nullptr;
  if (waited != WAIT_OBJECT_0) return fail(last_error_text());
  return {};
}

}  // namespace vandrel::platform
