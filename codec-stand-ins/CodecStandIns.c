/*  The behaviour behind png.h and jpeglib.h: no PNG structure can be created, a JPEG header never
    reads, and a JPEG compression takes its scanlines without producing output. What JUCE's loaders
    allocate through the JPEG memory manager is freed with the object.
*/
#include "jpeglib.h"
#include "png.h"

#include <stdlib.h>

/* -- PNG: creation fails, so nothing else is ever reached ------------------------------------- */
png_structp png_create_read_struct (png_const_charp v, void* d, png_error_ptr e, png_error_ptr w)
{
    (void) v;
    (void) d;
    (void) e;
    (void) w;
    return NULL;
}
png_structp png_create_write_struct (png_const_charp v, void* d, png_error_ptr e, png_error_ptr w)
{
    (void) v;
    (void) d;
    (void) e;
    (void) w;
    return NULL;
}
png_infop png_create_info_struct (png_structp p)
{
    (void) p;
    return NULL;
}
/* The creation functions allocate nothing, so there is nothing to free, and the caller's pointers
   keep their values instead of being set to null. */
void png_destroy_read_struct (png_structpp p, png_infopp i, png_infopp e)
{
    (void) p;
    (void) i;
    (void) e;
}
void png_destroy_write_struct (png_structpp p, png_infopp i)
{
    (void) p;
    (void) i;
}

void* png_get_io_ptr (png_structp p)
{
    (void) p;
    return NULL;
}
void png_set_read_fn (png_structp p, void* io, png_rw_ptr f)
{
    (void) p;
    (void) io;
    (void) f;
}
void png_set_write_fn (png_structp p, void* io, png_rw_ptr f, png_flush_ptr fl)
{
    (void) p;
    (void) io;
    (void) f;
    (void) fl;
}
void png_set_error_fn (png_structp p, void* d, png_error_ptr e, png_error_ptr w)
{
    (void) p;
    (void) d;
    (void) e;
    (void) w;
}

void png_read_info (png_structp p, png_infop i)
{
    (void) p;
    (void) i;
}
/* None of the output arguments is written, so the caller's variables keep what they held; the 0
   result is the sign of that. */
png_uint_32 png_get_IHDR (png_structp p, png_infop i, png_uint_32* w, png_uint_32* h, int* b, int* c, int* in, int* co, int* f)
{
    (void) p;
    (void) i;
    (void) w;
    (void) h;
    (void) b;
    (void) c;
    (void) in;
    (void) co;
    (void) f;
    return 0;
}
png_uint_32 png_get_valid (png_structp p, png_infop i, png_uint_32 f)
{
    (void) p;
    (void) i;
    (void) f;
    return 0;
}
png_uint_32 png_get_tRNS (png_structp p, png_infop i, png_bytep* a, int* n, png_color_16p* c)
{
    (void) p;
    (void) i;
    (void) a;
    (void) n;
    (void) c;
    return 0;
}
void png_set_strip_16 (png_structp p) { (void) p; }
void png_set_expand (png_structp p) { (void) p; }
void png_set_gray_to_rgb (png_structp p) { (void) p; }
void png_set_add_alpha (png_structp p, png_uint_32 f, int w)
{
    (void) p;
    (void) f;
    (void) w;
}
void png_read_image (png_structp p, png_bytepp r)
{
    (void) p;
    (void) r;
}
void png_read_end (png_structp p, png_infop i)
{
    (void) p;
    (void) i;
}

void png_set_IHDR (png_structp p, png_infop i, png_uint_32 w, png_uint_32 h, int b, int c, int in, int co, int f)
{
    (void) p;
    (void) i;
    (void) w;
    (void) h;
    (void) b;
    (void) c;
    (void) in;
    (void) co;
    (void) f;
}
void png_set_sBIT (png_structp p, png_infop i, png_color_8p b)
{
    (void) p;
    (void) i;
    (void) b;
}
void png_set_shift (png_structp p, png_color_8p b)
{
    (void) p;
    (void) b;
}
void png_set_packing (png_structp p) { (void) p; }
void png_write_info (png_structp p, png_infop i)
{
    (void) p;
    (void) i;
}
void png_write_rows (png_structp p, png_bytepp r, png_uint_32 n)
{
    (void) p;
    (void) r;
    (void) n;
}
void png_write_end (png_structp p, png_infop i)
{
    (void) p;
    (void) i;
}

/* -- JPEG ------------------------------------------------------------------------------------- */
typedef struct Block
{
    /* The link sits in front of the caller's bytes and joins the blocks of one object into a list,
       newest first, whose head is memory.blocks. */
    struct Block* next;
} Block;

