// Benchmark of the drive dashboard's large files through the real app (root view on the offscreen
// platform) against `rclone serve webdav` on 127.0.0.1, side by side with curl in one run (not a
// test: `make bench`):
//  - uploading a 1 GiB file (the dashboard's upload of a picked file) against curl -T: time, and the
//    peak resident memory over the idle app (curl's own peak beside it);
//  - opening a 1 GiB file: the dashboard's message, nothing downloaded: time and peak memory;
//  - opening a 16 MiB text file until the editor has painted it, against curl -o plus the editor's
//    own first paint of the same text (shown from memory, nothing downloaded).
// Peak memory: the kernel's high-water mark of this process (VmHWM), reset before each round and
// counted over the idle app's resident memory (taken once, with the folder shown).
#include "../process_memory.h"
#include "dashboard_bench_support.h"
#include "dav_servers.h"
#include "run_task.h"

#include "vantry_app.h"

#include "services/webdav_service.h"

#include <engine/binding.h>
#include <toolkit/overlay.h>
#include <toolkit/snack_bar.h>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QPlainTextEdit>
#include <QPointer>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace Qt::StringLiterals;
using DashboardBench::median;
using DashboardBench::settle;

namespace {

constexpr int rounds = 7;
constexpr qint64 bigSize = qint64(1) << 30;
constexpr qint64 textSize = qint64(16) << 20;
constexpr double mib = 1024.0 * 1024.0;
const QString user = u"bench.example"_s;

[[noreturn]] void die(const QString &why)
{
    std::fprintf(stderr, "bench_dashboard_files: %s\n", qPrintable(why));
    std::exit(1);
}

// A field of /proc/self/status in bytes ("VmRSS", "VmHWM").
qint64 statusBytes(const QByteArray &field)
{
    const qint64 bytes = ProcessMemory::statusBytes(field);
    if (bytes < 0)
        die(u"cannot read /proc/self/status"_s);
    return bytes;
}

// Starts the high-water mark of resident memory afresh at what is resident now.
void resetPeak()
{
    if (!ProcessMemory::resetResidentPeak())
        die(u"cannot reset the peak resident memory"_s);
}

// curl reads the credentials from its standard input, never from its command line.
QByteArray curlConfig(const QString &password, const QString &url)
{
    return u"user = \"%1:%2\"\nurl = \"%3\"\n"_s.arg(user, password, url).toUtf8();
}

struct ChildRun
{
    double ms = 0;
    qint64 peakBytes = 0;
};

// The high-water mark of a running process's own memory, or 0 once it is gone.
qint64 peakOf(pid_t pid)
{
    QFile status(u"/proc/%1/status"_s.arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').value(0).toLongLong() * 1024;
    }
    return 0;
}

// Runs a program to its end with the given standard input: its time and, when asked, its peak
// resident memory (read while it runs: the kernel's own figure for a child also counts this
// process's memory, which the child shared until it started the program). Started with
// posix_spawn, which shares the memory until then: a fork would make every page of this process
// copy-on-write and slow down what it does next.
ChildRun runMeasured(const QStringList &args, const QByteArray &input, bool measureMemory = false)
{
    std::vector<QByteArray> storage;
    for (const QString &a : args)
        storage.push_back(a.toLocal8Bit());
    std::vector<char *> argv;
    for (QByteArray &a : storage)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    int in[2];
    if (::pipe2(in, O_CLOEXEC) != 0)
        die(u"pipe failed"_s);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    QElapsedTimer clock;
    clock.start();
    pid_t pid = 0;
    const int spawned = ::posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(in[0]);
    if (spawned != 0)
        die(args.first() + u" did not start"_s);
    if (::write(in[1], input.constData(), size_t(input.size())) != input.size())
        die(u"cannot hand curl its configuration"_s);
    ::close(in[1]);
    int status = 0;
    qint64 peak = 0;
    pid_t ended = 0;
    while (measureMemory && (ended = ::waitpid(pid, &status, WNOHANG)) == 0) {
        peak = qMax(peak, peakOf(pid));
        ::usleep(5000);
    }
    if (!measureMemory)
        ended = ::waitpid(pid, &status, 0);
    if (ended != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        die(args.first() + u" failed"_s);
    return {double(clock.nsecsElapsed()) / 1e6, peak};
}

// Waits for a condition the event loop brings about, at most timeoutMs.
bool waitFor(const std::function<bool()> &done, int timeoutMs)
{
    QElapsedTimer clock;
    clock.start();
    while (!done() && clock.elapsed() < timeoutMs)
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 5);
    return done();
}

// Marks the first paint of the editor's text area after arm().
class EditorPaintWatch : public QObject
{
public:
    void arm()
    {
        painted = false;
        qApp->installEventFilter(this);
    }
    bool painted = false;
    QElapsedTimer clock;
    double paintedMs = 0;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() != QEvent::Paint || painted)
            return false;
        auto *w = qobject_cast<QWidget *>(watched);
        auto *editor = w ? qobject_cast<QPlainTextEdit *>(w->parentWidget()) : nullptr;
        if (!editor || editor->objectName() != u"zunoEditorText" || editor->viewport() != w)
            return false;
        // Paint first, then take the time: the text is on screen when this returns.
        qApp->removeEventFilter(this);
        QCoreApplication::sendEvent(watched, event);
        paintedMs = double(clock.nsecsElapsed()) / 1e6;
        painted = true;
        return true;
    }
};

