/*
 * Hands the picture text back unchanged; the values do not affect it.
 */
#include "console/picture.h"

Text renderPicture(const Text& picture, const PictureValue* values, int16_t count) {
    (void)values, (void)count;
    return picture;
}
