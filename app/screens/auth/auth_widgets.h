#pragma once

#include <toolkit/button.h>

#include <QColor>
#include <QFuture>
#include <QFont>
#include <QImage>
#include <QLatin1String>
#include <QPointer>
#include <QString>
#include <QWidget>

class QLineEdit;
class QScrollArea;

// Pieces shared by the welcome, sign-in and sign-up screens: assets, the blurred background, the
// frosted card, the white logo and the home route.
namespace AuthUi {

inline constexpr QLatin1String backgroundImage{"assets/images/welcome_background.jpg"};
inline constexpr QLatin1String logoImage{"assets/images/vantry_logo.png"};

// The file of an asset named as the app names it ("assets/images/vantry_logo.png"): looked up in
// the "assets" search paths of QDir (a host or test may add its own first), then under the folder
// that holds the application library, then under data/ beside the running executable. Empty when
// the asset is nowhere.
QString assetFile(const QString &name);

// The pixel size of an image asset, read from its header once per process; invalid when the
// asset is missing or unreadable.
QSize assetSize(const QString &name);

// The image in file, decoded at about size where its format allows it: a JPEG decoder shrinks
// while it decodes (by 2, 4 or 8), as far as the picture still covers size with its aspect ratio
// kept; the quarter size comes from the plain pixels (PPM) the build decoded beside the JPEG, when it is there.
// Other formats, and an empty size, give the whole picture. Null when it is unreadable.
// Safe on any thread.
QImage readImage(const QString &file, QSize size = {});

// image scaled smoothly to cover size (aspect ratio kept, centred, the overflow cut off).
QImage coverImage(const QImage &image, QSize size);

// A Gaussian blur of standard deviation sigma (in pixels of image), edges clamped. Three box
// passes per direction, which is visually the same as the true kernel.
QImage gaussianBlur(const QImage &image, qreal sigma);

// The logo in file scaled to height device pixels, every pixel painted in color with the logo's
// alpha; null when it is unreadable. Safe on any thread.
QImage tintedLogo(const QString &file, int height, const QColor &color);

// A frameless, vertically scrolling area that lets the screen's background show through.
QScrollArea *transparentScrollArea(const QString &objectName, QWidget *parent);

// White at the given opacity (0 to 1): the auth screens' text and line colours.
QColor white(qreal opacity);

// The app's type family at a pixel size and weight.
QFont outfit(int pixelSize, int weight);

// The one action of the sign-in and sign-up screens: full width, 55 high, corner 12, the theme's
// primary colour with a white bold label, and while it runs a white ring in place of the label.
tk::ButtonStyle primaryActionStyle();

// Sets up a field of the auth screens: hint shown while empty, no length limit, the plain
// keyboard, no frame, the given text and hint colours; hidden behind bullets for a password.
// Enter in it starts nothing (nothing is connected to it).
void setUpEditor(QLineEdit *editor, const QString &hint, bool isPassword, const QColor &text, const QColor &hintColor);

// The screen is still shown (tk::Navigator::isStillShown).
bool isMounted(const QWidget *page);

// A new page of the edition's home screen (FlavorConfig's home).
QWidget *buildHomeRoute();

// Pushes a new home route over context's route and removes every route below it: the home screen
// becomes the only screen.
void showHomeAsOnlyRoute(QWidget *context);

} // namespace AuthUi

// The window-filling background of the auth screens: an image scaled to cover, blurred, and a
// vertical overlay laid over it (a gradient, or one colour when both ends are the same).
// It is worked out at a fraction of the device pixels and drawn scaled up, smoothly: so wide a
// blur leaves no detail that the full size would keep.
class AuthBackdrop : public QWidget
{
    Q_OBJECT

public:
    AuthBackdrop(const QString &imageName, qreal sigma, QWidget *parent = nullptr);

    void setOverlay(const QColor &top, const QColor &bottom);

    // What the backdrop shows (image, blur and overlay) at pixelsPerPoint() pixels per logical
    // pixel, its top left at the backdrop's; rebuilt on resize.
    const QImage &composite();
    qreal pixelsPerPoint() const { return _pixelsPerPoint; }
    qint64 compositeKey() const { return _compositeKey; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    QString _imageName;
    qreal _sigma;
    QColor _top, _bottom;
    QFuture<QImage> _source; // decoding while the screen is built, for the first composite
    QImage _composite;
    QSize _compositeFor;
    qreal _pixelsPerPoint = 1;
    qint64 _compositeKey = 0;
};

// A card of frosted glass over an AuthBackdrop: what lies behind it blurred again, a faint white
// fill and a faint white border, corners rounded. Lay children out with a layout on it.
class FrostedCard : public QWidget
{
    Q_OBJECT

public:
    explicit FrostedCard(AuthBackdrop *backdrop, QWidget *parent = nullptr);

    static constexpr qreal radius = 24;

    // As wide as its maximum width when one is set, so a centred card takes it wherever it fits.
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QPointer<AuthBackdrop> _backdrop;
    QImage _frost;     // at the backdrop's pixels per point
    QRectF _frostRect; // where it goes, in the card's logical pixels
    QRect _frostSource;
    qint64 _frostKey = -1;
};

// A column that, like the card, prefers its maximum width.
class AuthColumn : public QWidget
{
    Q_OBJECT

public:
    using QWidget::QWidget;
    QSize sizeHint() const override;
};

// The logo tinted white (or another colour), a fixed number of logical pixels high.
class AuthLogo : public QWidget
{
    Q_OBJECT

public:
    explicit AuthLogo(int height, QColor color = Qt::white, QWidget *parent = nullptr);

    int logoHeight() const { return _height; }
    QColor color() const { return _color; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    int pixels() const;

    int _height;
    QColor _color;
    QFuture<QImage> _pending; // made while the screen is built, for the first paint
    QImage _cache;
};
