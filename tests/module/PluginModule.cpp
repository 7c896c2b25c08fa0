/*
 * Loads a VST3 module through the platform loader (LoadLibraryW on Windows, dlopen elsewhere),
 * then calls its entry point; the destructor runs the exit point only if that entry succeeded,
 * then unloads the library. Every exported function is reached through findFunction, which returns
 * null when the library failed to load or lacks the name. On any failure the constructor leaves
 * errorText set and isLoaded false, and the object may still hold an open library when only the
 * entry point failed. On Windows the export table and the RT_MANIFEST resources can also be read
 * straight from the mapped image.
 */
#include "PluginModule.h"

#include <algorithm>

#if defined(_WIN32)
 #ifndef NOMINMAX
  #define NOMINMAX
 #endif
 #include <windows.h>
#else
 #include <dlfcn.h>
#endif

namespace VelantorTest
{
namespace
{
using GetFactoryFunction = Steinberg::IPluginFactory* (PLUGIN_API*) ();
#if defined(_WIN32)
using EntryFunction = bool (*)();
#else
using EntryFunction = bool (*) (void*);
#endif
using ExitFunction = bool (*)();

#if defined(_WIN32)
constexpr const char* entryName = "InitDll";
constexpr const char* exitName = "ExitDll";
#else
constexpr const char* entryName = "ModuleEntry";
constexpr const char* exitName = "ModuleExit";
#endif
} // namespace

PluginModule::PluginModule (std::filesystem::path pathToLoad)
    : modulePath (std::move (pathToLoad))
{
   #if defined(_WIN32)
    library = LoadLibraryW (modulePath.c_str());

    if (library == nullptr)
    {
        // The loader's error code and the path go into errorText, and no entry point is attempted.
        errorText = "LoadLibrary failed with error " + std::to_string (GetLastError()) + " for " + modulePath.string();
        return;
    }
   #else
    // RTLD_NOW resolves every symbol at load, so a missing one fails here rather than at its first
    // call; RTLD_LOCAL keeps the module's symbols from serving later loads.
    library = dlopen (modulePath.c_str(), RTLD_NOW | RTLD_LOCAL);

    if (library == nullptr)
    {
        // dlerror can return null, hence the fallback text.
        const auto* reason = dlerror();
        errorText = std::string ("dlopen failed: ") + (reason != nullptr ? reason : "unknown reason");
        return;
    }
   #endif

    // Recorded so that the destructor calls the exit point only to balance an entry that
    // succeeded.
    entered = enter();

    if (! entered)
        errorText = std::string (entryName) + " failed or is missing";
}

PluginModule::~PluginModule()
{
    if (library == nullptr)
        return;

    if (entered)
        exit();

   #if defined(_WIN32)
    FreeLibrary (static_cast<HMODULE> (library));
   #else
    dlclose (library);
   #endif
}

PluginModule::FunctionPointer PluginModule::findFunction (const char* name) const
{
    if (library == nullptr)
        return nullptr;

   #if defined(_WIN32)
    // Going through a plain function pointer type keeps the cast from FARPROC well defined.
    return reinterpret_cast<FunctionPointer> (GetProcAddress (static_cast<HMODULE> (library), name));
   #else
    return reinterpret_cast<FunctionPointer> (dlsym (library, name));
   #endif
}

bool PluginModule::enter()
{
    // ModuleEntry receives the library handle; InitDll takes no argument.
    const auto entry = reinterpret_cast<EntryFunction> (findFunction (entryName));

    if (entry == nullptr)
        return false;

   #if defined(_WIN32)
    return entry();
   #else
    return entry (library);
   #endif
}

bool PluginModule::exit()
{
    const auto exitPoint = reinterpret_cast<ExitFunction> (findFunction (exitName));
    // A missing exit point counts as failure, without any call.
    return exitPoint != nullptr && exitPoint();
}

Steinberg::IPluginFactory* PluginModule::getFactory() const
{
    const auto getPluginFactory = reinterpret_cast<GetFactoryFunction> (findFunction ("GetPluginFactory"));
    // Null when the module exports no GetPluginFactory.
    return getPluginFactory != nullptr ? getPluginFactory() : nullptr;
}

#if defined(_WIN32)
std::vector<std::string> PluginModule::exportedNames() const
{
    std::vector<std::string> names;

    if (library == nullptr)
        return names;

    const auto* base = static_cast<const unsigned char*> (library);
    const auto* dosHeader = reinterpret_cast<const IMAGE_DOS_HEADER*> (base);
    // The module handle is the image's base address; e_lfanew is the offset from there to the NT
    // headers, and every address in the export directory is likewise an offset from base.
    const auto* ntHeaders = reinterpret_cast<const IMAGE_NT_HEADERS*> (base + dosHeader->e_lfanew);
    const auto& exportEntry = ntHeaders->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_EXPORT];

