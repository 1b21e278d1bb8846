// trackdraw: the game. Everything happens in the engine shell and the scene
// named by --scene.
#include "engine/app.h"

int main(int argc, char** argv) { return td::App::Main(argc, argv); }
