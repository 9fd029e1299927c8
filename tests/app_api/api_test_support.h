#pragma once

// The backend-client tests' fixture: the shared test support, and the hosts pointed at local servers.

#include "console_capture.h"
#include "in_memory_secure_storage.h"
#include "run_task.h"
#include "temporary_preferences.h"
#include "test_http_server.h"

#include "services/preferences_store.h"
#include "services/secure_storage.h"

#include <engine/channel.h>

#include <QtGlobal>

namespace ApiTest {

inline void pointHostsAt(const TestHttpServer &api, const TestHttpServer &web)
{
    qputenv("VANTRY_API_HOST", api.baseUrl().toUtf8());
    qputenv("VANTRY_WEB_HOST", web.baseUrl().toUtf8());
}

} // namespace ApiTest
