#pragma once

#include "common/global_keys.h"

namespace tk {
class Navigator;
}

// The root navigator; attached only when the app started signed in.
extern GlobalKey<tk::Navigator> cartNavigatorKey;
