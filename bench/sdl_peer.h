/* What both start-up peers of bench/report do alike: SDL2 and SDL2_ttf up,
 * a window of the game's size on the software renderer, the font, the line
 * "Level 1" at the top, and the tear-down. A header of static functions, so
 * each peer still builds from its one .c file with a plain cc line. */
#ifndef TRACKDRAW_BENCH_SDL_PEER_H
#define TRACKDRAW_BENCH_SDL_PEER_H

#include <SDL.h>
#include <SDL_ttf.h>
#include <stdio.h>

enum { PEER_W = 540, PEER_H = 960 };

typedef struct {
    SDL_Window* win;
    SDL_Renderer* ren;
    TTF_Font* font;
} Peer;

/* 0 with all of it open; else 1, the reason printed after NAME. */
static int PeerOpen(Peer* p, const char* name, const char* title, const char* fontFile) {
    p->win = NULL;
    p->ren = NULL;
    p->font = NULL;
    if (SDL_Init(SDL_INIT_VIDEO) != 0 || TTF_Init() != 0) {
        fprintf(stderr, "%s: %s\n", name, SDL_GetError());
        return 1;
    }
    p->win = SDL_CreateWindow(title, SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED, PEER_W, PEER_H, 0);
    p->ren = p->win ? SDL_CreateRenderer(p->win, -1, SDL_RENDERER_SOFTWARE) : NULL;
    p->font = TTF_OpenFont(fontFile, 40);
    if (!p->ren || !p->font) {
        fprintf(stderr, "%s: %s\n", name, SDL_GetError());
        return 1;
    }
    return 0;
}

/* The level's title, centred near the top, as the game draws it. */
static void PeerTitle(Peer* p) {
    SDL_Color ink = {31, 41, 55, 255};
    SDL_Surface* text = TTF_RenderUTF8_Blended(p->font, "Level 1", ink);
    SDL_Texture* tex = text ? SDL_CreateTextureFromSurface(p->ren, text) : NULL;
    if (tex) {
        SDL_Rect dst = {PEER_W / 2 - text->w / 2, 20, text->w, text->h};
        SDL_RenderCopy(p->ren, tex, NULL, &dst);
        SDL_DestroyTexture(tex);
    }
    SDL_FreeSurface(text);
}

static void PeerClose(Peer* p) {
    TTF_CloseFont(p->font);
    SDL_DestroyRenderer(p->ren);
    SDL_DestroyWindow(p->win);
    TTF_Quit();
    SDL_Quit();
}

#endif
