/*  A stand-in for the JPEG library's interface, for a build whose JUCE package expects the system's
    libjpeg (Debian's JUCE), so that the plug-in's module needs none. It declares only what JUCE's
    JPEG loader uses. Reading a header reports an error through the caller's error handler, so
    JUCE decodes no JPEG; compressing accepts the scanlines and writes no bytes. The plug-in
    decodes and writes no images.
*/
#pragma once

#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

#ifndef TRUE
 #define TRUE 1
#endif

typedef unsigned char boolean;
typedef unsigned char JSAMPLE;
typedef JSAMPLE* JSAMPROW;
typedef JSAMPROW* JSAMPARRAY;
typedef unsigned char JOCTET;
typedef unsigned int JDIMENSION;

typedef enum
{
    JCS_UNKNOWN,
    JCS_GRAYSCALE,
    JCS_RGB
} J_COLOR_SPACE;
typedef enum
{
    JDCT_ISLOW,
    JDCT_IFAST,
    JDCT_FLOAT
} J_DCT_METHOD;

#define JPOOL_PERMANENT 0
#define JPOOL_IMAGE 1

typedef struct jpeg_common_struct* j_common_ptr;
typedef struct jpeg_decompress_struct* j_decompress_ptr;
typedef struct jpeg_compress_struct* j_compress_ptr;

struct jpeg_error_mgr
{
    void (*error_exit) (j_common_ptr);
    void (*emit_message) (j_common_ptr, int level);
    void (*output_message) (j_common_ptr);
    void (*format_message) (j_common_ptr, char* buffer);
    void (*reset_error_mgr) (j_common_ptr);
};

/* Every block it hands out is freed when its object is destroyed. */
struct jpeg_memory_mgr
{
    void* (*alloc_small) (j_common_ptr, int pool, size_t size);
    JSAMPARRAY (*alloc_sarray)
    (j_common_ptr, int pool, JDIMENSION samplesPerRow, JDIMENSION numRows);
    void* blocks;
};

struct jpeg_source_mgr
{
    const JOCTET* next_input_byte;
    size_t bytes_in_buffer;
    void (*init_source) (j_decompress_ptr);
    boolean (*fill_input_buffer) (j_decompress_ptr);
    void (*skip_input_data) (j_decompress_ptr, long count);
    boolean (*resync_to_restart) (j_decompress_ptr, int desired);
    void (*term_source) (j_decompress_ptr);
};

struct jpeg_destination_mgr
{
    JOCTET* next_output_byte;
    size_t free_in_buffer;
    void (*init_destination) (j_compress_ptr);
    boolean (*empty_output_buffer) (j_compress_ptr);
    void (*term_destination) (j_compress_ptr);
};

/* The fields every object starts with, so that any of them can be seen as a j_common_ptr. */
#define JPEG_STAND_IN_COMMON_FIELDS \
 struct jpeg_error_mgr* err;        \
 struct jpeg_memory_mgr* mem;       \
 void* client_data;                 \
 struct jpeg_memory_mgr memory

struct jpeg_common_struct
{
    JPEG_STAND_IN_COMMON_FIELDS;
};

struct jpeg_decompress_struct
{
    JPEG_STAND_IN_COMMON_FIELDS;
    struct jpeg_source_mgr* src;
    JDIMENSION output_width, output_height;
    J_COLOR_SPACE out_color_space;
};

struct jpeg_compress_struct
{
    JPEG_STAND_IN_COMMON_FIELDS;
    struct jpeg_destination_mgr* dest;
    JDIMENSION image_width, image_height;
    int input_components;
    J_COLOR_SPACE in_color_space;
    boolean write_JFIF_header, optimize_coding;
    unsigned short X_density, Y_density;
    J_DCT_METHOD dct_method;
    JDIMENSION next_scanline;
};

void jpeg_create_decompress (j_decompress_ptr);
void jpeg_destroy_decompress (j_decompress_ptr);
int jpeg_read_header (j_decompress_ptr, boolean requireImage);
void jpeg_calc_output_dimensions (j_decompress_ptr);
boolean jpeg_start_decompress (j_decompress_ptr);
JDIMENSION jpeg_read_scanlines (j_decompress_ptr, JSAMPARRAY rows, JDIMENSION count);
boolean jpeg_finish_decompress (j_decompress_ptr);
boolean jpeg_resync_to_restart (j_decompress_ptr, int desired);

void jpeg_create_compress (j_compress_ptr);
void jpeg_destroy_compress (j_compress_ptr);
void jpeg_set_defaults (j_compress_ptr);
void jpeg_set_quality (j_compress_ptr, int quality, boolean forceBaseline);
void jpeg_start_compress (j_compress_ptr, boolean writeAllTables);
JDIMENSION jpeg_write_scanlines (j_compress_ptr, JSAMPARRAY rows, JDIMENSION count);
void jpeg_finish_compress (j_compress_ptr);

#ifdef __cplusplus
}
#endif