// Closes the open editor and waits until it is gone.
void closeEditor(QWidget *window)
{
    for (auto *o : window->findChildren<tk::ModalOverlay *>(u"zunoEditor"_s))
        o->dismiss();
    settle(50);
    // Gone for good, its document too, before the next round.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    if (!window->findChildren<tk::ModalOverlay *>(u"zunoEditor"_s).isEmpty())
        die(u"the editor did not close"_s);
    settle(50);
}

void writeFileOf(const QString &path, qint64 size, bool text)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly))
        die(u"cannot write "_s + path);
    QByteArray block(1 << 20, Qt::Uninitialized);
    if (text) {
        const QByteArray line = "A line of a large text file, as a merchant's export might have it: 0123456789\n";
        for (qsizetype i = 0; i < block.size(); ++i)
            block[i] = line[i % line.size()];
    } else {
        QRandomGenerator(3).fillRange(reinterpret_cast<quint32 *>(block.data()), block.size() / 4);
    }
    for (qint64 written = 0; written < size; written += block.size()) {
        if (f.write(block.constData(), qMin<qint64>(block.size(), size - written)) < 0)
            die(u"cannot write "_s + path);
    }
}

void report(const char *what, double ours, const char *other, double theirs, double target, const char *note = "")
{
    const double ratio = ours / theirs;
    std::printf("%-36s ours %9.1f ms   %-22s %9.1f ms   ratio %.2f (target <= %.2f) %s%s\n", what, ours, other, theirs,
                ratio, target, ratio <= target ? "ok" : "MISSED", note);
}

} // namespace

