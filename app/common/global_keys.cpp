/*
 * Defines the one application-wide key for the root snack-bar messenger.
 */
#include "common/global_keys.h"

#include <toolkit/snack_bar.h>

GlobalKey<tk::SnackBarMessenger> scaffoldMessengerKey;
