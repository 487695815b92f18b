/*
 * Answers processor feature queries from two cached CPUID words. The first query fills them
 * through a function pointer, which then switches to a function that does nothing. Threads racing
 * on that first query may each run the fill before the switch.
 */
#include "ImageProcessing/CpuFeatures.h"

#include <atomic>
#include <cstdint>

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#endif

namespace {

std::atomic<uint32_t> g_edx{0};
std::atomic<uint32_t> g_ecx{0};
std::atomic<bool> g_simdDisabled{false};

void noQuery() {}

void fillFeatureCache();

// Every query calls through this pointer; after the first call it points at noQuery.
std::atomic<void (*)()> g_firstQuery{&fillFeatureCache};

void fillFeatureCache() {
    uint32_t eax = 0, ebx = 0, ecx = 0, edx = 0;
#if defined(__x86_64__) || defined(__i386__)
    if (!__get_cpuid_count(1, 0, &eax, &ebx, &ecx, &edx)) {
        // Without leaf 1 both words stay zero, so every query answers 0, as on processors where
        // this block is compiled out.
        ecx = edx = 0;
    }
#endif
    (void)eax;
    (void)ebx;
    g_edx.store(edx, std::memory_order_relaxed);
    g_ecx.store(ecx, std::memory_order_relaxed);
    // Release: a query that sees noQuery also sees both words.
    g_firstQuery.store(&noQuery, std::memory_order_release);
}

int featureBit(const std::atomic<uint32_t>& word, int bit) {
    // Acquire pairs with the release store in fillFeatureCache, so the relaxed load below reads a
    // filled word.
    g_firstQuery.load(std::memory_order_acquire)();
    return static_cast<int>((word.load(std::memory_order_relaxed) >> bit) & 1u);
}

} // namespace

int MMXSupport() {
    const int bit = featureBit(g_edx, 23);
    return g_simdDisabled.load(std::memory_order_relaxed) ? 0 : bit;
}

int SSESupport() {
    return featureBit(g_edx, 25);
}

int SSE2Support() {
    const int bit = featureBit(g_edx, 26);
    return g_simdDisabled.load(std::memory_order_relaxed) ? 0 : bit;
}

int SSE3Support() {
    return featureBit(g_ecx, 0);
}

void SetSimdDisabledForTesting(bool disabled) {
    g_simdDisabled.store(disabled, std::memory_order_relaxed);
}