int main(int argc, char **argv)
{
    DashboardBench::prepareEnvironment();
    QApplication app(argc, argv);
    const DashboardBench::App benchApp;

    const QString password = DashboardBench::password();
    QTemporaryDir local;
    const QString source = local.filePath(u"source.bin"_s);
    writeFileOf(source, bigSize, false);

    DavServer server(DavServer::Kind::Rclone);
    const QDir data(server.dataDir());
    data.mkpath(u"files"_s);
    data.mkpath(u"up"_s);
    // The same 1 GiB on the server, listed and never downloaded.
    if (::link(QFile::encodeName(source).constData(), QFile::encodeName(data.filePath(u"files/huge.bin"_s)).constData()) != 0
        && !QFile::copy(source, data.filePath(u"files/huge.bin"_s)))
        die(u"cannot put the 1 GiB file on the server"_s);
    writeFileOf(data.filePath(u"files/export.txt"_s), textSize, true);
    QString error;
    if (!server.start(user, password, &error))
        die(error);
    WebDAVService &dav = WebDAVService::instance();
    TestSupport::runToEnd(dav.connect(server.baseUrl(), user, password, u"Bench"_s, u"1"_s));

    auto root = std::make_unique<VantryApp>(true);
    root->resize(1280, 720);
    root->show();
    auto *page = root->findChild<ZunoDashboardPage *>();
    ZunoDashboardPageState *state = ZunoDashboardPageTestAccess::state(page);
    const auto idle = [&] {
        while (state->_loading)
            settle(5);
        settle(50);
    };
    idle();
    state->_currentPath = u"/files/"_s;
    state->rebuild();
    engine::detach(state->_loadDriveItems());
    idle();
    const auto itemNamed = [&](const QString &name) {
        for (const WebDAVItem &item : std::as_const(state->_items)) {
            if (item.name() == name)
                return item;
        }
        die(u"no "_s + name + u" in the listing"_s);
    };
    settle(300);
    const qint64 idleRss = statusBytes("VmRSS");
    const WebDAVItem huge = itemNamed(u"huge.bin"_s);
    const WebDAVItem text = itemNamed(u"export.txt"_s);
    if (huge.size() != bigSize || text.size() != textSize)
        die(u"the listing gave other sizes"_s);

    // Upload of 1 GiB: the dashboard's upload of a picked file, then curl -T; alternating, first round warms up.
    PickedFile picked;
    picked.name = u"ours.bin"_s;
    picked.path = source;
    QList<double> upOurs, upCurl, upPeak, curlPeak;
    for (int round = 0; round <= rounds; ++round) {
        const auto ours = [&] {
            settle(200);
            resetPeak();
            QElapsedTimer clock;
            clock.start();
            TestSupport::runToEnd(state->_uploadPicked(u"/up/"_s, picked));
            const double ms = double(clock.nsecsElapsed()) / 1e6;
            if (round > 0) {
                upOurs << ms;
                upPeak << double(statusBytes("VmHWM") - idleRss);
            }
        };
        const auto curl = [&] {
            const ChildRun run = runMeasured({u"curl"_s, u"-sS"_s, u"-f"_s, u"-K"_s, u"-"_s, u"-T"_s, source},
                                             curlConfig(password, server.baseUrl() + u"up/curl.bin"_s), true);
            if (round > 0) {
                upCurl << run.ms;
                curlPeak << double(run.peakBytes);
            }
        };
        if (round % 2) {
            ours();
            curl();
        } else {
            curl();
            ours();
        }
    }
    if (QFileInfo(data.filePath(u"up/ours.bin"_s)).size() != bigSize)
        die(u"the upload did not arrive whole"_s);

    // Opening the 1 GiB file: until its message is on screen.
    tk::SnackBarMessenger *messenger = root->messenger();
    QList<double> bigOpen, bigPeak;
    for (int round = 0; round <= rounds; ++round) {
        messenger->clear();
        settle(100);
        resetPeak();
        QElapsedTimer clock;
        clock.start();
        state->_openItem(huge);
        if (!waitFor([&] { return messenger->current() != nullptr; }, 10000))
            die(u"opening the 1 GiB file showed nothing"_s);
        const double ms = double(clock.nsecsElapsed()) / 1e6;
        if (!messenger->current()->text().contains(u"too large"_s))
            die(u"opening the 1 GiB file said: "_s + messenger->current()->text());
        if (round > 0) {
            bigOpen << ms;
            bigPeak << double(statusBytes("VmHWM") - idleRss);
        }
    }
    messenger->clear();

    // Opening the 16 MiB text: until the editor has painted it; the editor alone on the same text
    // from memory; curl -o of the same file.
    QFile exportFile(data.filePath(u"files/export.txt"_s));
    if (!exportFile.open(QIODevice::ReadOnly))
        die(u"cannot read the 16 MiB file"_s);
    WebDAVService::Download inMemory;
    inMemory.bytes = exportFile.readAll();
    inMemory.version.exists = true;
    EditorPaintWatch watch;
    QList<double> textOpen, editorAlone, textCurl, downloaded, resident;
    for (int round = 0; round <= rounds; ++round) {
        double downloadMs = 0;
        const auto open = [&] {
            watch.arm();
            watch.clock.start();
            state->_openItem(text);
            // The download's end: its progress layer closes.
            if (auto *progress = root->findChild<tk::ModalOverlay *>(u"zunoPreviewProgress"_s))
                QObject::connect(progress, &tk::ModalOverlay::closed, progress,
                                 [&] { downloadMs = double(watch.clock.nsecsElapsed()) / 1e6; });
            if (!waitFor([&] { return watch.painted; }, 60000))
                die(u"the editor never painted the 16 MiB file"_s);
            closeEditor(root.get());
            return watch.paintedMs;
        };
        const auto showAlone = [&] {
            watch.arm();
            watch.clock.start();
            state->_showEditor(text, inMemory);
            if (!waitFor([&] { return watch.painted; }, 60000))
                die(u"the editor never painted the text"_s);
            closeEditor(root.get());
            return watch.paintedMs;
        };
        // Alternating, so that neither side always follows the other's clean-up.
        double ours = 0, alone = 0;
        if (round % 2) {
            ours = open();
            alone = showAlone();
        } else {
            alone = showAlone();
            ours = open();
        }

        const ChildRun curl = runMeasured({u"curl"_s, u"-sS"_s, u"-f"_s, u"-K"_s, u"-"_s, u"-o"_s, u"/dev/null"_s},
                                          curlConfig(password, server.baseUrl() + u"files/export.txt"_s));
        if (round > 0) {
            textOpen << ours;
            editorAlone << alone;
            textCurl << curl.ms;
            downloaded << downloadMs;
            resident << double(statusBytes("VmRSS")) / mib;
        }
    }
    if (qEnvironmentVariableIsSet("BENCH_VERBOSE"))
        qDebug() << "upload" << upOurs << upCurl << "peaks" << upPeak << curlPeak << "open 1 GiB" << bigOpen << bigPeak
                 << "open 16 MiB" << textOpen << editorAlone << textCurl << "downloaded at" << downloaded
                 << "resident MiB" << resident;

    std::printf("Drive dashboard large files (rclone serve webdav on 127.0.0.1, medians of %d rounds)\n", rounds);
    report("upload 1 GiB", median(upOurs), "curl -T", median(upCurl), 1.1);
    const double worstPeak = *std::max_element(upPeak.begin(), upPeak.end());
    std::printf("%-36s peak %7.1f MiB over the idle app (worst round %.1f; idle %.1f MiB); curl -T peak %.1f MiB "
                "(target <= 64 MiB) %s\n",
                "upload 1 GiB, resident memory", median(upPeak) / mib, worstPeak / mib, idleRss / mib,
                median(curlPeak) / mib, worstPeak <= 64 * mib ? "ok" : "MISSED");
    std::printf("%-36s %9.1f ms until its message (worst round %.1f; target <= 100 ms) %s\n", "open a 1 GiB file",
                median(bigOpen), *std::max_element(bigOpen.begin(), bigOpen.end()),
                median(bigOpen) <= 100 ? "ok" : "MISSED");
    std::printf("%-36s peak %7.1f MiB over the idle app (worst round %.1f) %s\n", "open a 1 GiB file, resident memory",
                median(bigPeak) / mib, *std::max_element(bigPeak.begin(), bigPeak.end()) / mib,
                *std::max_element(bigPeak.begin(), bigPeak.end()) <= 64 * mib ? "ok" : "MISSED");
    const double reference = 2 * median(textCurl) + median(editorAlone);
    char note[128];
    std::snprintf(note, sizeof note, " (curl -o %.1f ms, the editor alone %.1f ms)", median(textCurl),
                  median(editorAlone));
    report("open a 16 MiB text, first paint", median(textOpen), "2x curl -o + editor", reference, 1.0, note);
    root.reset();
    server.stop();
    return 0;
}
