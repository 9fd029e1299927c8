/*
 * Prepares the fixture shared by the service tests and clears it between cases.
 */
#include "scripted_backend.h"

#include "in_memory_secure_storage.h"

#include "services/base_api_service.h"

using namespace std::chrono_literals;

bool ScriptedBackend::start()
{
    // Returns before changing the environment if either the preferences file or the server fails.
    if (!preferences.isValid() || !api.start())
        return false;
    qputenv("VANTRY_API_HOST", api.baseUrl().toUtf8());
    TestSupport::installSecureStorage();
    return true;
}

void ScriptedBackend::reset()
{
    preferences.openFresh();
    TestSupport::secureValues().clear();
    api.reset();
    BaseApiService::setTimeoutsForTesting(0ms, 0ms);
}
