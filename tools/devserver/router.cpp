#include "router.h"

namespace devserver {

namespace {
const auto pluginPath = QStringLiteral("/api.php");
}

QString Router::normalised(const QString &path)
{
    QString out = path;
    while (out.size() > 1 && out.endsWith(QLatin1Char('/')))
        out.chop(1);
    return out;
}

void Router::add(const QByteArray &method, const QString &path, Route route)
{
    _routes[normalised(path)].insert(method, std::move(route));
}

void Router::addPlugin(const QString &plugin, const QString &method, Route route)
{
    _pluginMethods.insert(plugin + QLatin1Char('/') + method, std::move(route));
}

HttpResponse Router::dispatch(const HttpRequest &request) const
{
    const QString path = normalised(request.path);
    if (path == pluginPath) {
        const auto route = _pluginMethods.constFind(request.queryValue(QStringLiteral("_plugin")) + QLatin1Char('/')
                                                    + request.queryValue(QStringLiteral("_method")));
        if (route == _pluginMethods.cend())
            return ko(404, QStringLiteral("Unknown plug-in method"));
        if (request.method != "POST")
            return ko(405, QStringLiteral("Method not allowed"));
        return (*route)(request);
    }
    const auto byMethod = _routes.constFind(path);
    if (byMethod == _routes.cend())
        return ko(404, QStringLiteral("Not found"));
    const auto route = byMethod->constFind(request.method);
    if (route == byMethod->cend())
        return ko(405, QStringLiteral("Method not allowed"));
    return (*route)(request);
}

HttpResponse Router::ok(QJsonObject payload)
{
    payload.insert(QStringLiteral("result"), QStringLiteral("ok"));
    return HttpResponse::json(200, payload);
}

HttpResponse Router::ko(int status, const QString &feedback)
{
    return HttpResponse::json(status, {{QStringLiteral("result"), QStringLiteral("ko")},
                                       {QStringLiteral("feedback"), feedback}});
}

} // namespace devserver
