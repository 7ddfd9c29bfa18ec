#pragma once

#include "core/state/observable.h"

// The one boolean flag of a screen's state, switched on or off (which rebuilds what reads it).
inline void setFlagOn(Observable<bool>& flag) { flag.set(true); }
inline void setFlagOff(Observable<bool>& flag) { flag.set(false); }
