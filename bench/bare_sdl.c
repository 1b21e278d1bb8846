/* The peer that bench/report measures start-up against: the least an SDL2
 * program does to show a first frame with text in it (window, renderer, a
 * font, one line of text, one present), then exit.
 *   bare_sdl FONT_FILE */
#include <SDL.h>
#include <SDL_ttf.h>
#include <stdio.h>

int main(int argc, char** argv) {
    if (argc < 2) {
        fprintf(stderr, "usage: bare_sdl FONT_FILE\n");
        return 2;
    }
    if (SDL_Init(SDL_INIT_VIDEO) != 0 || TTF_Init() != 0) {
        fprintf(stderr, "bare_sdl: %s\n", SDL_GetError());
        return 1;
    }
    SDL_Window* win = SDL_CreateWindow("bare", SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED, 540, 960, 0);
    SDL_Renderer* ren = win ? SDL_CreateRenderer(win, -1, SDL_RENDERER_SOFTWARE) : NULL;
    TTF_Font* font = TTF_OpenFont(argv[1], 40);
    if (!ren || !font) {
        fprintf(stderr, "bare_sdl: %s\n", SDL_GetError());
        return 1;
    }
    SDL_Color ink = {31, 41, 55, 255};
    SDL_Surface* text = TTF_RenderUTF8_Blended(font, "Level 1", ink);
    SDL_Texture* tex = text ? SDL_CreateTextureFromSurface(ren, text) : NULL;
    SDL_SetRenderDrawColor(ren, 237, 242, 230, 255);
    SDL_RenderClear(ren);
    if (tex) {
        SDL_Rect dst = {270 - text->w / 2, 20, text->w, text->h};
        SDL_RenderCopy(ren, tex, NULL, &dst);
        SDL_DestroyTexture(tex);
    }
    SDL_RenderPresent(ren);
    SDL_FreeSurface(text);
    TTF_CloseFont(font);
    SDL_DestroyRenderer(ren);
    SDL_DestroyWindow(win);
    TTF_Quit();
    SDL_Quit();
    return 0;
}
