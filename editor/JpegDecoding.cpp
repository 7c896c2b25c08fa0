/*
 * Decodes JPEG data held in memory through libjpeg, and is compiled only when the framework's
 * bundled JPEG code is left out. decodeJpeg checks the start-of-image marker, reads the header,
 * allocates an RGB image of the reported size, points libjpeg's row array at that image's lines
 * and decodes straight into them. A fatal libjpeg error longjmps back to the setjmp of whichever
 * phase is running, which returns false, and decodeJpeg then returns an invalid image. Warnings
 * and trace messages are dropped.
 */
#include "JpegDecoding.h"

#if ! JUCE_INCLUDE_JPEGLIB_CODE

#include <csetjmp>
#include <cstdio>
#include <jpeglib.h>
#include <vector>

// libjpeg writes straight into the image's lines in the framework's little-endian pixel layout.
static_assert (sizeof (juce::PixelRGB) == 3);
#if JUCE_BIG_ENDIAN || JUCE_MAC || JUCE_ANDROID
 #error "This decoder assumes the blue, green, red byte order of the framework's pixels."
#endif

namespace
{
// Far beyond any picture the editor shows; a damaged header cannot ask for gigabytes.
constexpr JDIMENSION maximumSide = 16384;

// fields comes first, so the pointer libjpeg keeps in decoder.err, which points at fields, is also
// the address of the whole struct; failQuietly depends on this to reach failure.
struct QuietErrorManager
{
    jpeg_error_mgr fields;
    std::jmp_buf failure;
};

// Installed as error_exit. It resumes at the setjmp in readHeader or readRows with 1, so that
// phase returns false and libjpeg does not carry on.
[[noreturn]] void failQuietly (j_common_ptr decoder)
{
    std::longjmp (reinterpret_cast<QuietErrorManager*> (decoder->err)->failure, 1);
}

// Installed as emit_message, so libjpeg's warnings are discarded instead of printed.
void ignoreMessage (j_common_ptr, int) {}

// The two phases that call into libjpeg hold no C++ objects, so a longjmp out of libjpeg skips no
// destructor; the image is allocated between them.
bool readHeader (jpeg_decompress_struct& decoder, QuietErrorManager& errors, const unsigned char* data, size_t size) noexcept
{
    // Gives 0 on the first pass; a fatal error later in this function comes back here with 1.
    if (setjmp (errors.failure) != 0)
        return false;

    jpeg_mem_src (&decoder, data, static_cast<unsigned long> (size));
    jpeg_read_header (&decoder, TRUE);
    // BGR output matches the framework's pixel byte order, so rows land in the image with no
    // conversion.
    decoder.out_color_space = JCS_EXT_BGR;
    // Fills output_width, output_height and output_components, which the checks below read before
    // decompression starts.
    jpeg_calc_output_dimensions (&decoder);

    // For example, a 20000 by 100 header or a one-component greyscale picture is refused here.
    return decoder.output_width > 0 && decoder.output_height > 0
        && decoder.output_width <= maximumSide && decoder.output_height <= maximumSide
        && decoder.output_components == 3;
}

bool readRows (jpeg_decompress_struct& decoder, QuietErrorManager& errors, JSAMPARRAY rows) noexcept
{
    if (setjmp (errors.failure) != 0)
        return false;

    jpeg_start_decompress (&decoder);

    // jpeg_read_scanlines may return fewer rows than asked; rows + output_scanline resumes at the
    // first unwritten line, and a return of 0 means no progress, so the loop stops instead of
    // spinning.
    while (decoder.output_scanline < decoder.output_height)
        if (jpeg_read_scanlines (&decoder, rows + decoder.output_scanline, decoder.output_height - decoder.output_scanline) == 0)
            return false;

    jpeg_finish_decompress (&decoder);
    return true;
}

/** Owns libjpeg's decoder for one decode. */
class JpegDecoder
{
public:
    JpegDecoder()
    {
        // The error manager is installed before jpeg_create_decompress, because creation can
        // already report errors through it.
        decoder.err = jpeg_std_error (&errors.fields);
        errors.fields.error_exit = failQuietly;
        errors.fields.emit_message = ignoreMessage;
        jpeg_create_decompress (&decoder);
    }

    // Runs on every return from decodeJpeg once the decoder exists, including both failure
    // returns.
    ~JpegDecoder() { jpeg_destroy_decompress (&decoder); }

    jpeg_decompress_struct decoder {};
    QuietErrorManager errors {};

    JpegDecoder (const JpegDecoder&) = delete;
    JpegDecoder& operator= (const JpegDecoder&) = delete;
};
} // namespace

bool hasJpegSignature (const void* data, size_t size)
{
    const auto* bytes = static_cast<const unsigned char*> (data);
    // null data and sizes under 2 are rejected before any byte is read.
    return data != nullptr && size >= 2 && bytes[0] == 0xFF && bytes[1] == 0xD8;
}

juce::Image decodeJpeg (const void* data, size_t size)
{
    if (! hasJpegSignature (data, size))
        return {};

    JpegDecoder jpeg;

    if (! readHeader (jpeg.decoder, jpeg.errors, static_cast<const unsigned char*> (data), size))
        return {};

    // Left uncleared: readRows overwrites every line, and on failure the image is thrown away.
    juce::Image image (juce::Image::RGB, static_cast<int> (jpeg.decoder.output_width),
                       static_cast<int> (jpeg.decoder.output_height), false);
    // pixels must stay alive until readRows finishes, since every entry of rows points into it.
    const juce::Image::BitmapData pixels (image, juce::Image::BitmapData::writeOnly);
    std::vector<JSAMPROW> rows (jpeg.decoder.output_height);

    for (size_t y = 0; y < rows.size(); ++y)
        rows[y] = pixels.getLinePointer (static_cast<int> (y));

    if (! readRows (jpeg.decoder, jpeg.errors, rows.data()))
        return {};

    return image;
}

#endif
