/* The peer that bench/report measures the game's start-up against when both
 * do the same work: a window, the software renderer, a board of 300 opaque
 * triangles (station discs and road pieces over about as many pixels as the
 * game's level 1), one line of text, the frame read back and written as a
 * PNG by libpng at compression level 1 without row filters (as the game
 * writes its pictures), then exit.
 *   same_work FONT_FILE OUT.png */
#include <math.h>
#include <png.h>
#include <stdio.h>
#include <stdlib.h>

#include "sdl_peer.h"

enum { W = PEER_W, H = PEER_H, DISCS = 6, DISC_SIDES = 32, BARS = 54 };

static SDL_Vertex V(float x, float y, SDL_Color c) {
    SDL_Vertex v = {{x, y}, c, {0, 0}};
    return v;
}

/* 6 discs of 32 triangles and 54 bars of 2: 300 triangles. */
static int Board(SDL_Vertex* out) {
    const SDL_Color road = {96, 108, 120, 255},
                    disc[3] = {{220, 80, 70, 255}, {60, 130, 220, 255}, {240, 180, 40, 255}};
    int n = 0;
    for (int b = 0; b < BARS; ++b) { /* three roads of 18 pieces, 200 x 26 px each */
        const float x0 = 40.0f + (float)(b % 18) * 25.0f, y0 = 180.0f + (float)(b / 18) * 250.0f;
        const float x1 = x0 + 26.0f, y1 = y0 + 200.0f;
        out[n++] = V(x0, y0, road), out[n++] = V(x1, y0, road), out[n++] = V(x1, y1, road);
        out[n++] = V(x0, y0, road), out[n++] = V(x1, y1, road), out[n++] = V(x0, y1, road);
    }
    for (int d = 0; d < DISCS; ++d) { /* a start and an end station per road */
        const float cx = d % 2 ? 470.0f : 70.0f, cy = 180.0f + (float)(d / 2) * 250.0f + 100.0f, r = 40.0f;
        for (int s = 0; s < DISC_SIDES; ++s) {
            const float a0 = 6.2831853f * (float)s / DISC_SIDES, a1 = 6.2831853f * (float)(s + 1) / DISC_SIDES;
            out[n++] = V(cx, cy, disc[d / 2]);
            out[n++] = V(cx + r * cosf(a0), cy + r * sinf(a0), disc[d / 2]);
            out[n++] = V(cx + r * cosf(a1), cy + r * sinf(a1), disc[d / 2]);
        }
    }
    return n;
}

static int WritePng(const char* path, const unsigned char* rgb, int pitch) {
    FILE* f = fopen(path, "wb");
    if (!f) return 0;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, NULL, NULL, NULL);
    png_infop info = png ? png_create_info_struct(png) : NULL;
    if (!info || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        fclose(f);
        return 0;
    }
    png_init_io(png, f);
    /* The game's pictures: 8-bit RGB, no row filter, deflate at its fastest. */
    png_set_compression_level(png, 1);
    png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_NONE);
    png_set_IHDR(png, info, W, H, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (int y = 0; y < H; ++y) png_write_row(png, (png_const_bytep)(rgb + (size_t)y * pitch));
    png_write_end(png, NULL);
    png_destroy_write_struct(&png, &info);
    return fclose(f) == 0;
}

int main(int argc, char** argv) {
    if (argc < 3) {
        fprintf(stderr, "usage: same_work FONT_FILE OUT.png\n");
        return 2;
    }
    Peer p;
    if (PeerOpen(&p, "same_work", "same work", argv[1]) != 0) return 1;
    SDL_Renderer* ren = p.ren;
    SDL_SetRenderDrawColor(ren, 237, 242, 230, 255);
    SDL_RenderClear(ren);
    static SDL_Vertex tri[3 * 300];
    SDL_SetRenderDrawBlendMode(ren, SDL_BLENDMODE_NONE);
    SDL_RenderGeometry(ren, NULL, tri, Board(tri), NULL, 0);
    PeerTitle(&p);
    unsigned char* rgb = malloc((size_t)W * 3 * H);
    int ok =
        rgb && SDL_RenderReadPixels(ren, NULL, SDL_PIXELFORMAT_RGB24, rgb, W * 3) == 0 && WritePng(argv[2], rgb, W * 3);
    SDL_RenderPresent(ren);
    free(rgb);
    PeerClose(&p);
    if (!ok) fprintf(stderr, "same_work: cannot write %s\n", argv[2]);
    return ok ? 0 : 1;
}
