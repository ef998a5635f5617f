// The wait limit of the whole process lives in the process's environment, as
// the variable TEKVO_DLL_WAIT_LIMIT in decimal milliseconds: it outlives an
// unload of the library, reaches every copy of it that the process loads, and
// lets a support engineer give a host a default limit without touching the
// host. Each call reads it as it begins, which costs far less than starting
// the tool.
#ifndef TEKVO_WAIT_LIMIT_H
#define TEKVO_WAIT_LIMIT_H

#include <cstddef>
#include <string_view>

namespace tekvo {

inline constexpr char16_t kWaitLimitVariable[] = u"TEKVO_DLL_WAIT_LIMIT";

// kWaitLimitTextRoom is the room the variable is read into, its NUL included.
// A longer value is no limit.
inline constexpr std::size_t kWaitLimitTextRoom = 64;

// Reads the limit that the variable's value `text` gives into `milliseconds`:
// decimal digits, with blanks and tabs before and after them allowed (a host
// started by `set TEKVO_DLL_WAIT_LIMIT=30000 && host.exe` gets "30000 "), up
// to the largest unsigned long. Returns false for any other value, the empty
// one included, which means no limit, as an unset variable does.
bool parse_wait_limit(std::u16string_view text, unsigned long& milliseconds) noexcept;

// Returns the limit in force in milliseconds, 0 for none.
unsigned long wait_limit() noexcept;

// Sets the longest a call that begins after it waits, for its directory's
// lock and for its tool together, in milliseconds (0: without a limit), for
// the whole process, by writing the variable; returns the limit that was in
// force. The library's own sets follow one another, so that each returns the
// limit of the set before it.
unsigned long set_wait_limit(unsigned long milliseconds) noexcept;

}  // namespace tekvo

#endif
