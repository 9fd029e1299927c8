#pragma once

#include "in_memory_secure_storage.h"
#include "run_task.h"
#include "temporary_preferences.h"
#include "test_http_server.h"

#include <QString>

// Everything the WebDAV tests share: the in-memory secure storage on the real channel, and the
// preferences store reopened on a file of its own.
namespace WebDAVTest {

class Stores
{
public:
    Stores();  // installs the secure-storage handler and a fresh preferences file
    ~Stores(); // removes the handler (the store stays on the temporary file: never the user's own)

    // Empties both stores and the service's connection.
    void reset();

private:
    TestSupport::TemporaryPreferences _preferences;
};

// The benchmark's name for TestSupport::runToEnd.
template<typename T>
T wait(QCoro::Task<T> &&task)
{
    return TestSupport::runToEnd(std::move(task));
}

// The text of what a task threw ("" when it completed): "WebDAVException: <message>" and so on.
QString describeFailure(std::exception_ptr failure);

template<typename T>
QString failureOf(QCoro::Task<T> &&task)
{
    return describeFailure(TestSupport::exceptionOf(std::move(task)));
}

// A multistatus answer of the scripted server with the given responses (each a complete
// <D:response> element).
ScriptedResponse multistatus(const QByteArray &responses, int status = 207);

// The five stored connection values as one line, "url|user|pass|pageId|label" ("-" for none).
QString storedConnection();

} // namespace WebDAVTest
