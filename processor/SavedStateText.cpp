/*
 * Refuses saved-state XML texts that carry the patterns the header lists, before the framework's
 * parser sees them. Each check is one forward pass over the string_view. isSafeToParse chains them
 * with &&, so the first check that fails ends the work, and the '<' count runs only on text that
 * passed every other check.
 */
#include "SavedStateText.h"

#include <algorithm>
#include <cstdint>

namespace SavedStateText
{
namespace
{
// Describes how a UTF-8 lead byte decodes: how many continuation bytes follow it, which payload
// bits the lead itself carries, and the lowest code point that needs this length. A value below
// that code point is an overlong form.
struct SequenceForm
{
    std::size_t continuationBytes;
    std::uint32_t leadBits;
    std::uint32_t smallestValue;
};

/** The form of a sequence that starts with this lead byte; false for a byte that starts none. */
bool formOfLeadByte (std::uint8_t lead, SequenceForm& form)
{
    if ((lead & 0xE0) == 0xC0)
        form = { 1, lead & 0x1Fu, 0x80 };
    else if ((lead & 0xF0) == 0xE0)
        form = { 2, lead & 0x0Fu, 0x800 };
    else if ((lead & 0xF8) == 0xF0)
        form = { 3, lead & 0x07u, 0x10000 };
    else
        return false;

    return true;
}
bool isAsciiLetterOrDigit (char c)
{
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}
} // namespace

bool hasOnlySimpleReferences (std::string_view text)
{
    for (auto ampersand = text.find ('&'); ampersand != std::string_view::npos; ampersand = text.find ('&', ampersand + 1))
    {
        auto end = ampersand + 1;
        if (end < text.size() && text[end] == '#')
            ++end;

        const auto nameStart = end;
        while (end < text.size() && isAsciiLetterOrDigit (text[end]))
            ++end;

        // A name of at least one letter or digit must follow, then ';'. "&amp;" passes, while
        // "&;", "&#;", "&a b;" and an '&' at the very end all fail.
        if (end == nameStart || end == text.size() || text[end] != ';')
            return false;
    }

    return true;
}

bool hasNoInstructionsInContent (std::string_view text)
{
    for (auto open = text.find ('<'); open != std::string_view::npos; open = text.find ('<', open + 1))
    {
        // A '<' that ends the text or begins "<?" or "<!" is passed over. The first other '<'
        // begins the first element, and any "<?" from there on fails.
        const bool startsElement = open + 1 < text.size() && text[open + 1] != '?' && text[open + 1] != '!';

        if (startsElement)
            return text.find ("<?", open) == std::string_view::npos;
    }

    return true;
}

bool isValidUtf8 (std::string_view text)
{
    for (std::size_t i = 0; i < text.size();)
    {
        const auto lead = static_cast<std::uint8_t> (text[i]);

        if (lead < 0x80)
        {
            ++i;
            continue;
        }

        SequenceForm form {};
        // Refused when fewer than continuationBytes bytes remain after the lead, for example a
        // lone 0xC3 as the last byte.
        if (! formOfLeadByte (lead, form) || text.size() - i <= form.continuationBytes)
            return false;

        std::uint32_t value = form.leadBits;
        for (std::size_t k = 1; k <= form.continuationBytes; ++k)
        {
            const auto next = static_cast<std::uint8_t> (text[i + k]);
            if ((next & 0xC0) != 0x80)
                return false;
            value = (value << 6) | (next & 0x3Fu);
        }

        // For example, 0xC0 0x80 decodes to 0, which is below 0x80, so this overlong form is
        // refused.
        if (value < form.smallestValue || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF))
            return false;

        i += form.continuationBytes + 1;
    }

    return true;
}

bool isSafeToParse (std::string_view text)
{
    return isValidUtf8 (text)
           && hasOnlySimpleReferences (text)
           && hasNoInstructionsInContent (text)
           && text.find ("<!DOCTYPE") == std::string_view::npos
           && static_cast<std::size_t> (std::count (text.begin(), text.end(), '<')) <= mostMarkupOpenings;
}
} // namespace SavedStateText
