/* Encodes 8000 Hz mono 16-bit PCM into an AMR narrowband file ("#!AMR\n" and storage-format
 * frames) with opencore-amr's own encoder: the reference AMR stream of the codec tests.
 * Usage: amr_fixture INPUT.s16 OUTPUT.amr MODE */
#include <opencore-amrnb/interf_enc.h>
#include <stdio.h>
#include <stdlib.h>

int main(int argc, char** argv) {
    if (argc != 4) return 2;
    FILE* in = fopen(argv[1], "rb");
    FILE* out = fopen(argv[2], "wb");
    if (!in || !out) return 1;
    int mode = atoi(argv[3]);
    void* state = Encoder_Interface_init(0);
    fwrite("#!AMR\n", 1, 6, out);
    short speech[160];
    unsigned char frame[64];
    size_t got;
    while ((got = fread(speech, 2, 160, in)) == 160) {
        int bytes = Encoder_Interface_Encode(state, (enum Mode)mode, speech, frame, 0);
        if (bytes > 0) fwrite(frame, 1, (size_t)bytes, out);
    }
    Encoder_Interface_exit(state);
    fclose(in);
    fclose(out);
    return 0;
}
