// Forced into every C++ compile of the Windows build. libjpeg's Windows configuration leaves
// out its `boolean` typedef once the system's rpcndr.h has been read (the framework's Windows
// headers read it), yet the framework's JPEG loader names jpeglibNamespace::boolean: this is
// the same type that rpcndr.h gives it.
namespace juce { namespace jpeglibNamespace { typedef unsigned char boolean; } }
