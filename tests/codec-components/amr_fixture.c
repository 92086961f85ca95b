/* opencore-amr's own narrowband codec, for the reference media of the codec tests.
 *   amr_fixture INPUT.s16 OUTPUT.amr MODE   encodes 8000 Hz mono 16-bit PCM into an AMR file
 *                                           ("#!AMR\n" and storage-format frames)
 *   amr_fixture -d INPUT.amr OUTPUT.s16     decodes an AMR file as the 3GPP reference decoder does
 *                                           (opencore's decoder is that code) */
#include <opencore-amrnb/interf_dec.h>
#include <opencore-amrnb/interf_enc.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

/* Storage-format frame length, the table-of-contents byte included, by frame type. */
static const int kFrameBytes[16] = {13, 14, 16, 18, 20, 21, 27, 32, 6, 1, 1, 1, 1, 1, 1, 1};

static int Decode(FILE* in, FILE* out) {
    char magic[6];
    if (fread(magic, 1, 6, in) != 6 || memcmp(magic, "#!AMR\n", 6) != 0) return 1;
    void* state = Decoder_Interface_init();
    unsigned char frame[32];
    short speech[160];
    while (fread(frame, 1, 1, in) == 1) {
        int bytes = kFrameBytes[(frame[0] >> 3) & 15];
        if (bytes > 1 && fread(frame + 1, 1, (size_t)(bytes - 1), in) != (size_t)(bytes - 1)) break;
        Decoder_Interface_Decode(state, frame, speech, 0);
        fwrite(speech, 2, 160, out);
    }
    Decoder_Interface_exit(state);
    return 0;
}

int main(int argc, char** argv) {
    if (argc != 4) return 2;
    int decode = strcmp(argv[1], "-d") == 0;
    FILE* in = fopen(argv[decode ? 2 : 1], "rb");
    FILE* out = fopen(argv[decode ? 3 : 2], "wb");
    if (!in || !out) return 1;
    if (decode) {
        int result = Decode(in, out);
        fclose(in);
        fclose(out);
        return result;
    }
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
