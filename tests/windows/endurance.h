// The long runs share these helpers: what the host process holds, measured
// where Wine reports nothing, and calls through the real DLL checked against
// the stand-in tool's echo.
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

// Measures the host process's open handles, committed private memory and
// free TLS slots.
ProcessUsage measure_process();

// UsageBounds tells how far a run may move the usage after its warm-up:
// handles by as many either way (lazily made objects of the system's own come
// and go), private bytes and TLS slots taken up to as many.
struct UsageBounds {
  long handles;
  long long private_bytes;
  long tls_slots;
};

// Prints the usage after the warm-up and at the end against `bounds`; returns
// true when it could be measured and stayed within them.
bool usage_within(const ProcessUsage& after_warm_up, const ProcessUsage& at_end, const UsageBounds& bounds);

}  // namespace tekvo::test

#endif
