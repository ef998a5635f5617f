// The record the export tool is started with, apart from the start itself so
// that a test can hold it against what it must be.
#ifndef TEKVO_PLATFORM_START_RECORD_WINDOWS_H
#define TEKVO_PLATFORM_START_RECORD_WINDOWS_H

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>
#include <shellapi.h>

namespace tekvo::platform {

// ".\tekvo_exp_cmd.exe" opened hidden with `parameters`, in the current
// directory, its process handle kept for the wait; the shell shows no message
// of its own when the start fails, since no one may be there to dismiss it.
SHELLEXECUTEINFOW export_tool_start_record(const wchar_t* parameters) noexcept;

}  // namespace tekvo::platform

#endif
