/*
 * Registers the component types of nine game folders in one call, by running each folder's own
 * register function in a fixed order that starts with core and level and ends with analytics and
 * ads.
 */
#include "game_components.h"

#include "ads/register.h"
#include "analytics/register.h"
#include "core/register.h"
#include "level/register.h"
#include "paths/register.h"
#include "play/register.h"
#include "sounds/register.h"
#include "trains/register.h"
#include "ui/register.h"

namespace td {

// Folders below first, as the game's main calls them.
void RegisterGameComponents() {
    RegisterCoreComponents();
    RegisterLevelComponents();
    RegisterPathComponents();
    RegisterTrainComponents();
    RegisterSoundComponents();
    RegisterUiComponents();
    RegisterPlayComponents();
    RegisterAnalyticsComponents();
    RegisterAdComponents();
}

}  // namespace td
