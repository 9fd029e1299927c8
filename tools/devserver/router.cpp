/*
 * Chooses a handler for each request by its normalised path and method, or, for the plug-in
 * endpoint, by the _plugin and _method query values. It also builds the JSON ok and ko answers
 * that handlers return.
 */
#include "router.h"

using namespace Qt::StringLiterals;

namespace devserver {

namespace {
const auto pluginPath = u"/api.php"_s;
}

// Drops trailing slashes but keeps a lone "/": "/a/b//" becomes "/a/b".
QString Router::normalised(const QString &path)
{
    QString out = path;
    while (out.size() > 1 && out.endsWith(u'/'))
        out.chop(1);
    return out;
}

void Router::add(const QByteArray &method, const QString &path, Route route)
{
    _routes[normalised(path)].insert(method, std::move(route));
}

void Router::addPlugin(const QString &plugin, const QString &method, Route route)
{
    _pluginMethods.insert(plugin + u'/' + method, std::move(route));
}

HttpResponse Router::dispatch(const HttpRequest &request) const
{
    const QString path = normalised(request.path);
    // On the plug-in endpoint an unknown pair gives 404 before the method is checked, so only a
    // known pair can get a 405.
    if (path == pluginPath) {
        const auto route = _pluginMethods.constFind(request.queryValue(u"_plugin"_s) + u'/'
                                                    + request.queryValue(u"_method"_s));
        if (route == _pluginMethods.cend())
            return ko(404, u"Unknown plug-in method"_s);
        if (request.method != "POST")
            return ko(405, u"Method not allowed"_s);
        return (*route)(request);
    }
    const auto byMethod = _routes.constFind(path);
    if (byMethod == _routes.cend())
        return ko(404, u"Not found"_s);
    const auto route = byMethod->constFind(request.method);
    if (route == byMethod->cend())
        return ko(405, u"Method not allowed"_s);
    return (*route)(request);
}

// "result" is inserted last, so it overrides any "result" key in payload.
HttpResponse Router::ok(QJsonObject payload)
{
    payload.insert(u"result"_s, u"ok"_s);
    return HttpResponse::json(200, payload);
}

HttpResponse Router::ko(int status, const QString &feedback)
{
    return HttpResponse::json(status, {{u"result"_s, u"ko"_s},
                                       {u"feedback"_s, feedback}});
}

} // namespace devserver
