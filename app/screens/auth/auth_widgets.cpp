#include "screens/auth/auth_widgets.h"

#include "flavors.h"
#include "screens/auth/image_shrink.h"
#include "theme/vantry_theme.h"

#include <toolkit/navigator.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHash>
#include <QImageReader>
#include <QLineEdit>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QScreen>
#include <QScrollArea>
#include <QtConcurrent/QtConcurrentRun>
#include <QtEndian>

#include <array>
#include <cmath>
#include <limits>

#ifdef Q_OS_UNIX
#include <dlfcn.h>
#endif

using namespace Qt::StringLiterals;

namespace {

// How much the frosted card blurs what lies behind it, in logical pixels.
constexpr qreal frostSigma = 10;

// The backdrop's blur in pixels of its working size: small enough that the blurred picture,
// scaled up smoothly, cannot be told from one blurred at full size.
constexpr qreal workingSigma = 1.5;

// The folder of the library (or executable) this code was linked into: data/ for app.so.
QString moduleFolder()
{
#ifdef Q_OS_UNIX
    Dl_info info{};
    if (dladdr(reinterpret_cast<const void *>(&moduleFolder), &info) && info.dli_fname)
        return QFileInfo(QFile::decodeName(info.dli_fname)).absolutePath();
#endif
    return {};
}

// The three box widths whose repeated average approximates a Gaussian of sigma.
std::array<int, 3> boxSizes(qreal sigma)
{
    constexpr int n = 3;
    const qreal ideal = std::sqrt(12 * sigma * sigma / n + 1);
    int lower = int(std::floor(ideal));
    if (lower % 2 == 0)
        --lower;
    const int upper = lower + 2;
    const qreal lowerCount = (12 * sigma * sigma - n * lower * lower - 4 * n * lower - 3 * n) / (-4.0 * lower - 4);
    const int m = int(std::lround(lowerCount));
    std::array<int, 3> sizes{};
    for (int i = 0; i < n; ++i)
        sizes[i] = i < m ? lower : upper;
    return sizes;
}

// One box average along a line of n pixels, step pixels apart, with the edge pixels repeated.
void boxLine(const quint32 *in, quint32 *out, int n, qsizetype step, int r)
{
    const int size = 2 * r + 1;
    int sum[4] = {0, 0, 0, 0};
    const auto add = [&sum](quint32 p, int k) {
        sum[0] += k * int(p >> 24);
        sum[1] += k * int((p >> 16) & 0xff);
        sum[2] += k * int((p >> 8) & 0xff);
        sum[3] += k * int(p & 0xff);
    };
    add(in[0], r + 1);
    for (int i = 1; i <= r; ++i)
        add(in[qsizetype(qMin(i, n - 1)) * step], 1);
    const int half = size / 2;
    // Dividing by size as a multiplication: exact for every sum of 8-bit values a box can hold.
    const quint64 reciprocal = (quint64(1) << 32) / quint64(size) + 1;
    const auto average = [reciprocal, half](int total) { return quint32((quint64(total + half) * reciprocal) >> 32); };
    for (int x = 0; x < n; ++x) {
        out[qsizetype(x) * step] = (average(sum[0]) << 24) | (average(sum[1]) << 16) | (average(sum[2]) << 8)
                                   | average(sum[3]);
        add(in[qsizetype(qMin(x + r + 1, n - 1)) * step], 1);
        add(in[qsizetype(qMax(x - r, 0)) * step], -1);
    }
}

// A PNG's size from its header; empty for anything else. A reader would first look through all the
// image format plug-ins, on the UI thread while the screen is being built.
QSize pngSize(const QString &file)
{
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    const QByteArray head = f.read(24);
    if (head.size() < 24 || !head.startsWith("\x89PNG\r\n\x1a\n") || head.mid(12, 4) != "IHDR")
        return {};
    const auto number = [&head](int at) { return int(qFromBigEndian<quint32>(head.constData() + at) & 0x7fffffff); };
    return {number(16), number(20)};
}

} // namespace

