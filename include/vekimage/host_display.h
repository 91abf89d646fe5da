/* vekimage: the standalone host's screens, views, windows, dialogs and design file.
 *
 * Outside the CAD application the library draws, captures and builds design-file elements
 * against these stand-ins. A program (or a test) sets them up, calls the library's display
 * entry points and reads back what they did: the pixels of views and windows, the dialog
 * calls, and the bytes of element lists. */
#ifndef VEKIMAGE_HOST_DISPLAY_H
#define VEKIMAGE_HOST_DISPLAY_H

#include "vekimage/types.h"

VEK_EXTERN_C_BEGIN

/* Puts everything below back as the library was loaded with it: one screen of 640 x 480 black
 * pixels without a palette and gamma 1.0; no views, windows or open dialogs; no recorded dialog
 * calls; the grey ramp (entry i = (i, i, i)) as the active colour table; no attached tables; all
 * active settings 0. Element lists already handed out stay valid. */
VEK_EXPORT void vekHost_resetDisplay(void);

/* ---- Screens. Functions taking a screen number answer IMAGE_ERR_BAD_ARG for one that does not
 * exist, and 0 when done. */

/* 1..16 screens; the screens kept keep their contents, new ones are as after a reset. */
VEK_EXPORT int vekHost_setScreenCount(int count);
/* width and height 0..32767; rgb holds width * height pixels of red, green, blue bytes, rows top
 * to bottom (NULL: black). */
VEK_EXPORT int vekHost_setScreenPixels(int screen, int width, int height, const unsigned char *rgb);
/* count 0..256 red-green-blue triplets. A screen without palette entries shows true colour. */
VEK_EXPORT int vekHost_setScreenPalette(int screen, const unsigned char *triplets, int count);
VEK_EXPORT int vekHost_setScreenGamma(int screen, double gamma);

/* A capture copies a rectangle that lies wholly on the screen and leaves the buffer untouched
 * otherwise. As palette indices each pixel becomes the first palette entry nearest to it (by
 * the squared distance of red, green and blue); a screen without a palette answers 0 (black) or
 * 1 (white), whichever is nearer. The screen's palette is delivered by both the graphics call
 * and its colour settings.
 *
 * HSV colours of the host's colour services: hue 0..359 degrees (0 for greys), saturation
 * 255 * (max - min) / max and value max, both 0..255, where max and min are the largest and the
 * smallest of red, green and blue. */

/* ---- Views: numbered, y grows upwards. */

/* A view (0..1023) whose content rectangle has the corners (x0, y0) and (x1, y1), both inside it
 * (x0 <= x1, y0 <= y1, at most 32768 pixels a side); its true-colour pixels start black. An
 * existing view of that number is replaced. */
VEK_EXPORT int vekHost_createView(int view, int x0, int y0, int x1, int y1);
VEK_EXPORT void vekHost_destroyView(int view);
/* The view's pixels as row-planar RGB (each row: the red, then green, then blue bytes), its top
 * row (y1) first. Writes the size (when size is given); copies the 3 * x * y bytes when rgb is
 * given and capacity holds them. IMAGE_ERR_BAD_ARG for an unknown view or too small a buffer. */
VEK_EXPORT int vekHost_getViewPixels(int view, unsigned char *rgb, size_t capacity, ImageSize *size);

/* ---- Windows: host handles, y grows downwards, one byte per pixel. */

/* A window of width x height bytes (1..32767 each) set to fill; NULL when not possible. */
VEK_EXPORT void *vekHost_createWindow(int width, int height, int fill);
VEK_EXPORT void vekHost_destroyWindow(void *window);
/* The window's bytes, rows top to bottom, as for vekHost_getViewPixels. */
VEK_EXPORT int vekHost_getWindowPixels(void *window, unsigned char *bytes, size_t capacity, ImageSize *size);

/* ---- Dialogs and messages. The host's texts: message 2121 "Cannot find image file %s",
 * message 2405 "File type cannot be displayed". The image display dialog is dialog -80. */

#define VEKHOST_CALL_FIND_DIALOG 1       /* number: dialog id */
#define VEKHOST_CALL_OPEN_DIALOG 2       /* number: dialog id */
#define VEKHOST_CALL_SEND_USER_MESSAGE 3 /* text: the file name handed to the open dialog */
#define VEKHOST_CALL_MESSAGE_BOX 4       /* number: box id, style, text */
#define VEKHOST_CALL_FETCH_STRING 5      /* number: message number, text: the text ("" if none) */

typedef struct VekHostDialogCall {
    int kind;
    int number;
    int style;
    const char *text; /* valid until the next reset; never NULL */
} VekHostDialogCall;

/* The dialog and message calls the library made, oldest first. */
VEK_EXPORT int vekHost_dialogCallCount(void);
/* 0 with call index filled in; IMAGE_ERR_BAD_ARG when there is no such call. */
VEK_EXPORT int vekHost_getDialogCall(int index, VekHostDialogCall *call);
/* 1 when the image display dialog is open, else 0. Copies the file it shows (when it is open) or
 * the file name in the dialog state (when it is not), cut to capacity - 1 characters, and the
 * file type and display value of the dialog state; any output may be NULL. */
VEK_EXPORT int vekHost_getDisplayDialog(char *name, size_t capacity, int *type, int *value);

/* ---- Design file. Range values are stored in scan format: the sign bit inverted (so that the
 * values compare as unsigned numbers), then the two 16-bit halves swapped, high half first, each
 * half in machine order. */

/* 256 red-green-blue triplets. */
VEK_EXPORT void vekHost_setColorTable(const unsigned char *table);
/* 0 with the 256 triplets of the table last attached under the name; IMAGE_ERR_BAD_ARG when none. */
VEK_EXPORT int vekHost_getAttachedColorTable(const char *name, unsigned char *table);
VEK_EXPORT void vekHost_setActiveSettings(int graphicGroup, int properties, unsigned int symbology);

/* The bytes of an element list (the header element, then each appended element) and its total
 * length; copies them when buffer is given and capacity holds them. -1 for a pointer that is no
 * live element list. */
VEK_EXPORT long vekHost_getElementBytes(void *descriptor, unsigned char *buffer, size_t capacity);
/* 1 when the list was validated, 0 when not, -1 for no live element list. */
VEK_EXPORT int vekHost_elementListValidated(void *descriptor);
VEK_EXPORT void vekHost_freeElementList(void *descriptor);

VEK_EXTERN_C_END

#endif
