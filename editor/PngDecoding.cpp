#include "PngDecoding.h"

#if ! JUCE_INCLUDE_PNGLIB_CODE

#include <csetjmp>
#include <cstring>
#include <png.h>
#include <vector>

// libpng writes straight into the image's lines in the framework's little-endian pixel layout.
static_assert (sizeof (juce::PixelRGB) == 3 && sizeof (juce::PixelARGB) == 4);
#if JUCE_BIG_ENDIAN || JUCE_MAC || JUCE_ANDROID
 #error "This decoder assumes the blue, green, red (alpha) byte order of the framework's pixels."
#endif

namespace
{
const unsigned char pngSignature[] = { 0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n' };

// Far beyond any picture the editor shows; a damaged header cannot ask for gigabytes.
constexpr png_uint_32 maximumSide = 16384;

struct MemorySource
{
    const png_byte* data;
    size_t size;
    size_t position;
};

void readFromMemory (png_structp png, png_bytep destination, png_size_t length)
{
    auto* source = static_cast<MemorySource*> (png_get_io_ptr (png));

    if (length > source->size - source->position)
        png_error (png, "truncated");

    std::memcpy (destination, source->data + source->position, length);
    source->position += length;
}

void failQuietly (png_structp png, png_const_charp)
{
    png_longjmp (png, 1);
}

void ignoreWarning (png_structp, png_const_charp) {}

struct Header
{
    png_uint_32 width = 0;
    png_uint_32 height = 0;
    bool hasAlpha = false;
};

// The two phases that call into libpng hold no C++ objects, so a longjmp out of libpng skips no
// destructor; the pixel buffer is allocated between them.
// The two phases that call into libpng hold no C++ objects, so a longjmp out of libpng skips no
// destructor; the image is allocated between them.
bool readHeader (png_structp png, png_infop info, Header& header) noexcept
{
    if (setjmp (png_jmpbuf (png)) != 0)
        return false;

    png_set_user_limits (png, maximumSide, maximumSide);
    png_read_info (png, info);

    int bitDepth = 0, colourType = 0, interlaceType = 0;
    png_get_IHDR (png, info, &header.width, &header.height, &bitDepth, &colourType, &interlaceType, nullptr, nullptr);

    png_bytep transparentAlpha = nullptr;
    int transparentCount = 0;
    png_color_16p transparentColour = nullptr;
    png_get_tRNS (png, info, &transparentAlpha, &transparentCount, &transparentColour);
    header.hasAlpha = (colourType & PNG_COLOR_MASK_ALPHA) != 0 || transparentCount != 0;

    // Every kind of PNG becomes 8-bit blue, green, red (and alpha): the framework's pixel layout.
    if (bitDepth == 16)
        png_set_strip_16 (png);

    if (colourType == PNG_COLOR_TYPE_PALETTE || bitDepth < 8)
        png_set_expand (png);

    if (colourType == PNG_COLOR_TYPE_GRAY || colourType == PNG_COLOR_TYPE_GRAY_ALPHA)
        png_set_gray_to_rgb (png);

    if (png_get_valid (png, info, PNG_INFO_tRNS) != 0)
        png_set_expand (png);

    if (header.hasAlpha)
        png_set_add_alpha (png, 0xff, PNG_FILLER_AFTER);
    else
        png_set_strip_alpha (png);

    png_set_bgr (png);
    png_set_interlace_handling (png);
    png_read_update_info (png, info);

    return png_get_rowbytes (png, info) == header.width * (header.hasAlpha ? 4u : 3u);
}

bool readRows (png_structp png, png_infop info, png_bytepp rows) noexcept
{
    if (setjmp (png_jmpbuf (png)) != 0)
        return false;

    png_read_image (png, rows);
    png_read_end (png, info);
    return true;
}

void premultiplyAlpha (const juce::Image::BitmapData& pixels)
{
    for (int y = 0; y < pixels.height; ++y)
    {
        auto* pixel = reinterpret_cast<juce::PixelARGB*> (pixels.getLinePointer (y));

        for (int x = 0; x < pixels.width; ++x)
            pixel[x].premultiply();
    }
}

/** Owns libpng's read structures for one decode. */
class PngReadStructures
{
public:
    PngReadStructures()
        : png (png_create_read_struct (PNG_LIBPNG_VER_STRING, nullptr, failQuietly, ignoreWarning))
    {
        if (png != nullptr)
            info = png_create_info_struct (png);
    }

    ~PngReadStructures() { png_destroy_read_struct (&png, info != nullptr ? &info : nullptr, nullptr); }

    bool isValid() const { return png != nullptr && info != nullptr; }

    png_structp png = nullptr;
    png_infop info = nullptr;

    PngReadStructures (const PngReadStructures&) = delete;
    PngReadStructures& operator= (const PngReadStructures&) = delete;
};
} // namespace

bool hasPngSignature (const void* data, size_t size)
{
    return data != nullptr && size >= sizeof (pngSignature) && std::memcmp (data, pngSignature, sizeof (pngSignature)) == 0;
}

juce::Image decodePng (const void* data, size_t size)
{
    if (! hasPngSignature (data, size))
        return {};

    PngReadStructures structures;

    if (! structures.isValid())
        return {};

    MemorySource source { static_cast<const png_byte*> (data), size, 0 };
    png_set_read_fn (structures.png, &source, readFromMemory);

    Header header;

    if (! readHeader (structures.png, structures.info, header) || header.width == 0 || header.height == 0)
        return {};

    juce::Image image (header.hasAlpha ? juce::Image::ARGB : juce::Image::RGB,
                       static_cast<int> (header.width), static_cast<int> (header.height), false);
    const juce::Image::BitmapData pixels (image, juce::Image::BitmapData::readWrite);
    std::vector<png_bytep> rows (header.height);

    for (size_t y = 0; y < rows.size(); ++y)
        rows[y] = pixels.getLinePointer (static_cast<int> (y));

    if (! readRows (structures.png, structures.info, rows.data()))
        return {};

    if (header.hasAlpha)
        premultiplyAlpha (pixels);

    return image;
}

#endif
