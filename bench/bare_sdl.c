/* The peer that bench/report measures start-up against: the least an SDL2
 * program does to show a first frame with text in it (window, renderer, a
 * font, one line of text, one present), then exit.
 *   bare_sdl FONT_FILE */
#include <stdio.h>

#include "sdl_peer.h"

int main(int argc, char** argv) {
    if (argc < 2) {
        fprintf(stderr, "usage: bare_sdl FONT_FILE\n");
        return 2;
    }
    Peer p;
    if (PeerOpen(&p, "bare_sdl", "bare", argv[1]) != 0) return 1;
    SDL_SetRenderDrawColor(p.ren, 237, 242, 230, 255);
    SDL_RenderClear(p.ren);
    PeerTitle(&p);
    SDL_RenderPresent(p.ren);
    PeerClose(&p);
    return 0;
}
