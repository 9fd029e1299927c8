#pragma once

// The executable's icon group: the window class's icon, and the one Explorer shows.
#define IDI_APP_ICON 101
