/* Reads a picture through the picture API and writes it again, as a C program would: the Python
   tests hold the package's bytes against these.
   Use: picture_copy IN OUT TYPE QUALITY COMPRESSION LAYOUT (codes; -1 or 0 for the defaults) */
#include <stdio.h>
#include <stdlib.h>

#include <vekimage/picture.h>

int main(int argc, char **argv) {
    if (argc != 7) {
        fprintf(stderr, "use: %s IN OUT TYPE QUALITY COMPRESSION LAYOUT\n", argv[0]);
        return 2;
    }
    VekPicture *picture = NULL;
    int status = vekPicture_read(&picture, argv[1], NULL);
    if (status == 0) {
        VekWriteOptions options;
        vekPicture_initWriteOptions(&options);
        options.type = atoi(argv[3]);
        options.quality = atoi(argv[4]);
        options.compression = atoi(argv[5]);
        options.layout = atoi(argv[6]);
        status = vekPicture_write(picture, argv[2], &options);
        vekPicture_free(picture);
    }
    if (status != 0) fprintf(stderr, "%s: status %d\n", argv[1], status);
    return status == 0 ? 0 : 1;
}
