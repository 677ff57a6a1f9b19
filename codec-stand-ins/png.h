/*  A stand-in for the PNG library's interface, for a build whose JUCE package expects the system's
    libpng (Debian's JUCE), so that the plug-in's module needs none. It declares only what JUCE's
    PNG loader calls. Creating a read or write structure fails, so JUCE treats every PNG as
    undecodable and refuses to write one; the plug-in decodes and writes no images.
*/
#pragma once

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define PNG_LIBPNG_VER_STRING "stand-in"

/* Colour types and options as the PNG format numbers them. */
#define PNG_COLOR_MASK_ALPHA 4
#define PNG_COLOR_TYPE_GRAY 0
#define PNG_COLOR_TYPE_RGB 2
#define PNG_COLOR_TYPE_PALETTE 3
#define PNG_COLOR_TYPE_GRAY_ALPHA 4
#define PNG_COLOR_TYPE_RGB_ALPHA 6
#define PNG_INTERLACE_NONE 0
#define PNG_COMPRESSION_TYPE_BASE 0
#define PNG_FILTER_TYPE_BASE 0
#define PNG_FILLER_AFTER 1
#define PNG_INFO_tRNS 0x10

typedef uint32_t png_uint_32;
typedef size_t png_size_t;
typedef unsigned char* png_bytep;
typedef png_bytep* png_bytepp;
typedef const char* png_const_charp;

typedef struct png_stand_in_struct
{
    void* error_ptr;
} png_struct;
typedef png_struct* png_structp;
typedef png_structp* png_structpp;
typedef struct png_stand_in_info png_info;
typedef png_info* png_infop;
typedef png_infop* png_infopp;

typedef struct png_color_16_struct
{
    unsigned char index;
    uint16_t red, green, blue, gray;
} png_color_16;
typedef png_color_16* png_color_16p;
typedef struct png_color_8_struct
{
    unsigned char red, green, blue, gray, alpha;
} png_color_8;
typedef png_color_8* png_color_8p;

typedef void (*png_rw_ptr) (png_structp, png_bytep, png_size_t);
typedef void (*png_flush_ptr) (png_structp);
typedef void (*png_error_ptr) (png_structp, png_const_charp);

png_structp png_create_read_struct (png_const_charp version, void* errorData, png_error_ptr onError, png_error_ptr onWarning);
png_structp png_create_write_struct (png_const_charp version, void* errorData, png_error_ptr onError, png_error_ptr onWarning);
png_infop png_create_info_struct (png_structp);
void png_destroy_read_struct (png_structpp, png_infopp, png_infopp);
void png_destroy_write_struct (png_structpp, png_infopp);

void* png_get_io_ptr (png_structp);
void png_set_read_fn (png_structp, void* io, png_rw_ptr);
void png_set_write_fn (png_structp, void* io, png_rw_ptr, png_flush_ptr);
void png_set_error_fn (png_structp, void* errorData, png_error_ptr onError, png_error_ptr onWarning);

void png_read_info (png_structp, png_infop);
png_uint_32 png_get_IHDR (png_structp, png_infop, png_uint_32* width, png_uint_32* height, int* bitDepth,
                          int* colourType, int* interlace, int* compression, int* filter);
png_uint_32 png_get_valid (png_structp, png_infop, png_uint_32 flag);
png_uint_32 png_get_tRNS (png_structp, png_infop, png_bytep* alpha, int* count, png_color_16p* colour);
void png_set_strip_16 (png_structp);
void png_set_expand (png_structp);
void png_set_gray_to_rgb (png_structp);
void png_set_add_alpha (png_structp, png_uint_32 filler, int where);
void png_read_image (png_structp, png_bytepp rows);
void png_read_end (png_structp, png_infop);

void png_set_IHDR (png_structp, png_infop, png_uint_32 width, png_uint_32 height, int bitDepth,
                   int colourType, int interlace, int compression, int filter);
void png_set_sBIT (png_structp, png_infop, png_color_8p);
void png_set_shift (png_structp, png_color_8p);
void png_set_packing (png_structp);
void png_write_info (png_structp, png_infop);
void png_write_rows (png_structp, png_bytepp rows, png_uint_32 count);
void png_write_end (png_structp, png_infop);

#ifdef __cplusplus
}
#endif
