// What the long runs share: calls through the real DLL checked against the
// stand-in tool's echo, and what the host process holds, measured where Wine
// reports nothing.
#ifndef TEKVO_TESTS_WINDOWS_ENDURANCE_H
#define TEKVO_TESTS_WINDOWS_ENDURANCE_H

namespace tekvo::test {

// Calls export `call % 10`, found by `find_export`, with arguments shaped and
// numbered by `call`, and checks the stand-in tool's echo; prints what
// differs. The block is freed as a host frees it.
bool call_and_check_echo(int call, void* (*find_export)(const char* name));

struct ProcessUsage {
  long handles = 0;
  long long private_bytes = 0;
  long free_tls_slots = 0;
};

// The host process's open handles, committed private memory and free TLS
// slots.
ProcessUsage measure_process();

}  // namespace tekvo::test

#endif
