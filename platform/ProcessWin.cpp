#include "platform/Process.h"

#include <windows.h>

#include <atomic>

#include "platform/WinText.h"

namespace tarvo::platform {

namespace {

std::atomic<void (*)()> g_onStop{nullptr};

// Runs on a thread of its own that Windows starts for the console event.
BOOL WINAPI consoleEvent(DWORD event) {
  switch (event) {
    case CTRL_C_EVENT:
    case CTRL_BREAK_EVENT:
    case CTRL_CLOSE_EVENT:
    case CTRL_SHUTDOWN_EVENT:
      if (void (*f)() = g_onStop.load()) f();
      return TRUE;
    default:
      return FALSE;
  }
}

}  // namespace

void keepRunningAtFileSizeLimit() {}

void tuneMalloc(int, std::size_t) {}

void onStopRequest(void (*onStop)()) {
  g_onStop.store(onStop);
  ::SetConsoleCtrlHandler(consoleEvent, TRUE);
}

void lowerThisThreadPriority() { ::SetThreadPriority(::GetCurrentThread(), THREAD_PRIORITY_BELOW_NORMAL); }

std::string startAgain(std::vector<std::string>&) {
  // The path grows until it fits: a folder deep enough passes MAX_PATH.
  std::wstring exe(MAX_PATH, L'\0');
  for (;;) {
    const DWORD n = ::GetModuleFileNameW(nullptr, exe.data(), static_cast<DWORD>(exe.size()));
    if (n == 0) return lastErrorText();
    if (n < exe.size()) {
      exe.resize(n);
      break;
    }
    exe.resize(exe.size() * 2);
  }
  // The wide command line keeps every argument as typed, whatever the code page.
  std::wstring commandLine = ::GetCommandLineW();
  STARTUPINFOW start{};
  start.cb = sizeof start;
  PROCESS_INFORMATION started{};
  if (!::CreateProcessW(exe.c_str(), commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &start,
                        &started))
    return lastErrorText();
  ::CloseHandle(started.hThread);
  ::CloseHandle(started.hProcess);
  return {};
}

}  // namespace tarvo::platform
