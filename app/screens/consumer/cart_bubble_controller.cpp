/*
 * Holds the single definition of the root navigator's global key.
 */
#include "screens/consumer/cart_bubble_controller.h"

#include <toolkit/navigator.h>

GlobalKey<tk::Navigator> cartNavigatorKey;
