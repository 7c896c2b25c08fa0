#pragma once

/* Put in front of a loop whose iterations read and write no memory that another iteration of it
   writes: GCC then vectorises the loop without run-time overlap checks. Only the preprocessor can
   place a pragma before a loop, hence a macro. Clang goes without: it warns about GCC's spelling,
   and its own, vectorize(assume_safety), forces vectorisation and warns wherever instrumentation
   (the sanitizer build) prevents it. */
#if defined(__GNUC__) && ! defined(__clang__)
 #define VELANTOR_INDEPENDENT_ITERATIONS _Pragma ("GCC ivdep")
#else
 #define VELANTOR_INDEPENDENT_ITERATIONS
#endif