/* Gets link and payload in one zeroed allocation and puts it at the head of the object's list,
   where freeMemory finds it. On failure the list stays as it was and the result is null. */
static void* allocate (j_common_ptr object, size_t size)
{
    Block* block = (Block*) calloc (1, sizeof (Block) + size);

    if (block == NULL)
        return NULL;

    block->next = (Block*) object->memory.blocks;
    object->memory.blocks = block;
    /* Stepping over one Block gives the payload: with 8-byte pointers it begins 8 bytes into the
       allocation. The caller must not free this address, since free needs the start of the block. */
    return block + 1;
}

/* The pool number is ignored, so permanent and image allocations alike last until the object is
   destroyed. */
static void* allocSmall (j_common_ptr object, int pool, size_t size)
{
    (void) pool;
    return allocate (object, size);
}

static JSAMPARRAY allocSampleArray (j_common_ptr object, int pool, JDIMENSION samplesPerRow, JDIMENSION numRows)
{
    /* Row pointers and samples share one allocation, the pointers first. With 8-byte pointers, 2
       rows of 12 samples take 2 * (8 + 12) = 40 bytes; rows[0] points to offset 16 and rows[1] to
       offset 28. */
    JSAMPARRAY rows = (JSAMPARRAY) allocate (object, numRows * (sizeof (JSAMPROW) + samplesPerRow));
    JDIMENSION i;

    (void) pool;

    if (rows != NULL)
        for (i = 0; i < numRows; ++i)
            rows[i] = (JSAMPROW) (rows + numRows) + (size_t) i * samplesPerRow;

    return rows;
}

/* The manager is a member of the object, so mem points into the object itself and would not follow
   a copy of it. The list head has to be null before the first allocation, because allocate links
   to whatever it finds there. */
static void setUpMemory (j_common_ptr object)
{
    object->memory.alloc_small = allocSmall;
    object->memory.alloc_sarray = allocSampleArray;
    object->memory.blocks = NULL;
    object->mem = &object->memory;
}

static void freeMemory (j_common_ptr object)
{
    Block* block = (Block*) object->memory.blocks;

    while (block != NULL)
    {
        /* The link has to be read before free ends the block's lifetime. */
        Block* next = block->next;
        free (block);
        block = next;
    }

    /* With the head cleared, a second destroy finds an empty list and frees nothing twice. */
    object->memory.blocks = NULL;
}

void jpeg_create_decompress (j_decompress_ptr d) { setUpMemory ((j_common_ptr) d); }
void jpeg_destroy_decompress (j_decompress_ptr d) { freeMemory ((j_common_ptr) d); }

int jpeg_read_header (j_decompress_ptr d, boolean requireImage)
{
    (void) requireImage;
    /* The caller must have set err and its error_exit beforehand. By libjpeg's convention that
       handler does not return; the 0 below serves one that does. */
    d->err->error_exit ((j_common_ptr) d);
    return 0;
}

void jpeg_calc_output_dimensions (j_decompress_ptr d) { d->output_width = d->output_height = 0; }
boolean jpeg_start_decompress (j_decompress_ptr d)
{
    (void) d;
    return 0;
}
JDIMENSION jpeg_read_scanlines (j_decompress_ptr d, JSAMPARRAY r, JDIMENSION n)
{
    (void) d;
    (void) r;
    (void) n;
    return 0;
}
boolean jpeg_finish_decompress (j_decompress_ptr d)
{
    (void) d;
    return 0;
}
boolean jpeg_resync_to_restart (j_decompress_ptr d, int desired)
{
    (void) d;
    (void) desired;
    return 0;
}

void jpeg_create_compress (j_compress_ptr c)
{
    setUpMemory ((j_common_ptr) c);
    c->next_scanline = 0;
}
void jpeg_destroy_compress (j_compress_ptr c) { freeMemory ((j_common_ptr) c); }
void jpeg_set_defaults (j_compress_ptr c) { (void) c; }
void jpeg_set_quality (j_compress_ptr c, int quality, boolean baseline)
{
    (void) c;
    (void) quality;
    (void) baseline;
}
void jpeg_start_compress (j_compress_ptr c, boolean all)
{
    (void) all;
    c->next_scanline = 0;
}
/* Neither this nor the other compression functions call the manager in c->dest, which is why no
   bytes reach the caller. */
void jpeg_finish_compress (j_compress_ptr c) { (void) c; }

/* Each call takes its rows and moves on, so that a caller's loop over the image ends. */
JDIMENSION jpeg_write_scanlines (j_compress_ptr c, JSAMPARRAY rows, JDIMENSION count)
{
    (void) rows;
    c->next_scanline += count;
    return count;
}
