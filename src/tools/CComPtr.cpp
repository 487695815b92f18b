/*
 * Reports a failed pointer check on stderr, then aborts the process.
 */
#include "tools/CComPtr.h"

#include <cstdio>
#include <cstdlib>

void CComPtrBase::assertionFailed(const char* condition) {
    std::fprintf(stderr, "CComPtr: assertion failed: %s\n", condition);
    std::abort();
}
