/* This test-only DLL for the Node tests counts the busy blocks of the process
 * heap that hold given bytes followed by a NUL, as an answer block the host
 * has not released holds them. The walk runs in native code with the heap
 * locked: JavaScript code could not hold that lock, since a garbage collection
 * in it would wait for Node's helper threads, which wait for the heap. */
#include <string.h>

#include <windows.h>

/* Returns the number of such blocks, or -1 when the heap could not be
 * walked. */
__declspec(dllexport) int count_answer_blocks(const void* bytes, size_t size) {
  HANDLE heap = GetProcessHeap();
  PROCESS_HEAP_ENTRY entry;
  int count = 0;
  DWORD error;
  entry.lpData = NULL;
  if (!HeapLock(heap)) return -1;
  while (HeapWalk(heap, &entry)) {
    if ((entry.wFlags & PROCESS_HEAP_ENTRY_BUSY) && entry.cbData > size && memcmp(entry.lpData, bytes, size) == 0 &&
        ((const char*)entry.lpData)[size] == '\0') {
      ++count;
    }
  }
  error = GetLastError();
  HeapUnlock(heap);
  return error == ERROR_NO_MORE_ITEMS ? count : -1;
}
