#pragma once

#include "temporary_preferences.h"
#include "test_http_server.h"

// The backend as the services' tests see it: a scripted server named by VANTRY_API_HOST, a private
// preferences file and the in-memory secure storage.
class ScriptedBackend
{
public:
    // Once per test program: the server listens, the host points at it, the storage is installed.
    bool start();
    // Before each case: an empty preferences file, no secrets, a server that forgets what it was
    // told, and the services' retry waits off.
    void reset();

    TestSupport::TemporaryPreferences preferences;
    TestHttpServer api;
};