    // A module without an export directory yields an empty list.
    if (exportEntry.VirtualAddress == 0 || exportEntry.Size == 0)
        return names;

    const auto* directory = reinterpret_cast<const IMAGE_EXPORT_DIRECTORY*> (base + exportEntry.VirtualAddress);
    const auto* nameOffsets = reinterpret_cast<const DWORD*> (base + directory->AddressOfNames);

    for (DWORD i = 0; i < directory->NumberOfNames; ++i)
        names.emplace_back (reinterpret_cast<const char*> (base + nameOffsets[i]));

    // An export reachable only by ordinal has no name, but it is still an export.
    const auto* functionAddresses = reinterpret_cast<const DWORD*> (base + directory->AddressOfFunctions);
    // Slots with address 0 are unused ordinals; for example, 4 used slots and 3 names add one
    // placeholder entry below.
    const auto usedSlots = std::count_if (functionAddresses, functionAddresses + directory->NumberOfFunctions,
                                          [] (DWORD address) { return address != 0; });

    for (auto unnamed = static_cast<std::ptrdiff_t> (names.size()); unnamed < usedSlots; ++unnamed)
        names.emplace_back ("<export by ordinal only>");

    // Sorted, so callers can compare against a fixed list regardless of table order.
    std::sort (names.begin(), names.end());
    return names;
}

std::vector<std::pair<unsigned, std::string>> PluginModule::manifests() const
{
    std::vector<std::pair<unsigned, std::string>> found;

    if (library == nullptr)
        return found;

    const auto module = static_cast<HMODULE> (library);
    // Callback for EnumResourceNamesW, which passes the address of found through context.
    const auto collect = [] (HMODULE source, LPCWSTR, LPWSTR name, LONG_PTR context) -> BOOL
    {
        auto& list = *reinterpret_cast<std::vector<std::pair<unsigned, std::string>>*> (context);

        // A string-named manifest is still recorded, as (0, empty), so it shows in the count.
        if (! IS_INTRESOURCE (name))
        {
            list.emplace_back (0u, std::string {});
            return TRUE;
        }

        // 24 is the RT_MANIFEST resource type.
        const auto resource = FindResourceW (source, name, MAKEINTRESOURCEW (24));
        const auto* text = resource != nullptr ? static_cast<const char*> (LockResource (LoadResource (source, resource))) : nullptr;
        // For an integer resource name, the pointer's value is the resource ID.
        list.emplace_back (static_cast<unsigned> (reinterpret_cast<ULONG_PTR> (name)),
                           text != nullptr ? std::string (text, SizeofResource (source, resource)) : std::string {});
        return TRUE;
    };

    // The return value is ignored; a module without manifests leaves the list empty.
    EnumResourceNamesW (module, MAKEINTRESOURCEW (24), collect, reinterpret_cast<LONG_PTR> (&found));
    return found;
}
#endif
} // namespace VelantorTest
