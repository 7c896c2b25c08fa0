#pragma once

/*  The PNG files built into the plug-in: two 216-frame loops and the logo.

    Names are formed from file names: the dot before the extension becomes an underscore and a
    name that begins with a digit gets an underscore in front ("432Hz_00000.png" is found as
    "_432Hz_00000_png", "Quenlor.png" as "Quenlor_png").

    The returned bytes are the whole PNG file. They live as long as the module is loaded and must
    not be written through. The lookup allocates nothing, takes no lock and may run on any thread.
*/
namespace BinaryData
{
    /** Returns the bytes stored under the name and sets dataSizeInBytes to their count, or returns
        nullptr and sets it to 0 for a null, empty or unknown name. Only the name's hash is compared,
        so any name with an entry's hash finds that entry. */
    const char* getNamedResource (const char* resourceNameUTF8, int& dataSizeInBytes);
}