namespace AuthUi {

QString assetFile(const QString &name)
{
    QStringList candidates;
    const QString prefix = u"assets/"_s;
    if (name.startsWith(prefix)) {
        const QString inside = name.mid(prefix.size());
        const QStringList roots = QDir::searchPaths(u"assets"_s);
        for (const QString &root : roots)
            candidates << QDir(root).filePath(inside);
    }
    if (const QString folder = moduleFolder(); !folder.isEmpty())
        candidates << QDir(folder).filePath(name);
    candidates << QDir(QCoreApplication::applicationDirPath()).filePath(u"data/"_s + name);
    for (const QString &candidate : std::as_const(candidates)) {
        if (QFileInfo(candidate).isFile())
            return candidate;
    }
    return {};
}

QSize assetSize(const QString &name)
{
    static QHash<QString, QSize> sizes;
    if (const auto it = sizes.constFind(name); it != sizes.cend())
        return *it;
    QSize size;
    if (const QString file = assetFile(name); !file.isEmpty()) {
        size = pngSize(file);
        if (size.isEmpty())
            size = AuthImages::jpegSize(file);
        if (size.isEmpty())
            size = QImageReader(file).size();
    }
    sizes.insert(name, size);
    return size;
}

QImage readImage(const QString &file, QSize size)
{
    const QSize full = AuthImages::jpegSize(file);
    if (size.isEmpty() || full.isEmpty())
        return QImageReader(file).read();
    QImage image = AuthImages::readPreshrunk(file, full, size);
    if (!image.isNull())
        return image;
    // The decoder's own size for that shrink, so that (nearly) nothing scales it again.
    return AuthImages::decodeShrunk(file, AuthImages::shrinkFor(full, size));
}

QImage coverImage(const QImage &image, QSize size)
{
    if (image.isNull() || size.isEmpty())
        return {};
    const qreal scale = std::max(qreal(size.width()) / image.width(), qreal(size.height()) / image.height());
    const QSize scaled(int(std::ceil(image.width() * scale)), int(std::ceil(image.height() * scale)));
    return image.scaled(scaled, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
        .copy(QRect(QPoint((scaled.width() - size.width()) / 2, (scaled.height() - size.height()) / 2), size))
        .convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

QImage gaussianBlur(const QImage &image, qreal sigma)
{
    QImage a = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    if (sigma <= 0 || a.isNull())
        return a;
    a.detach();
    QImage b(a.size(), QImage::Format_ARGB32_Premultiplied);
    const int w = a.width();
    const int h = a.height();
    const qsizetype stride = a.bytesPerLine() / 4;
    for (const int size : boxSizes(sigma)) {
        const int r = (size - 1) / 2;
        if (r <= 0)
            continue;
        auto *pa = reinterpret_cast<quint32 *>(a.bits());
        auto *pb = reinterpret_cast<quint32 *>(b.bits());
        for (int y = 0; y < h; ++y)
            boxLine(pa + y * stride, pb + y * stride, w, 1, r);
        for (int x = 0; x < w; ++x)
            boxLine(pb + x, pa + x, h, stride, r);
    }
    a.setDevicePixelRatio(image.devicePixelRatio());
    return a;
}

QImage tintedLogo(const QString &file, int height, const QColor &color)
{
    if (height <= 0 || file.isEmpty())
        return {};
    QImage logo = AuthImages::readBuiltIn(file, "png");
    if (logo.isNull())
        logo = QImageReader(file).read();
    if (logo.isNull())
        return {};
    // In place: the smooth scale would otherwise convert a copy.
    logo.convertTo(QImage::Format_ARGB32_Premultiplied);
    QImage tinted = logo.scaledToHeight(height, Qt::SmoothTransformation)
                        .convertToFormat(QImage::Format_ARGB32_Premultiplied);
    QPainter p(&tinted);
    p.setCompositionMode(QPainter::CompositionMode_SourceIn);
    p.fillRect(tinted.rect(), color);
    return tinted;
}

QFont outfit(int pixelSize, int weight)
{
    QFont font(VantryTheme::fontFamily());
    font.setPixelSize(pixelSize);
    font.setWeight(QFont::Weight(weight));
    return font;
}

tk::ButtonStyle primaryActionStyle()
{
    tk::ButtonStyle style;
    style.height = 55;
    style.cornerRadius = 12;
    style.background = tk::ColorRole::primary;
    style.foreground = QColor(Qt::white);
    style.progressColor = QColor(Qt::white);
    style.font = outfit(16, QFont::Bold);
    style.fullWidth = true;
    return style;
}

void setUpEditor(QLineEdit *editor, const QString &hint, bool isPassword, const QColor &text, const QColor &hintColor)
{
    editor->setPlaceholderText(hint);
    // The hint is the only text that names the field.
    editor->setAccessibleName(hint);
    editor->setEchoMode(isPassword ? QLineEdit::Password : QLineEdit::Normal);
    editor->setMaxLength(std::numeric_limits<int>::max());
    editor->setFrame(false);
    editor->setInputMethodHints(isPassword ? Qt::ImhHiddenText | Qt::ImhSensitiveData | Qt::ImhNoPredictiveText
                                           : Qt::ImhNone);
    editor->setFont(outfit(16, QFont::Normal));
    editor->setMinimumHeight(40);
    QPalette palette = editor->palette();
    palette.setColor(QPalette::PlaceholderText, hintColor);
    palette.setColor(QPalette::Text, text);
    editor->setPalette(palette);
    const auto css = [](const QColor &c) {
        return u"rgba(%1, %2, %3, %4)"_s.arg(c.red()).arg(c.green()).arg(c.blue()).arg(c.alphaF(), 0, 'f', 3);
    };
    editor->setStyleSheet(u"QLineEdit { background: transparent; border: none; padding: 0; color: %1; }"_s.arg(css(text)));
}

bool isMounted(const QWidget *page)
{
    return tk::Navigator::isStillShown(page);
}

QWidget *buildHomeRoute()
{
    const FlavorConfig &config = FlavorConfig::instance();
    return config.values.home ? config.values.home() : nullptr;
}

void showHomeAsOnlyRoute(QWidget *context)
{
    if (tk::Navigator *navigator = tk::Navigator::of(context))
        navigator->pushAndRemoveUntil(buildHomeRoute(), [](QWidget *) { return true; });
}

QScrollArea *transparentScrollArea(const QString &objectName, QWidget *parent)
{
    auto *scroll = new QScrollArea(parent);
    scroll->setObjectName(objectName);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->viewport()->setAutoFillBackground(false);
    scroll->setStyleSheet(u"QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"_s);
    return scroll;
}

QColor white(qreal opacity)
{
    QColor c(Qt::white);
    c.setAlphaF(opacity);
    return c;
}

} // namespace AuthUi

AuthBackdrop::AuthBackdrop(const QString &imageName, qreal sigma, QWidget *parent)
    : QWidget(parent), _imageName(imageName), _sigma(sigma), _top(Qt::transparent), _bottom(Qt::transparent)
{
    setAttribute(Qt::WA_OpaquePaintEvent);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    // The picture is decoded off the UI thread while the rest of the screen is built, at a size
    // that covers the whole screen; the first composite cuts it to the backdrop's own size.
    const QString file = AuthUi::assetFile(_imageName);
    if (const QScreen *screen = QGuiApplication::primaryScreen(); screen && !file.isEmpty()) {
        const qreal pixelsPerPoint = std::min(screen->devicePixelRatio(), workingSigma / _sigma);
        const QSize bound = (QSizeF(screen->size()) * pixelsPerPoint).toSize().expandedTo(QSize(1, 1));
        // The build decoded the picture for an ordinary screen already: it reads in well under a
        // millisecond on the UI thread (a worker would keep the freed pixels in a heap of its own).
        if (AuthImages::shrinkFor(AuthUi::assetSize(_imageName), bound) != AuthImages::preshrunkFactor
            || !QFileInfo(AuthImages::preshrunkFile(file)).isFile())
            _source = QtConcurrent::run(AuthUi::readImage, file, bound);
    }
}

void AuthBackdrop::setOverlay(const QColor &top, const QColor &bottom)
{
    _top = top;
    _bottom = bottom;
    _composite = QImage();
    update();
}

const QImage &AuthBackdrop::composite()
{
    const qreal dpr = devicePixelRatioF();
    const QSize shown = size().expandedTo(QSize(1, 1));
    if (!_composite.isNull() && _compositeFor == shown)
        return _composite;

    // Worked out small, at pixelsPerPoint() pixels per logical pixel, and shown scaled up.
    _pixelsPerPoint = std::min(dpr, workingSigma / _sigma);
    const QSize target(std::max(1, int(std::ceil(shown.width() * _pixelsPerPoint))),
                       std::max(1, int(std::ceil(shown.height() * _pixelsPerPoint))));
    QImage source;
    if (_source.isValid()) {
        source = _source.result();
        _source = {};
    }
    // Later sizes read the file again, and so does a backdrop larger than the screen it was sized
    // for (a picture that would have to be scaled up, unless it is the whole picture).
    const bool coversTarget = source.width() >= target.width() && source.height() >= target.height();
    if (source.isNull() || (!coversTarget && source.size() != AuthUi::assetSize(_imageName)))
        source = AuthUi::readImage(AuthUi::assetFile(_imageName), target);
    QImage image = AuthUi::coverImage(source, target);
    source = QImage();
    if (!image.isNull()) {
        image = AuthUi::gaussianBlur(image, _sigma * _pixelsPerPoint);
    } else {
        // Without the picture the screen keeps its mood and stays readable.
        image = QImage(target, QImage::Format_ARGB32_Premultiplied);
        QPainter p(&image);
        QLinearGradient fill(0, 0, target.width(), target.height());
        fill.setColorAt(0, QColor::fromRgba(0xFF1A1A2E));
        fill.setColorAt(1, QColor::fromRgba(0xFF2A1F5C));
        p.fillRect(image.rect(), fill);
    }
    {
        QPainter p(&image);
        QLinearGradient overlay(0, 0, 0, shown.height() * _pixelsPerPoint);
        overlay.setColorAt(0, _top);
        overlay.setColorAt(1, _bottom);
        p.fillRect(image.rect(), overlay);
    }
    _composite = image;
    _compositeFor = shown;
    _compositeKey = _composite.cacheKey();
    return _composite;
}

void AuthBackdrop::paintEvent(QPaintEvent *)
{
    const QImage &image = composite();
    QPainter p(this);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.drawImage(QRectF(rect()), image, QRectF(QPointF(0, 0), QSizeF(size()) * _pixelsPerPoint));
}

void AuthBackdrop::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    _composite = QImage();
}

FrostedCard::FrostedCard(AuthBackdrop *backdrop, QWidget *parent) : QWidget(parent), _backdrop(backdrop)
{
    setAttribute(Qt::WA_NoSystemBackground);
}

void FrostedCard::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath shape;
    shape.addRoundedRect(box, radius, radius);

