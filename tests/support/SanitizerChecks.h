#pragma once

// What a test can ask of the sanitizer build it may run in (scripts/test.sh builds every test
// with AddressSanitizer, which brings LeakSanitizer along).

#if defined(__SANITIZE_ADDRESS__)
 #define VELANTOR_HAS_ADDRESS_SANITIZER 1
#elif defined(__has_feature)
 #if __has_feature(address_sanitizer)
  #define VELANTOR_HAS_ADDRESS_SANITIZER 1
 #endif
#endif

#if VELANTOR_HAS_ADDRESS_SANITIZER
 #include <sanitizer/lsan_interface.h>
#endif

namespace SanitizerChecks
{
/** Whether this executable runs under AddressSanitizer. */
constexpr bool underAddressSanitizer()
{
   #if VELANTOR_HAS_ADDRESS_SANITIZER
    return true;
   #else
    return false;
   #endif
}

/** Runs LeakSanitizer now: false when it reports a leak (it prints each one); true without the
    sanitizer. */
inline bool noLeaksSoFar()
{
   #if VELANTOR_HAS_ADDRESS_SANITIZER
    return __lsan_do_recoverable_leak_check() == 0;
   #else
    return true;
   #endif
}
} // namespace SanitizerChecks
