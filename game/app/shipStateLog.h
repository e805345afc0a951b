// A seam for tests that drive the real program from outside: with TESSARIN_SHIP_STATE_SECONDS set, the
// battle writes the state of the player's ships to its log every that many seconds of game time.
#pragma once

// Called by the tick with the battle's game time; writes nothing unless the variable is set.
void logShipStates(float battleTime, int playerSide);