    if (_backdrop) {
        // From the backdrop's own small picture, blurred again around the card and scaled up.
        const QImage &behind = _backdrop->composite();
        const qreal k = _backdrop->pixelsPerPoint();
        const QPointF origin = _backdrop->mapFromGlobal(mapToGlobal(QPointF(0, 0)));
        const QRectF box(origin * k, QSizeF(size()) * k);
        // The whole pixels under the card and one more on each side, so that the smooth scale
        // has neighbours to blend with at the card's edge.
        const QRect under(QPoint(int(std::floor(box.left())), int(std::floor(box.top()))),
                          QPoint(int(std::ceil(box.right())) - 1, int(std::ceil(box.bottom())) - 1));
        const QRect source = under.adjusted(-1, -1, 1, 1).intersected(behind.rect());
        if (source != _frostSource || _backdrop->compositeKey() != _frostKey) {
            const int margin = int(std::ceil(3 * frostSigma * k));
            const QRect padded = source.adjusted(-margin, -margin, margin, margin).intersected(behind.rect());
            const QImage blurred = AuthUi::gaussianBlur(behind.copy(padded), frostSigma * k);
            _frost = blurred.copy(source.translated(-padded.topLeft()));
            _frostRect = QRectF(QPointF(source.topLeft()) / k - origin, QSizeF(source.size()) / k);
            _frostSource = source;
            _frostKey = _backdrop->compositeKey();
        }
        p.save();
        p.setClipPath(shape);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        p.drawImage(_frostRect, _frost);
        p.restore();
    }

