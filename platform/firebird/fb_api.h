// What the .cpp files of the Firebird access layer share about the client
// library's C interface: status checks and byte-order helpers. Only those
// files include it, so the library's macros (SQL_TEXT, isc_*) stay out of
// every other translation unit.
#ifndef MIROL_PLATFORM_FB_API_H
#define MIROL_PLATFORM_FB_API_H

#include <ibase.h>

#include <cstdint>
#include <string>

#include "platform/firebird/fb_error.h"

// Public headers keep handles as this integer so they need not include
// <ibase.h>; on 64-bit Linux the library's handles are 32-bit integers.
static_assert(sizeof(FB_API_HANDLE) == sizeof(std::uint32_t), "handle size");

namespace fb_detail {

// The interpreted lines of `status`, joined with line feeds.
std::string InterpretStatus(const ISC_STATUS* status);

// True when `status` reports an error.
inline bool Failed(const ISC_STATUS* status) { return status[0] == 1 && status[1] != 0; }

// Raises EFbError with the interpreted text, the SQL code, the first error
// code and every code with its arguments of `status` when it reports an
// error.
void CheckStatus(const ISC_STATUS* status);

}  // namespace fb_detail

#endif  // MIROL_PLATFORM_FB_API_H
