/*
 * query_example.c is the smallest C host of tekvo_DLL.dll.
 *
 * Linked against an import library (libtekvo_DLL.dll.a for MinGW,
 * tekvo_DLL.lib for MSVC), it runs get_nsrjbxx once through the C export and
 * once through its stdcall twin, prints both answers and releases them. Run
 * it in a directory that holds tekvo_exp_cmd.exe, with tekvo_DLL.dll beside
 * the program or on the DLL search path:
 *
 *     query_example [TAXPAYER_ID [YEAR]]
 */
#include <stdio.h>

#include <windows.h>

#include "tekvo_DLL.h"

int main(int argc, char** argv) {
  const char* taxpayer_id = argc > 1 ? argv[1] : "91110000600037341L";
  const char* year = argc > 2 ? argv[2] : "2026";

  /* Blocks until the tool has ended; never returns null. */
  char* answer = get_nsrjbxx(taxpayer_id, year);
  printf("%s\n", answer);

  /* The block comes from the process heap and now belongs to us. */
  HeapFree(GetProcessHeap(), 0, answer);

  /* The stdcall twin, for hosts that can call only stdcall functions, answers
     the same. */
  answer = get_nsrjbxx_stdcall(taxpayer_id, year);
  printf("%s\n", answer);
  HeapFree(GetProcessHeap(), 0, answer);
  return 0;
}