    p.fillPath(shape, QColor(255, 255, 255, 26));
    p.setPen(QPen(QColor(255, 255, 255, 46), 1));
    p.setBrush(Qt::NoBrush);
    p.drawPath(shape);
}

AuthLogo::AuthLogo(int height, QColor color, QWidget *parent) : QWidget(parent), _height(height), _color(color)
{
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    // Decoded and scaled off the UI thread while the rest of the screen is built.
    _pending = QtConcurrent::run(AuthUi::tintedLogo, AuthUi::assetFile(AuthUi::logoImage), pixels(), _color);
}

int AuthLogo::pixels() const
{
    return int(std::lround(_height * devicePixelRatioF()));
}

QSize AuthLogo::sizeHint() const
{
    const QSize logo = AuthUi::assetSize(AuthUi::logoImage);
    if (logo.isEmpty())
        return {_height, _height};
    return {int(std::lround(qreal(logo.width()) * _height / logo.height())), _height};
}

void AuthLogo::paintEvent(QPaintEvent *)
{
    const qreal dpr = devicePixelRatioF();
    const int tall = pixels();
    if (_cache.height() != tall) {
        if (_pending.isValid())
            _cache = _pending.result();
        _pending = {};
        if (_cache.height() != tall)
            _cache = AuthUi::tintedLogo(AuthUi::assetFile(AuthUi::logoImage), tall, _color);
        _cache.setDevicePixelRatio(dpr);
    }
    if (_cache.isNull())
        return;
    QPainter p(this);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    const QSizeF shown = QSizeF(_cache.size()) / dpr;
    p.drawImage(QRectF(QPointF((width() - shown.width()) / 2, (height() - shown.height()) / 2), shown), _cache);
}

QSize FrostedCard::sizeHint() const
{
    const QSize hint = QWidget::sizeHint();
    return {maximumWidth() < QWIDGETSIZE_MAX ? maximumWidth() : hint.width(), hint.height()};
}

QSize AuthColumn::sizeHint() const
{
    const QSize hint = QWidget::sizeHint();
    return {maximumWidth() < QWIDGETSIZE_MAX ? maximumWidth() : hint.width(), hint.height()};
}
