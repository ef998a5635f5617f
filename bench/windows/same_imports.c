/* This DLL is the floor of loading tekvo_DLL.dll: it does nothing, is linked as
   that one is and imports exactly the functions it imports (the build holds
   both against cmake/check-dll.cmake), so that a load and unload of it costs
   what the loader and the C runtime's start-up cost for those imports.

   Its one export is never called: it only names each function the library
   calls, with arguments the compiler cannot see through, so that every call
   stays an import. */
#include <windows.h>
#include <shellapi.h>

#include <stdlib.h>
#include <string.h>

__declspec(dllexport) size_t name_every_import(char* to, const char* from, size_t size, const wchar_t* path) {
  HANDLE heap = GetProcessHeap();
  char* block = HeapReAlloc(heap, 0, HeapAlloc(heap, 0, size), size);
  wchar_t wide[MAX_PATH];
  LARGE_INTEGER file_size;
  BY_HANDLE_FILE_INFORMATION identity;
  FILE_DISPOSITION_INFO disposition = {TRUE};
  DWORD count = 0;
  SHELLEXECUTEINFOW start = {0};
  JOBOBJECT_BASIC_ACCOUNTING_INFORMATION accounting;
  JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits = {0};
  HANDLE job = CreateJobObjectW(NULL, NULL);
  HANDLE file = CreateFileW(path, GENERIC_READ, 0, NULL, OPEN_EXISTING, 0, NULL);
  HANDLE mutex = CreateMutexExW(NULL, path, 0, SYNCHRONIZE | MUTEX_MODIFY_STATE);
  HANDLE output = NULL;
  SRWLOCK lock = SRWLOCK_INIT;

  start.cbSize = sizeof start;
  memcpy(block, from, size);
  memmove(to, block, size);
  memset(to, 0, size);
  GetFileSizeEx(file, &file_size);
  GetFileInformationByHandle(file, &identity);
  SetFileInformationByHandle(file, FileDispositionInfo, &disposition, sizeof disposition);
  GetFinalPathNameByHandleW(file, wide, MAX_PATH, 0);
  GetFullPathNameW(path, MAX_PATH, wide, NULL);
  GetCurrentDirectoryW(MAX_PATH, wide);
  DuplicateHandle(GetCurrentProcess(), file, GetCurrentProcess(), &output, 0, FALSE, DUPLICATE_SAME_ACCESS);
  LCMapStringW(LOCALE_INVARIANT, LCMAP_UPPERCASE, path, -1, wide, MAX_PATH);
  MultiByteToWideChar(CP_THREAD_ACP, 0, from, -1, wide, MAX_PATH);
  if (GetFileType(file) == FILE_TYPE_DISK) ReadFile(file, to, (DWORD)size, &count, NULL);
  WriteFile(GetStdHandle(STD_OUTPUT_HANDLE), from, (DWORD)strlen(from), &count, NULL);
  WaitForSingleObject(mutex, (DWORD)GetTickCount64());
  ReleaseMutex(mutex);
  ShellExecuteExW(&start);
  SetPriorityClass(GetCurrentProcess(), IDLE_PRIORITY_CLASS);
  SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_TIME_CRITICAL);
  SetInformationJobObject(job, JobObjectExtendedLimitInformation, &limits, sizeof limits);
  AssignProcessToJobObject(job, start.hProcess);
  TerminateJobObject(job, 1);
  GetExitCodeProcess(start.hProcess, &count);
  QueryInformationJobObject(job, JobObjectBasicAccountingInformation, &accounting, sizeof accounting, NULL);
  GetShortPathNameW(path, wide, MAX_PATH);
  AcquireSRWLockExclusive(&lock);
  if (GetEnvironmentVariableW(path, wide, MAX_PATH) > 0) SetEnvironmentVariableW(path, wide);
  ReleaseSRWLockExclusive(&lock);
  MoveFileExW(path, wide, MOVEFILE_REPLACE_EXISTING);
  if (GetFileAttributesW(path) == INVALID_FILE_ATTRIBUTES) GetSystemTime(NULL);
  count += GetCurrentProcessId() + GetCurrentThreadId();
  OutputDebugStringW(wide);
  Sleep(count);
  CloseHandle(job);
  CloseHandle(mutex);
  CloseHandle(file);
  DeleteFileW(path);
  HeapFree(heap, 0, block);
  if (GetLastError() != 0) {
    SetLastError(0);
    OutputDebugStringA(from);
    TerminateProcess(GetCurrentProcess(), 1);
    abort();
  }
  return count;
}
