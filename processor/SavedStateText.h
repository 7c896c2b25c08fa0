#pragma once

#include <cstddef>
#include <string_view>

/*  A check on the XML text of a saved-state blob before the framework's XML parser sees it. That
    parser trusts its input in ways that crafted bytes exploit:
    - it steps over the continuation bytes of a multi-byte character without looking at them, so
      a text that ends inside a character makes it read past the text's terminating zero;
    - a hexadecimal character reference cut off by the end of the text ("&#x4") makes it step
      past the terminating zero too, also inside the text of an entity reference that it parses
      as markup ("&<a>&#x4;" reads "<a>&#x4" as elements);
    - a processing instruction inside an element followed by text ("<a><?p?>x</a>") makes it
      loop for ever: it skips the instruction, finds text and steps back to the instruction;
    - it expands entities from a document type declaration recursively, without end for an
      entity that refers to itself;
    - it recurses once per nested element, so deep nesting exhausts the stack.
    The plug-in itself writes a few elements of plain UTF-8 with the standard references only, so
    texts outside these bounds are refused (the restore then changes nothing).

    Plain C++ without the framework; no allocation, no state, any thread.
*/
namespace SavedStateText
{
/** Markup openings ('<') beyond which a text is refused; bounds the parser's recursion. */
constexpr std::size_t mostMarkupOpenings = 256;

/** Whether the bytes are well-formed UTF-8: no stray or missing continuation bytes, no overlong
    forms, no surrogates, nothing above U+10FFFF. */
bool isValidUtf8 (std::string_view text);

/** Whether every '&' starts a reference of letters and digits, optionally after '#', closed by
    ';' ("&amp;", "&#10;", "&#xA;"). */
bool hasOnlySimpleReferences (std::string_view text);

/** Whether no processing instruction ("<?") follows the start of the first element; the XML
    declaration and other instructions before it are fine. */
bool hasNoInstructionsInContent (std::string_view text);

/** Whether the framework's XML parser can be given the text: valid UTF-8, only simple
    references, no processing instruction in content, no document type declaration and at most
    mostMarkupOpenings '<' characters. */
bool isSafeToParse (std::string_view text);
} // namespace SavedStateText
