#pragma once
// The engine's reads and writes at an offset are the house's own (lib/FullIo.h), named here as the
// engine has always called them.
#include "lib/FullIo.h"

namespace morvane::data {

using morvane::preadFull;
using morvane::pwriteFull;

} // namespace morvane::data
