#pragma once

#include "http.h"

#include <QHash>
#include <QString>

#include <functional>

namespace devserver {

// Maps (method, path) and the website plug-in's (_plugin, _method) pairs to handlers. A trailing
// "/" does not matter: the app asks for some paths with it and for others without.
class Router
{
public:
    using Route = std::function<HttpResponse(const HttpRequest &)>;

    void add(const QByteArray &method, const QString &path, Route route);
    // POST "/api.php?_plugin=<plugin>&_method=<method>&_output=json"
    void addPlugin(const QString &plugin, const QString &method, Route route);

    HttpResponse dispatch(const HttpRequest &request) const;

    static HttpResponse ok(QJsonObject payload = {});
    static HttpResponse ko(int status, const QString &feedback);

private:
    static QString normalised(const QString &path);

    QHash<QString, QHash<QByteArray, Route>> _routes;
    QHash<QString, Route> _pluginMethods; // "plugin/method"
};

} // namespace devserver
