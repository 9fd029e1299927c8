#pragma once

#include <protocol/channels.h>

// The plug-ins' name for the channel names, which live with the app's side in one header.
namespace plugins {
namespace channels = protocol::channels;
} // namespace plugins
