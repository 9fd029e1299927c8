// Benchmark of the WebDAV client against `rclone serve webdav` on 127.0.0.1 (not a test: `make bench`).
//  - listing of a 10,000-entry folder, against `rclone lsjson` of the same folder from the same server;
//  - download and upload of a 64 MiB file, against curl on the same server;
//  - peak heap of one listing, against the size of the server's answer;
//  - the same listing from nginx with dav-ext (a fast server, so the client's own cost shows),
//    against curl fetching the same PROPFIND answer.
// Memory method: this program links its own malloc family (heap_meter.cpp), which counts every live
// heap block of every thread by its usable size; the peak over one listing minus the live bytes at its
// start is the listing's cost, compared with the byte size of the PROPFIND answer (fetched by curl).
#include "dav_servers.h"
#include "heap_meter.h"
#include "webdav_test_support.h"

#include <services/webdav_service.h>

#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <functional>

using namespace Qt::StringLiterals;

namespace {

constexpr int entries = 10000;
constexpr qsizetype blobSize = 64 * 1024 * 1024;
constexpr int rounds = 9;

const QString user = u"bench.example"_s;

double median(QList<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

double timeMs(const std::function<void()> &run)
{
    QElapsedTimer t;
    t.start();
    run();
    return double(t.nsecsElapsed()) / 1e6;
}

[[noreturn]] void die(const QString &why)
{
    std::fprintf(stderr, "bench_webdav: %s\n", qPrintable(why));
    std::exit(1);
}

// Runs a child with the given stdin; its output is returned, a failure ends the benchmark.
QByteArray runChild(const QString &program, const QStringList &args, const QByteArray &input = {},
                    const QProcessEnvironment &env = QProcessEnvironment::systemEnvironment())
{
    QProcess p;
    p.setProcessEnvironment(env);
    p.start(program, args);
    if (!p.waitForStarted(10000))
        die(program + u" did not start"_s);
    p.write(input);
    p.closeWriteChannel();
    if (!p.waitForFinished(600000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
        die(program + u" failed: "_s + QString::fromUtf8(p.readAllStandardError().left(2000)));
    return p.readAllStandardOutput();
}

// curl reads the credentials from its standard input, never from its command line.
QByteArray curlConfig(const QString &password, const QString &url)
{
    auto quoted = [](const QString &s) {
        QString q = s;
        q.replace(u'\\', u"\\\\"_s).replace(u'"', u"\\\""_s);
        return u"\"%1\""_s.arg(q);
    };
    return u"user = %1\nurl = %2\n"_s.arg(quoted(u"%1:%2"_s.arg(user, password)), quoted(url)).toUtf8();
}

void report(const char *what, double ours, double theirs, const char *other, double target)
{
    const double ratio = ours / theirs;
    std::printf("%-28s ours %9.1f ms   %-14s %9.1f ms   ratio %.2f (target <= %.2f) %s\n", what, ours, other,
                theirs, ratio, target, ratio <= target ? "ok" : "MISSED");
}

// The folder every listing reads: 10,000 small files with a space and an "ü" in their names.
void seedFolder(const QDir &data)
{
    data.mkpath(u"big"_s);
    for (int i = 0; i < entries; ++i) {
        QFile f(data.filePath(u"big/file %1 ü.txt"_s.arg(i, 5, 10, QChar(u'0'))));
        if (!f.open(QIODevice::WriteOnly))
            die(u"cannot seed the folder"_s);
        f.write(QByteArray::number(i));
    }
}

// The depth-1 PROPFIND answer of url, fetched by curl into /dev/null; gives its size in bytes.
QByteArray curlPropfind(const QString &password, const QString &url)
{
    return runChild(u"curl"_s, {u"-sS"_s, u"-f"_s, u"-K"_s, u"-"_s, u"-X"_s, u"PROPFIND"_s, u"-H"_s, u"Depth: 1"_s,
                                u"-o"_s, u"/dev/null"_s, u"-w"_s, u"%{size_download}"_s},
                    curlConfig(password, url));
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    WebDAVTest::Stores stores;

    QString password;
    for (int i = 0; i < 24; ++i)
        password += QChar(u'a' + QRandomGenerator::global()->bounded(26));
    password += u"€"_s;

    DavServer server(DavServer::Kind::Rclone);
    server.setRcloneDirCacheTime(u"1h"_s); // a warm server: the clients are measured, not the disk
    const QDir data(server.dataDir());
    seedFolder(data);
    {
        QByteArray blob(blobSize, Qt::Uninitialized);
        QRandomGenerator rng(1);
        rng.fillRange(reinterpret_cast<quint32 *>(blob.data()), blob.size() / 4);
        QFile f(data.filePath(u"blob.bin"_s));
        if (!f.open(QIODevice::WriteOnly) || f.write(blob) != blob.size())
            die(u"cannot write the 64 MiB file"_s);
    }
    QString error;
    if (!server.start(user, password, &error))
        die(error);

    WebDAVService &dav = WebDAVService::instance();
    WebDAVTest::wait(dav.connect(server.baseUrl(), user, password, u"Bench"_s, u"1"_s));

    QProcessEnvironment rcloneEnv = QProcessEnvironment::systemEnvironment();
    rcloneEnv.insert(u"RCLONE_CONFIG"_s, u"/dev/null"_s);
    rcloneEnv.insert(u"RCLONE_WEBDAV_URL"_s, server.baseUrl());
    rcloneEnv.insert(u"RCLONE_WEBDAV_USER"_s, user);
    rcloneEnv.insert(u"RCLONE_WEBDAV_VENDOR"_s, u"other"_s);
    rcloneEnv.insert(u"RCLONE_WEBDAV_PASS"_s, QString::fromUtf8(runChild(u"rclone"_s, {u"obscure"_s, u"-"_s},
                                                                         password.toUtf8())).trimmed());

    // Listing, interleaved so that both see the same server state; the first round warms up.
    QList<double> ours, theirs;
    for (int round = 0; round <= rounds; ++round) {
        qsizetype count = 0;
        const double a = timeMs([&] { count = WebDAVTest::wait(dav.listItems(u"/big/"_s)).size(); });
        QByteArray json;
        const double b = timeMs([&] { json = runChild(u"rclone"_s, {u"lsjson"_s, u":webdav:big"_s}, {}, rcloneEnv); });
        if (count != entries || json.count("\"Path\"") != entries)
            die(u"listing gave %1 entries, rclone %2"_s.arg(count).arg(json.count("\"Path\"")));
        if (round > 0) {
            ours << a;
            theirs << b;
        }
    }
    const double listOurs = median(ours), listRclone = median(theirs);
    if (qEnvironmentVariableIsSet("BENCH_VERBOSE"))
        qDebug() << "list" << ours << theirs;

    // Peak heap of one listing against the answer's size.
    const double answerBytes = curlPropfind(password, server.baseUrl() + u"big/"_s).toDouble();
    std::size_t listingPeak = 0;
    {
        const std::size_t before = HeapMeter::live();
        HeapMeter::resetPeak();
        const QList<WebDAVItem> items = WebDAVTest::wait(dav.listItems(u"/big/"_s));
        listingPeak = HeapMeter::peak() - before;
        if (items.size() != entries)
            die(u"listing lost entries"_s);
    }

    // Transfers of 64 MiB: all downloads, then all uploads (an upload leaves the server's disk busy
    // for a while), each round alternating who goes first.
    const QString blobUrl = server.baseUrl() + u"blob.bin"_s;
    QList<double> downOurs, downCurl, upOurs, upCurl;
    QByteArray fetched;
    auto ourDownload = [&] {
        fetched = QByteArray();
        const double ms = timeMs([&] { fetched = WebDAVTest::wait(dav.downloadFile(u"/blob.bin"_s)).value_or(QByteArray()); });
        if (fetched.size() != blobSize)
            die(u"download gave %1 bytes"_s.arg(fetched.size()));
        return ms;
    };
    auto curlDownload = [&] {
        return timeMs([&] {
            runChild(u"curl"_s, {u"-sS"_s, u"-f"_s, u"-K"_s, u"-"_s, u"-o"_s, u"/dev/null"_s}, curlConfig(password, blobUrl));
        });
    };
    auto ourUpload = [&] { return timeMs([&] { WebDAVTest::wait(dav.uploadFile(u"/"_s, u"up-ours.bin"_s, fetched)); }); };
    auto curlUpload = [&] {
        return timeMs([&] {
            runChild(u"curl"_s, {u"-sS"_s, u"-f"_s, u"-K"_s, u"-"_s, u"-T"_s, data.filePath(u"blob.bin"_s)},
                     curlConfig(password, server.baseUrl() + u"up-curl.bin"_s));
        });
    };
    auto measure = [](QList<double> &a, QList<double> &b, const std::function<double()> &runA,
                      const std::function<double()> &runB) {
        for (int round = 0; round <= rounds; ++round) {
            double x, y;
            if (round % 2) {
                x = runA();
                y = runB();
            } else {
                y = runB();
                x = runA();
            }
            if (round > 0) { // the first round warms up
                a << x;
                b << y;
            }
        }
    };
    measure(downOurs, downCurl, ourDownload, curlDownload);
    measure(upOurs, upCurl, ourUpload, curlUpload);
    if (qEnvironmentVariableIsSet("BENCH_VERBOSE"))
        qDebug() << "down" << downOurs << downCurl << "up" << upOurs << upCurl;
    if (QFileInfo(data.filePath(u"up-ours.bin"_s)).size() != blobSize)
        die(u"upload did not arrive whole"_s);

    // The same listing from nginx, against curl fetching the same answer; interleaved, first round warms up.
    DavServer nginx(DavServer::Kind::Nginx);
    seedFolder(QDir(nginx.dataDir()));
    nginx.handOverData();
    if (!nginx.start(user, password, &error))
        die(error);
    WebDAVTest::wait(dav.connect(nginx.baseUrl(), user, password, u"Bench"_s, u"1"_s));
    QList<double> nginxOurs, nginxCurl;
    double nginxAnswer = 0;
    for (int round = 0; round <= rounds; ++round) {
        qsizetype count = 0;
        const double a = timeMs([&] { count = WebDAVTest::wait(dav.listItems(u"/big/"_s)).size(); });
        const double b = timeMs([&] { nginxAnswer = curlPropfind(password, nginx.baseUrl() + u"big/"_s).toDouble(); });
        if (count != entries)
            die(u"listing from nginx gave %1 entries"_s.arg(count));
        if (round > 0) {
            nginxOurs << a;
            nginxCurl << b;
        }
    }
    if (qEnvironmentVariableIsSet("BENCH_VERBOSE"))
        qDebug() << "nginx" << nginxOurs << nginxCurl << "answer" << nginxAnswer;

    std::printf("WebDAV client benchmark (rclone serve webdav and nginx dav-ext on 127.0.0.1, medians of %d rounds)\n",
                rounds);
    report("list 10,000 entries", listOurs, listRclone, "rclone lsjson", 1.0);
    report("download 64 MiB", median(downOurs), median(downCurl), "curl", 1.3);
    report("upload 64 MiB", median(upOurs), median(upCurl), "curl", 1.3);
    report("list 10,000 entries, nginx", median(nginxOurs), median(nginxCurl), "curl PROPFIND", 1.5);
    const double memRatio = double(listingPeak) / answerBytes;
    std::printf("%-28s peak heap %.1f MiB   answer %.1f MiB   ratio %.2f (target < 3.00) %s\n", "listing memory",
                listingPeak / 1048576.0, answerBytes / 1048576.0, memRatio, memRatio < 3.0 ? "ok" : "MISSED");
    return 0;
}
