#pragma once

#include "pluginterfaces/base/ipluginbase.h"

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace VelantorTest
{
/** A VST3 module loaded the way a host loads one: the platform's library loader, then the
    module entry point (InitDll on Windows, ModuleEntry elsewhere); the destructor calls the exit
    point (ExitDll, ModuleExit) and unloads the library. */
class PluginModule
{
public:
    explicit PluginModule (std::filesystem::path modulePath);
    ~PluginModule();

    PluginModule (const PluginModule&) = delete;
    PluginModule& operator= (const PluginModule&) = delete;

    bool isLoaded() const { return library != nullptr && entered; }
    const std::string& error() const { return errorText; }
    const std::filesystem::path& path() const { return modulePath; }

    /** Calls the module's entry point again; the module counts entries on some platforms. */
    bool enter();
    /** Calls the module's exit point once. */
    bool exit();

    /** GetPluginFactory: the caller owns one reference to what it returns. */
    Steinberg::IPluginFactory* getFactory() const;

   #if defined(_WIN32)
    /** The names in the module's export table, sorted. */
    std::vector<std::string> exportedNames() const;

    /** The module's RT_MANIFEST resources as (resource ID, text) pairs. */
    std::vector<std::pair<unsigned, std::string>> manifests() const;
   #endif

private:
    using FunctionPointer = void (*)();
    FunctionPointer findFunction (const char* name) const;

    std::filesystem::path modulePath;
    void* library = nullptr;
    bool entered = false;
    std::string errorText;
};
} // namespace VelantorTest
