// The host the library uses when it runs outside the CAD application.
#pragma once

#include "core/host.h"

namespace vek {

// Every service of the standalone host (installed at load time; tests forward to it).
const Host &standaloneHost();

}  // namespace vek
