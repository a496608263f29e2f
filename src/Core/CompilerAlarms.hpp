#pragma once
// g++ 12 misreads the standard library's inlined string and vector copies as
// writing or reading past their buffers (its bounds checks see a
// short-string buffer and a length they cannot tie together), and reports it
// as -Warray-bounds, -Wstringop-overflow, -Wstringop-overread or -Wrestrict;
// silencing one of them makes it report another on the same line. The code
// such a report points at is sound. These two marks go round exactly the
// lines g++ reports (for temporaries, the closing brace where they end), so
// a real fault elsewhere in the file is still reported.
#define ORLEN_STRING_COPY_ALARMS_OFF                                \
    _Pragma("GCC diagnostic push")                                  \
    _Pragma("GCC diagnostic ignored \"-Warray-bounds\"")            \
    _Pragma("GCC diagnostic ignored \"-Wstringop-overflow\"")       \
    _Pragma("GCC diagnostic ignored \"-Wstringop-overread\"")       \
    _Pragma("GCC diagnostic ignored \"-Wrestrict\"")
#define ORLEN_STRING_COPY_ALARMS_ON _Pragma("GCC diagnostic pop")
