/* The text blocks that cross the module boundary.
 *
 * A text field of a record is 4 bytes: the address of the first character, or 0
 * for the empty text. The block around it is
 *   [-8] int32 reference count (-1: constant, never freed)
 *   [-4] int32 length in bytes
 *   [ 0] the bytes, then one zero byte.
 * Every block lives below 4 GiB so its address fits the field. The program and
 * every module link this one shared library, so any party may free a block that
 * another party allocated. C-callable so that any module can use it. */
#ifndef OSTREL_OSTRTEXT_H
#define OSTREL_OSTRTEXT_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define OSTR_API __attribute__((visibility("default")))

typedef uint32_t ostr_ref;

/* A new text of len bytes with count 1, the bytes copied from data (which may be
 * null: then they are zero). len 0 gives 0, the empty text. Returns 0 when no
 * memory below 4 GiB is left and len > 0; ostr_last_failed() tells the two apart. */
OSTR_API ostr_ref ostr_new(const void* data, uint32_t len);
OSTR_API int ostr_last_failed(void);

/* A text of the len bytes at the start of the open file fd, which it takes over
 * (closed with the text's last reference, also when this fails): the file is
 * mapped read-only below 4 GiB, so its bytes are paged in only where read. The
 * file must not change while the text lives. len 0 gives 0 and closes fd.
 * Returns 0 when no address space below 4 GiB is left (ostr_last_failed()). */
OSTR_API ostr_ref ostr_from_file(int fd, uint32_t len);
/* The descriptor of a text made by ostr_from_file, or -1 for any other text: a
 * reader may send the bytes from the file instead of from memory. It stays
 * open while the text lives. */
OSTR_API int ostr_file(ostr_ref text);

OSTR_API void ostr_addref(ostr_ref text);
/* Lowers the count; the party that lowers it to zero frees the block. */
OSTR_API void ostr_release(ostr_ref text);

OSTR_API uint32_t ostr_length(ostr_ref text);
OSTR_API int32_t ostr_refcount(ostr_ref text);
/* Address of the first character; "" for the empty text. */
OSTR_API const char* ostr_chars(ostr_ref text);

/* Bytes of address space the library holds (for leak and growth checks). */
OSTR_API size_t ostr_mapped_bytes(void);

#ifdef __cplusplus
}
#endif

#endif
