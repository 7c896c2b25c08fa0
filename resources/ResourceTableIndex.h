#pragma once

/*  The list of the table's resource names, in the order the build added the files. The plug-in
    never reads it; it lets tools and tests walk the whole table. */
namespace BinaryData
{
    extern const char* const namedResourceList[];
    extern const int namedResourceListSize;
}
